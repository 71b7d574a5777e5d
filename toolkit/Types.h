#pragma once
// Small value types and the fixed numbers shared by the toolkit and the program: window
// messages, show commands, placement flags and control notification events.
#include <QPoint>
#include <QRect>

#include <cstdint>

namespace kv {

using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;

// A rectangle as left, top, right, bottom (right and bottom exclusive).
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    constexpr Rect() = default;
    constexpr Rect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
    explicit Rect(const QRect& r)
        : left(r.left()), top(r.top()), right(r.left() + r.width()), bottom(r.top() + r.height()) {}

    constexpr int Width() const { return right - left; }
    constexpr int Height() const { return bottom - top; }
    constexpr bool IsEmpty() const { return right <= left || bottom <= top; }
    QRect ToQRect() const { return QRect(left, top, Width(), Height()); }
    bool Contains(QPoint p) const { return p.x() >= left && p.x() < right && p.y() >= top && p.y() < bottom; }
    constexpr bool operator==(const Rect&) const = default;
};

// Window message numbers the program and the toolkit exchange.
namespace msg {
inline constexpr unsigned kClose = 0x0010;
inline constexpr unsigned kCommand = 0x0111;
inline constexpr unsigned kTimer = 0x0113;
inline constexpr unsigned kNcLButtonDown = 0x00A1;
inline constexpr unsigned kInput = 0x00FF;
inline constexpr unsigned kDeviceChange = 0x0219;
inline constexpr unsigned kLButtonDown = 0x0201;
inline constexpr unsigned kLButtonDblClk = 0x0203;
inline constexpr unsigned kRButtonUp = 0x0205;
inline constexpr unsigned kUser = 0x0400;
inline constexpr int kHtCaption = 2;
}  // namespace msg

// ShowWindow commands.
namespace sw {
inline constexpr int kHide = 0;
inline constexpr int kShowNormal = 1;
inline constexpr int kShowMinimized = 2;
inline constexpr int kShowMaximized = 3;
inline constexpr int kShowNoActivate = 4;
inline constexpr int kShow = 5;
inline constexpr int kMinimize = 6;
inline constexpr int kRestore = 9;
}  // namespace sw

// SetWindowPos: insert-after values and flags.
namespace swp {
inline constexpr int kTop = 0;
inline constexpr int kBottom = 1;
inline constexpr int kTopMost = -1;
inline constexpr int kNoTopMost = -2;
inline constexpr unsigned kNoSize = 0x0001;
inline constexpr unsigned kNoMove = 0x0002;
inline constexpr unsigned kNoZOrder = 0x0004;
inline constexpr unsigned kNoActivate = 0x0010;
inline constexpr unsigned kShowWindow = 0x0040;
inline constexpr unsigned kHideWindow = 0x0080;
}  // namespace swp

// Window styles kept from the program's Create calls.
namespace ws {
inline constexpr unsigned kPopup = 0x80000000u;
inline constexpr unsigned kChild = 0x40000000u;
inline constexpr unsigned kVisible = 0x10000000u;
inline constexpr unsigned kClipSiblings = 0x04000000u;
inline constexpr unsigned kClipChildren = 0x02000000u;
inline constexpr unsigned kDialogStyle = kPopup | kVisible | kClipSiblings | kClipChildren;
inline constexpr unsigned kExTopMost = 0x00000008u;
inline constexpr unsigned kExToolWindow = 0x00000080u;
}  // namespace ws

// Notification events a control sends to its dialog's OnMessage.
namespace ev {
inline constexpr unsigned kSelChange = 1;  // a choice in a device control or list
inline constexpr unsigned kClick = 2;      // button, tab (param: tab index), combo choice
inline constexpr unsigned kRightClick = 5;
inline constexpr unsigned kEditChange = 26;  // edit text or slider position changed
inline constexpr unsigned kPaletteChange = 27;
inline constexpr unsigned kEditEnd = 29;  // in-place or field edit finished
inline constexpr unsigned kEditFocus = 30;
inline constexpr unsigned kKeyCaptured = 31;  // capture field: param scan code, lParam 1 press / 0 release
inline constexpr unsigned kDeleteKey = 46;    // Delete pressed in a list (param: selected index)
inline constexpr unsigned kMenuCommand = 1825;
}  // namespace ev

// Alignment values for SetAlignment / SetVAlignment.
enum class HAlign { Left = 0, Center = 1, Right = 2 };
enum class VAlign { Top = 0, Center = 1, Bottom = 2 };

}  // namespace kv

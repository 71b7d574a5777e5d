/*
 * Names virtual-key codes in two ways: WindowsKeyName reads a 256-slot table built once on first
 * use, and TypedKeyName puts a short override list in front of that table. RawKeyboardEvent and
 * RawMouseEvent turn raw key messages and mouse buttons into KeyEvent values. Each event carries
 * the press or release, the code and that name, and generic shift, control and alt are first
 * folded onto their left-hand codes.
 */
#include "model/KeyNames.h"

#include <array>
#include <utility>

#include "model/KeyCodes.h"

namespace kv {
namespace {

std::array<std::string, 256> BuildWindowsNames() {
    std::array<std::string, 256> names;
    // Letter and digit virtual keys equal their ASCII characters, so the character itself serves
    // as the name.
    for (int c = 'A'; c <= 'Z'; ++c) names[c] = std::string(1, static_cast<char>(c));
    for (int c = '0'; c <= '9'; ++c) names[c] = std::string(1, static_cast<char>(c));
    for (int n = 0; n <= 9; ++n) names[vk::kNumpad0 + n] = std::string("Num ").append(std::to_string(n));
    // Covers virtual keys 112 to 135, F1 to F24.
    for (int n = 0; n < 24; ++n) names[vk::kF1 + n] = std::string("F").append(std::to_string(n + 1));
    const std::pair<int, const char*> named[] = {
        // clang-format off
        {vk::kBack, "Backspace"}, {vk::kTab, "Tab"}, {vk::kReturn, "Enter"}, {vk::kShift, "Shift"},
        {vk::kControl, "Ctrl"}, {vk::kMenu, "Alt"}, {vk::kPause, "Pause"}, {vk::kCapital, "Caps Lock"},
        {vk::kEscape, "Esc"}, {vk::kSpace, "Space"}, {vk::kPrior, "Page Up"}, {vk::kNext, "Page Down"},
        {vk::kEnd, "End"}, {vk::kHome, "Home"}, {vk::kLeft, "Left"}, {vk::kUp, "Up"}, {vk::kRight, "Right"},
        {vk::kDown, "Down"}, {vk::kSnapshot, "Prnt Scrn"}, {vk::kInsert, "Insert"}, {vk::kDelete, "Delete"},
        {vk::kLWin, "Left Windows"}, {vk::kRWin, "Right Windows"}, {vk::kApps, "Application"},
        {vk::kMultiply, "Num *"}, {vk::kAdd, "Num +"}, {vk::kSeparator, "Num Enter"}, {vk::kSubtract, "Num -"},
        {vk::kDecimal, "Num Del"}, {vk::kDivide, "Num /"}, {vk::kNumLock, "Num Lock"},
        {vk::kScroll, "Scroll Lock"}, {vk::kLShift, "Shift"}, {vk::kRShift, "Right Shift"},
        {vk::kLControl, "Ctrl"}, {vk::kRControl, "Right Ctrl"}, {vk::kLMenu, "Alt"}, {vk::kRMenu, "Right Alt"},
        {vk::kOem1, ";"}, {vk::kOemPlus, "="}, {vk::kOemComma, ","}, {vk::kOemMinus, "-"},
        {vk::kOemPeriod, "."}, {vk::kOem2, "/"}, {vk::kOem3, "`"}, {vk::kAbntC1, "/"}, {vk::kAbntC2, "Num ."},
        {vk::kOem4, "["}, {vk::kOem5, "\\"}, {vk::kOem6, "]"}, {vk::kOem7, "'"}, {vk::kOem102, "\\"},
        // clang-format on
    };
    // Slots not written here stay empty strings, and WindowsKeyName returns them as they are.
    for (const auto& [code, text] : named) names[code] = text;
    return names;
}

// Names of the raw-input path that replace the system's.
const char* OverrideName(int virtualKey) {
    // Only these keys differ from the table; e.g. virtual key 161 reads "RShift" here and "Right
    // Shift" there. Null sends the caller to the table.
    switch (virtualKey) {
        case vk::kPause: return "Pause";
        case vk::kSnapshot: return "Print Screen";
        case vk::kLWin: return "Windows";
        case vk::kRWin: return "RWindows";
        case vk::kApps: return "Application";
        case vk::kNumLock: return "Num Lock";
        case vk::kShift:
        case vk::kLShift: return "Shift";
        case vk::kRShift: return "RShift";
        case vk::kControl:
        case vk::kLControl: return "Ctrl";
        case vk::kRControl: return "RCtrl";
        case vk::kMenu:
        case vk::kLMenu: return "Alt";
        case vk::kRMenu: return "RAlt";
        default: return nullptr;
    }
}

// VkToKeyCode has no entry for the generic codes, so recorded events carry the left-hand ones; 16
// becomes 160.
int LeftHand(int virtualKey) {
    switch (virtualKey) {
        case vk::kShift: return vk::kLShift;
        case vk::kControl: return vk::kLControl;
        case vk::kMenu: return vk::kLMenu;
        default: return virtualKey;
    }
}

}  // namespace

std::string WindowsKeyName(int virtualKey) {
    static const std::array<std::string, 256> names = BuildWindowsNames();
    if (virtualKey < 0 || virtualKey > 255) return {};
    return names[virtualKey];
}

std::string TypedKeyName(int virtualKey) {
    if (const char* name = OverrideName(virtualKey)) return name;
    return WindowsKeyName(virtualKey);
}

std::optional<KeyEvent> RawKeyboardEvent(int message, int virtualKey) {
    bool release = false;
    // Only the four key messages make an event; any other message gives nullopt.
    if (message == kMsgKeyUp || message == kMsgSysKeyUp) {
        release = true;
    } else if (message != kMsgKeyDown && message != kMsgSysKeyDown) {
        return std::nullopt;
    }
    // A key-down of virtual key 17 thus records code 162, named "Ctrl".
    const int key = LeftHand(virtualKey);
    return KeyEvent{kEventKeyboard, release, key, TypedKeyName(key)};
}

std::optional<KeyEvent> RawMouseEvent(int button, bool release) {
    static const char* const kNames[] = {"mouse_left", "mouse_middle", "mouse_right", "mouse_button4", "mouse_button5"};
    // Buttons count from 1, so button 3 is "mouse_right"; every mouse event carries code 0.
    if (button < 1 || button > 5) return std::nullopt;
    return KeyEvent{kEventMouse, release, 0, kNames[button - 1]};
}

}  // namespace kv

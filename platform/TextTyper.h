#pragma once
// Types a text into the focused window: puts it on the clipboard, presses Ctrl+V, and
// afterwards gives the clipboard back what it held before (text or any other data), so typing
// never costs the user what they had copied. The clipboard is given back once the window has
// fetched the text (a slow window still pastes it), or after a while when it never does.
// Never blocks the UI thread: the steps run from its event loop, which also serves the paste.
//
// On X11 the clipboard is Qt's and Ctrl+V goes through XTest. On a Wayland session XTest
// reaches only X clients, so the clipboard is the compositor's data-control one
// (DataControlClipboard) and Ctrl+V goes through the key presser the program gives (the
// driver service's virtual keyboard). A compositor without data control (GNOME) gets Qt's
// clipboard, which a program not in front may not be allowed to set: typing may not work there.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QMimeData;

namespace kv {

class DataControlClipboard;

class TextTyper : public QObject {
public:
    enum class Way { X11, DataControl, QtClipboard };
    // Presses (true) or releases one usage of a HID usage page (7: keyboard); false when it
    // could not.
    using KeyPresser = std::function<bool(int page, int usage, bool pressed)>;

    TextTyper();
    ~TextTyper() override;

    // How Ctrl+V is pressed on a Wayland session; without it nothing is typed there.
    void SetKeyPresser(KeyPresser presser) { presser_ = std::move(presser); }
    Way Using() const { return way_; }

    // False when there is no display to type into, no way to press keys or nothing to type.
    bool Type(const QString& text);
    // Typing has not finished yet (the clipboard still holds the typed text).
    bool Busy() const { return busy_; }
    // Lets go of Ctrl+V if it is down (the program is ending mid-paste).
    void LetGo();

    // Ctrl+V is held this long, as a person would.
    static constexpr int kHoldMs = 100;
    // The clipboard goes back this long after the text was fetched, or after kGiveUpMs.
    static constexpr int kAfterFetchMs = 300;
    static constexpr int kGiveUpMs = 5000;

private:
    bool PressCtrlV(bool press);
    void Paste(int typing);
    void WaitForFetch(int waitedMs);
    bool Fetched() const;
    void Restore();

    Way way_ = Way::X11;
    KeyPresser presser_;
    std::unique_ptr<DataControlClipboard> data_control_;
    std::unique_ptr<QMimeData> saved_;
    bool busy_ = false;
    bool held_ = false;
    int typing_ = 0;                 // which text the timers belong to
    std::shared_ptr<bool> fetched_;  // the current text was fetched by a window (Qt's clipboard)
};

}  // namespace kv

#pragma once
// Types a text into the focused window of the X display: puts it on the clipboard, presses
// Ctrl+V through XTest, and afterwards gives the clipboard back what it held before (text or
// any other data), so typing never costs the user what they had copied. The clipboard is
// given back once the window has fetched the text (a slow window still pastes it), or after
// a while when it never does. Never blocks the UI thread: the steps run from its event loop,
// which also serves the paste itself.
#include <QObject>
#include <QString>
#include <memory>

class QMimeData;

namespace kv {

class TextTyper : public QObject {
public:
    TextTyper();
    ~TextTyper() override;

    // False when there is no X display to type into or nothing to type.
    bool Type(const QString& text);
    // Typing has not finished yet (the clipboard still holds the typed text).
    bool Busy() const { return busy_; }
    // Lets go of Ctrl+V if it is down (the program is ending mid-paste).
    void LetGo();

    // The clipboard goes back this long after the text was fetched, or after kGiveUpMs.
    static constexpr int kAfterFetchMs = 300;
    static constexpr int kGiveUpMs = 5000;

private:
    bool PressCtrlV(bool press);
    void WaitForFetch(int waitedMs);
    void Restore();

    std::unique_ptr<QMimeData> saved_;
    bool busy_ = false;
    bool held_ = false;
    int typing_ = 0;                 // which text the timers belong to
    std::shared_ptr<bool> fetched_;  // the current text was fetched by a window
};

}  // namespace kv

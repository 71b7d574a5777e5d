#pragma once
// Types a text into the focused window of the X display: puts it on the clipboard, presses
// Ctrl+V through XTest, and afterwards gives the clipboard back what it held before (text or
// any other data), so typing never costs the user what they had copied. Never blocks the UI
// thread: the steps run from its event loop, which also serves the paste itself.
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

private:
    bool PressCtrlV(bool press);
    void Restore();

    std::unique_ptr<QMimeData> saved_;
    bool busy_ = false;
};

}  // namespace kv

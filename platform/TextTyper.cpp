#include "platform/TextTyper.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>
#include <QVariant>

// Xlib after Qt: its macros (None, Status, ...) break Qt's headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace kv {

namespace {
// Ctrl+V is held this long, as a person would.
constexpr int kHoldMs = 100;
constexpr int kPollMs = 100;

// The typed text: notes when a window fetches it as text (not the hint clipboard managers
// read first).
class TypedText : public QMimeData {
public:
    explicit TypedText(std::shared_ptr<bool> fetched) : fetched_(std::move(fetched)) {}

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override {
        if (mimeType.startsWith(QLatin1String("text/"))) *fetched_ = true;
        return QMimeData::retrieveData(mimeType, type);
    }

private:
    std::shared_ptr<bool> fetched_;
};

std::unique_ptr<QMimeData> Copy(const QMimeData* data) {
    auto copy = std::make_unique<QMimeData>();
    if (!data) return copy;
    for (const QString& format : data->formats()) copy->setData(format, data->data(format));
    return copy;
}
}  // namespace

TextTyper::TextTyper() = default;
TextTyper::~TextTyper() = default;

bool TextTyper::PressCtrlV(bool press) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    const KeyCode ctrl = XKeysymToKeycode(display, XK_Control_L);
    const KeyCode v = XKeysymToKeycode(display, XK_v);
    held_ = press;
    if (press) {
        XTestFakeKeyEvent(display, ctrl, True, CurrentTime);
        XTestFakeKeyEvent(display, v, True, CurrentTime);
    } else {
        XTestFakeKeyEvent(display, v, False, CurrentTime);
        XTestFakeKeyEvent(display, ctrl, False, CurrentTime);
    }
    XFlush(display);
    XCloseDisplay(display);
    return ctrl != 0 && v != 0;
}

bool TextTyper::Type(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (text.isEmpty() || !clipboard) return false;
    // A second text before the first one ended keeps the clipboard saved the first time.
    if (!busy_) saved_ = Copy(clipboard->mimeData());
    // Clipboard managers keep a history: this text is the user's to type, not to remember.
    fetched_ = std::make_shared<bool>(false);
    auto typed = std::make_unique<TypedText>(fetched_);
    typed->setText(text);
    typed->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    clipboard->setMimeData(typed.release());
    if (!PressCtrlV(true)) {
        Restore();
        return false;
    }
    busy_ = true;
    const int typing = ++typing_;
    QTimer::singleShot(kHoldMs, this, [this, typing] {
        if (held_) PressCtrlV(false);
        if (typing == typing_) WaitForFetch(0);
    });
    return true;
}

void TextTyper::WaitForFetch(int waitedMs) {
    const int typing = typing_;
    if (*fetched_ || waitedMs >= kGiveUpMs) {
        // A window that fetched the text may fetch it again for another format: a moment more.
        QTimer::singleShot(kAfterFetchMs, this, [this, typing] {
            if (typing == typing_) Restore();
        });
        return;
    }
    QTimer::singleShot(kPollMs, this, [this, typing, waitedMs] {
        if (typing == typing_) WaitForFetch(waitedMs + kPollMs);
    });
}

void TextTyper::LetGo() {
    if (held_) PressCtrlV(false);
}

void TextTyper::Restore() {
    busy_ = false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || !saved_) return;
    if (saved_->formats().isEmpty())
        clipboard->clear();
    else
        clipboard->setMimeData(saved_.release());
    saved_.reset();
}

}  // namespace kv

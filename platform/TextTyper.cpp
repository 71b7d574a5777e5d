#include "platform/TextTyper.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>
#include <QVariant>
#include <cstdio>

#include "platform/DataControlClipboard.h"
#include "platform/WaylandConnection.h"

// Xlib after Qt: its macros (None, Status, ...) break Qt's headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace kv {

namespace {
constexpr int kPollMs = 100;
// Keyboard usages (page 7) of Ctrl+V.
constexpr int kKeyboardPage = 7;
constexpr int kLeftCtrl = 0xE0;
constexpr int kV = 0x19;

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

TextTyper::TextTyper() {
    if (!WaylandConnection::SessionIsWayland()) return;
    data_control_ = std::make_unique<DataControlClipboard>();
    if (data_control_->Available()) {
        way_ = Way::DataControl;
        return;
    }
    data_control_.reset();
    way_ = Way::QtClipboard;
    std::fprintf(stderr,
                 "keyvane: this Wayland desktop offers no clipboard control (wlr data-control); "
                 "a key that types a text may not work here\n");
}

TextTyper::~TextTyper() { LetGo(); }

bool TextTyper::PressCtrlV(bool press) {
    if (way_ != Way::X11) {
        if (!presser_) return false;
        held_ = press;
        // Ctrl down before V, and up after it; both releases are tried whatever the first did.
        if (press) return presser_(kKeyboardPage, kLeftCtrl, true) && presser_(kKeyboardPage, kV, true);
        const bool v = presser_(kKeyboardPage, kV, false);
        const bool ctrl = presser_(kKeyboardPage, kLeftCtrl, false);
        return v && ctrl;
    }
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
    if (text.isEmpty()) return false;
    if (way_ != Way::X11 && !presser_) return false;
    const int typing = ++typing_;
    if (way_ == Way::DataControl) {
        // The selection is saved first (its owner answers through the event loop), then set.
        busy_ = true;
        data_control_->Offer(text, [this, typing](bool ready) {
            if (typing != typing_) return;
            if (!ready) return Restore();
            Paste(typing);
        });
        return true;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    // A second text before the first one ended keeps the clipboard saved the first time.
    if (!busy_) saved_ = Copy(clipboard->mimeData());
    // Clipboard managers keep a history: this text is the user's to type, not to remember.
    fetched_ = std::make_shared<bool>(false);
    auto typed = std::make_unique<TypedText>(fetched_);
    typed->setText(text);
    typed->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    clipboard->setMimeData(typed.release());
    busy_ = true;
    Paste(typing);
    return busy_;
}

void TextTyper::Paste(int typing) {
    if (!PressCtrlV(true)) {
        // Whatever went down comes up again.
        if (held_) PressCtrlV(false);
        Restore();
        return;
    }
    QTimer::singleShot(kHoldMs, this, [this, typing] {
        if (held_) PressCtrlV(false);
        if (typing == typing_) WaitForFetch(0);
    });
}

bool TextTyper::Fetched() const {
    if (way_ == Way::DataControl) return data_control_->Fetched();
    return fetched_ && *fetched_;
}

void TextTyper::WaitForFetch(int waitedMs) {
    const int typing = typing_;
    if (Fetched() || waitedMs >= kGiveUpMs) {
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
    if (way_ == Way::DataControl) return data_control_->Restore();
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || !saved_) return;
    if (saved_->formats().isEmpty())
        clipboard->clear();
    else
        clipboard->setMimeData(saved_.release());
    saved_.reset();
}

}  // namespace kv

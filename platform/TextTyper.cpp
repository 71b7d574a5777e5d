#include "platform/TextTyper.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

// Xlib after Qt: its macros (None, Status, ...) break Qt's headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace kv {

namespace {
// Ctrl+V is held this long, as a person would; the clipboard is given back this long after.
constexpr int kHoldMs = 100;
constexpr int kRestoreAfterMs = 500;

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
    auto typed = std::make_unique<QMimeData>();
    typed->setText(text);
    typed->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    clipboard->setMimeData(typed.release());
    if (!PressCtrlV(true)) {
        Restore();
        return false;
    }
    busy_ = true;
    QTimer::singleShot(kHoldMs, this, [this] {
        PressCtrlV(false);
        QTimer::singleShot(kRestoreAfterMs, this, [this] { Restore(); });
    });
    return true;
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

#include "macros/MacroRecorder.h"

#include "platform/KeyRepeat.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

namespace kv {

MacroRecorder::MacroRecorder(Sink sink, std::function<void()> lost) : sink_(std::move(sink)), lost_(std::move(lost)) {}

MacroRecorder::~MacroRecorder() { Stop(); }

bool MacroRecorder::Start(QWidget* owner, int delayType, int fixedDelay) {
    Stop();
    if (!owner || !owner->isVisible()) return false;
    owner_ = owner;
    recording_.emplace(delayType, fixedDelay);
    KeyRepeat::MakeDetectable();
    // Seen before any widget or shortcut sees them.
    qApp->installEventFilter(this);
    owner->grabKeyboard();
    return true;
}

void MacroRecorder::Stop() {
    if (!recording_) return;
    recording_.reset();
    qApp->removeEventFilter(this);
    if (owner_) owner_->releaseKeyboard();
    owner_ = nullptr;
}

bool MacroRecorder::eventFilter(QObject* watched, QEvent* event) {
    if (!recording_) return false;
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Repeats of a held key are no new presses (the hold rule drops the ones Qt does
            // not mark).
            if (key->isAutoRepeat()) return true;
            const bool press = event->type() == QEvent::KeyPress;
            if (auto step = recording_->OnKey(press, static_cast<int>(key->nativeScanCode()), key->timestamp()))
                sink_(*step);
            return true;
        }
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut: event->accept(); return true;
        case QEvent::Hide:
            if (owner_ && (watched == owner_.data() || watched == owner_->window())) {
                Stop();
                // After this event: the owner decides what a lost recording means.
                QTimer::singleShot(0, this, [this] { lost_(); });
            }
            return false;
        default: return false;
    }
}

}  // namespace kv

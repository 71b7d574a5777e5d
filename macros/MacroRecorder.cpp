#include "macros/MacroRecorder.h"

#include "platform/KeyRepeat.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

namespace kv {

namespace {
// The service answers at once; one that does not costs the window no more than this.
constexpr int kServiceAnswerMs = 500;
}  // namespace

MacroRecorder::MacroRecorder(Sink sink, std::function<void()> lost, std::string keyService)
    : sink_(std::move(sink)), lost_(std::move(lost)), key_service_(std::move(keyService)) {}

MacroRecorder::~MacroRecorder() { Stop(); }

bool MacroRecorder::Start(QWidget* owner, int delayType, int fixedDelay) {
    Stop();
    if (!owner || !owner->isVisible()) return false;
    owner_ = owner;
    recording_.emplace(delayType, fixedDelay);
    // Seen before any widget or shortcut sees them.
    qApp->installEventFilter(this);
    const auto notify = [this] {
        QMetaObject::invokeMethod(
            this, [this] { ServiceNotified(); }, Qt::QueuedConnection);
    };
    if (!key_service_.empty() && channel_.Start(key_service_, notify, kServiceAnswerMs)) return true;
    KeyRepeat::MakeDetectable();
    owner->grabKeyboard();
    return true;
}

void MacroRecorder::TakeServiceKeys() {
    for (const vhid::RecordedKey& key : channel_.TakeKeys()) {
        if (!recording_) return;
        constexpr uint64_t kMicrosPerMs = 1000;
        if (auto step = recording_->OnUsage(key.pressed, key.page, key.usage, key.time_us / kMicrosPerMs)) sink_(*step);
    }
}

void MacroRecorder::ServiceNotified() {
    if (!recording_ || !channel_.Active()) return;
    TakeServiceKeys();
    if (channel_.Ended()) Lost();
}

void MacroRecorder::Stop() {
    if (!recording_) return;
    if (channel_.Active()) {
        channel_.Stop();
        TakeServiceKeys();
    } else if (owner_) {
        owner_->releaseKeyboard();
    }
    recording_.reset();
    qApp->removeEventFilter(this);
    owner_ = nullptr;
}

void MacroRecorder::Lost() {
    Stop();
    // After this event: the owner decides what a lost recording means.
    QTimer::singleShot(0, this, [this] { lost_(); });
}

bool MacroRecorder::eventFilter(QObject* watched, QEvent* event) {
    if (!recording_) return false;
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            // With the service, keys of other keyboards reach the window; it holds still as
            // it does under the X grab, but only the service's keys are recorded.
            if (channel_.Active()) return true;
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
            if (owner_ && (watched == owner_.data() || watched == owner_->window())) Lost();
            return false;
        default: return false;
    }
}

}  // namespace kv

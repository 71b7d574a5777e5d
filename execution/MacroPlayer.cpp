/*
 * Runs an AssignmentEngine under one mutex and writes its outputs on a thread of its own, so
 * callers such as the key filter's event thread only queue work. Each public call feeds the engine
 * and appends the outputs it returns to unwritten_, then wakes Loop. Loop also advances timed
 * steps when they fall due, swaps the pending outputs out and writes them to the device with the
 * lock released. writing_ keeps Idle and WaitIdle false while a batch is being written.
 */
#include "execution/MacroPlayer.h"

#include <cstdio>

#include "execution/VHidev.h"

namespace kv {

MacroPlayer::MacroPlayer(VHidev& device, AssignmentEngine::MacroSource source,
                         AssignmentEngine::DesktopShortcuts desktop, std::function<void(const EngineOutput&)> actions)
    : device_(device), actions_(std::move(actions)), engine_(std::move(source), std::move(desktop)) {
    thread_ = std::thread([this] { Loop(); });
}

MacroPlayer::~MacroPlayer() {
    {
        std::lock_guard lock(mutex_);
        // Cancel's outputs are queued before stop_ is set, so Loop still writes them. It exits
        // only once unwritten_ is empty.
        Push(engine_.Cancel());
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void MacroPlayer::Push(AssignmentEngine::Outputs outputs) {
    unwritten_.insert(unwritten_.end(), outputs.begin(), outputs.end());
}

void MacroPlayer::OnKey(int keyCode, bool pressed) {
    {
        std::lock_guard lock(mutex_);
        Push(engine_.OnKey(keyCode, pressed, std::chrono::steady_clock::now()));
    }
    wake_.notify_all();
}

void MacroPlayer::SetTable(AssignmentEngine::KeyMap table) {
    {
        std::lock_guard lock(mutex_);
        Push(engine_.SetTable(std::move(table)));
    }
    wake_.notify_all();
}

void MacroPlayer::Cancel() {
    {
        std::lock_guard lock(mutex_);
        Push(engine_.Cancel());
    }
    wake_.notify_all();
}

void MacroPlayer::PlayChord(int value) {
    {
        std::lock_guard lock(mutex_);
        engine_.QueueChord(value);
    }
    wake_.notify_all();
}

bool MacroPlayer::Idle() const {
    std::lock_guard lock(mutex_);
    return !engine_.Busy() && unwritten_.empty() && !writing_;
}

bool MacroPlayer::WaitIdle(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return wake_.wait_for(lock, timeout, [this] { return !engine_.Busy() && unwritten_.empty() && !writing_; });
}

uint64_t MacroPlayer::Dropped() const {
    std::lock_guard lock(mutex_);
    return engine_.Dropped();
}

void MacroPlayer::Loop() {
    std::unique_lock lock(mutex_);
    uint64_t dropped = 0;
    while (true) {
        const auto ready = [this] {
            if (stop_ || !unwritten_.empty()) return true;
            const auto due = engine_.NextDue();
            return due && *due <= std::chrono::steady_clock::now();
        };
        // A due time of TimePoint::min() skips the wait, so work that is already due is advanced
        // at once. With no due time, the loop waits for a push or a stop.
        if (const auto due = engine_.NextDue(); due && *due != AssignmentEngine::TimePoint::min())
            wake_.wait_until(lock, *due, ready);
        else if (!due)
            wake_.wait(lock, ready);
        if (stop_ && unwritten_.empty()) break;
        const auto timed = engine_.Advance(std::chrono::steady_clock::now());
        Push(timed);
        // Said once for each flood, not once per dropped press.
        if (engine_.Dropped() != dropped && !told_dropped_) {
            std::fputs("keyvane: too many macro plays are waiting; further presses are dropped\n", stderr);
            told_dropped_ = true;
        }
        // The notice is armed again only after the engine has drained, so a later flood is
        // reported again.
        if (!engine_.Busy()) told_dropped_ = false;
        dropped = engine_.Dropped();
        AssignmentEngine::Outputs out;
        out.swap(unwritten_);
        writing_ = true;
        lock.unlock();
        Write(out);
        lock.lock();
        writing_ = false;
        // The engine is told of delivery only after the write returned, and only when this pass
        // advanced timed outputs.
        if (!timed.empty()) engine_.Delivered(std::chrono::steady_clock::now());
        wake_.notify_all();  // WaitIdle
    }
}

void MacroPlayer::Write(const AssignmentEngine::Outputs& outputs) {
    for (const EngineOutput& o : outputs) {
        switch (o.type) {
            case EngineOutput::Type::kUsage: device_.PressUsage(o.page, o.usage, o.pressed); break;
            // Resets all virtual reports at once rather than releasing usages one by one. Actions
            // that arrive with no callback set are dropped.
            case EngineOutput::Type::kReleaseAll: device_.ResetVirtualReports(); break;
            case EngineOutput::Type::kStoredAction:
            case EngineOutput::Type::kDesktopShortcut:
                if (actions_) actions_(o);
                break;
        }
    }
}

}  // namespace kv

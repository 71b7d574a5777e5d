#include "device/MacroPlayer.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "device/ConsumerUsages.h"
#include "device/VHidev.h"
#include "model/KeyCodes.h"
#include "store/MacroData.h"
#include "store/MacroRecord.h"
#include "store/ProfileStore.h"

namespace kv {

namespace {
constexpr int kPressType = 2;
}  // namespace

MacroPlayer::MacroPlayer(ProfileStore& store, VHidev& device) : store_(store), device_(device) {}

void MacroPlayer::Play(int macroId) {
    cancel_ = false;
    if (!device_.EnsureOpen()) return;
    device_.ResetVirtualReports();
    MacroData macro;
    if (!store_.GetMacro(macroId, macro)) return;
    for (int round = 0; round < macro.play_times && !cancel_; ++round) {
        std::vector<MacroRecord> events;
        store_.LoadMacroRecords(macroId, events);
        if (events.empty()) return;
        // Each event is due a fixed time after the one before, so the pauses do not drift.
        auto due = std::chrono::steady_clock::now();
        for (const MacroRecord& event : events) {
            if (cancel_) break;
            const int code = VkToKeyCode(event.value);
            const bool press = event.type == kPressType;
            if (const int usage = ConsumerUsageOf(code))
                device_.PressUsage(VHidev::kConsumerPage, usage, press);
            else
                device_.PressUsage(VHidev::kKeyboardPage, code, press);
            // The floor holds from the moment the event is out, however long its write took.
            due = std::max(due + std::chrono::milliseconds(std::max(event.delay_time, kMinimumDelayMs)),
                           std::chrono::steady_clock::now() + std::chrono::milliseconds(kMinimumDelayMs));
            // In short steps, so a cancel does not wait out a long delay.
            while (!cancel_ && std::chrono::steady_clock::now() < due)
                std::this_thread::sleep_until(
                    std::min(due, std::chrono::steady_clock::now() + std::chrono::milliseconds(50)));
        }
        device_.ResetVirtualReports();
    }
}

}  // namespace kv

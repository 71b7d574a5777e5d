/*
 * Turns key events of the grabbed keyboard into macro steps. OnKey and OnUsage pass X11 codes or
 * keyboard-page usages through the RecorderHook. Add keeps only keyboard events that have a
 * virtual key, and stamps each one with the delay its predecessor gets under the session's delay
 * mode.
 */
#include "macros/MacroRecording.h"

#include <algorithm>

#include "model/KeyNames.h"

namespace kv {

int MacroRecording::Gap(uint64_t previousMs, uint64_t nowMs) {
    // With previous 1000 and now 1250 the gap is 250; with now 900 it is kMaxGapMs.
    if (nowMs < previousMs) return kMaxGapMs;
    return static_cast<int>(std::min<uint64_t>(nowMs - previousMs, kMaxGapMs));
}

std::optional<MacroRecording::Step> MacroRecording::OnKey(bool press, int x11KeyCode, uint64_t timeMs) {
    return Add(hook_.ProcessX11(press, x11KeyCode), timeMs);
}

std::optional<MacroRecording::Step> MacroRecording::OnUsage(bool press, int page, int usage, uint64_t timeMs) {
    constexpr int kKeyboardPage = 7;
    if (page != kKeyboardPage) return std::nullopt;
    return Add(hook_.ProcessUsage(press, usage), timeMs);
}

std::optional<MacroRecording::Step> MacroRecording::Add(const std::optional<KeyEvent>& event, uint64_t timeMs) {
    if (!event || event->kind != kEventKeyboard || event->virtual_key == 0) return std::nullopt;

    Step step;
    // The first step has no predecessor, so its gap is 0 and it sets no previous_delay.
    const int gap = previous_ ? Gap(*previous_, timeMs) : 0;
    previous_ = timeMs;
    // A zero gap leaves the predecessor's delay unset.
    if (delay_type_ == kRecordedDelays && gap != 0) step.previous_delay = gap;
    if (delay_type_ == kFixedDelay && fixed_delay_ != 0) step.previous_delay = fixed_delay_;
    step.desc = event->text;
    step.type = event->release ? kRelease : kPress;
    step.value = event->virtual_key;
    return step;
}

}  // namespace kv

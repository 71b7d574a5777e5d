#pragma once
// One recording session of the macro editor, without widgets or clocks: which key events of
// the grabbed keyboard become events of the macro, and what delays they get. Each delay is the
// time to the next event, so the last event keeps 0 until another one follows.
#include <cstdint>
#include <optional>
#include <string>

#include "model/RecorderHook.h"
#include "store/MacroData.h"

namespace kv {

class MacroRecording {
public:
    // Delay modes as stored with a macro.
    enum DelayType { kRecordedDelays = 1, kNoDelays = 2, kFixedDelay = 3 };
    static constexpr int kMaxGapMs = kMaxMacroDelayMs;
    static constexpr int kPress = 2;
    static constexpr int kRelease = 3;

    struct Step {
        std::optional<int> previous_delay;  // becomes the delay of the event recorded before
        std::string desc;
        int type = kPress;
        int value = 0;  // virtual-key code
    };

    MacroRecording(int delayType, int fixedDelay) : delay_type_(delayType), fixed_delay_(fixedDelay) {}

    // A key of the grabbed keyboard at the X server's time (ms). Nothing for keys that are not
    // recorded: media keys, keys without a virtual key, auto-repeats.
    std::optional<Step> OnKey(bool press, int x11KeyCode, uint64_t timeMs);
    // A key of the keyboard as the driver service reports it: a keyboard usage (page 7) at the
    // service's time (ms). Other pages (media keys) are not recorded.
    std::optional<Step> OnUsage(bool press, int page, int usage, uint64_t timeMs);

    // The milliseconds between two events as stored: capped, and a clock that went backwards
    // (a wrapped server time) counts as the longest gap.
    static int Gap(uint64_t previousMs, uint64_t nowMs);

private:
    std::optional<Step> Add(const std::optional<KeyEvent>& event, uint64_t timeMs);

    RecorderHook hook_;
    int delay_type_;
    int fixed_delay_;
    std::optional<uint64_t> previous_;
};

}  // namespace kv

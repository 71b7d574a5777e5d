#pragma once
// Normalises the key events the macro recorder's keyboard hook sees: keypad keys with Num
// Lock off are recorded as digits, generic modifiers as their left-hand keys, media keys
// not at all, and auto-repeat presses are marked so the recorder can skip them.
#include <bitset>
#include <optional>
#include <string>

#include "model/KeyNames.h"

namespace kv {

class RecorderHook {
public:
    // Hook flags: bit 0 extended key, bit 7 key released.
    static constexpr int kFlagExtended = 0x01;
    static constexpr int kFlagReleased = 0x80;

    // The media key set: virtual-key codes 166 to 183 (browser, volume, media, launch).
    RecorderHook();

    // One hook event. nullopt when it is no key event or a media key; otherwise the event,
    // of kind 2 (press or release) or kind 0 (a press of a key already held). Its text is
    // the label the recorder stores with it.
    std::optional<KeyEvent> Process(int message, int virtualKey, int scanCode, int flags);

    // The same for a key event of the X server (key code = Linux input code + 8), as a
    // grabbed keyboard delivers it: the key code is turned into its virtual key first. Keys
    // without a virtual key produce nothing.
    std::optional<KeyEvent> ProcessX11(bool press, int x11KeyCode);

    // The same for a keyboard usage (page 7) the driver service reports while recording.
    std::optional<KeyEvent> ProcessUsage(bool press, int usage);

    // Forgets the held keys (a new recording starts).
    void Reset() { held_.reset(); }

    bool IsHeld(int virtualKey) const { return virtualKey >= 0 && virtualKey < 256 && held_.test(virtualKey); }

private:
    std::bitset<256> held_;
    std::bitset<256> media_;
};

// The text stored with a recorded key event: the label of the key's code.
std::string RecordedEventText(int virtualKey);

}  // namespace kv

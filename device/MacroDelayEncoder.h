#pragma once
// The delay byte of one macro event in the keyboard's 168-byte macro block.
#include <cstdint>

namespace kv {

class MacroDelayEncoder {
public:
    // Longest delay the byte can carry; longer delays are cut to it.
    static constexpr int kMaxDelayMs = 31000;

    // Bit 7 = release, bits 6..5 = unit code, bits 4..0 = count; a byte of 0 or 1 goes out
    // as 1, so a press without delay is 0x01.
    static uint8_t Encode(bool release, int delay_ms);
};

// Free form under the protocol's own name.
inline uint8_t EncodeMacroDelay(bool release, int delay_ms) { return MacroDelayEncoder::Encode(release, delay_ms); }

}  // namespace kv

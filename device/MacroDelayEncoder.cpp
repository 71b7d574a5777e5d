#include "device/MacroDelayEncoder.h"

#include <algorithm>

namespace kv {

uint8_t MacroDelayEncoder::Encode(bool release, int delay_ms) {
    const int d = std::min(delay_ms, kMaxDelayMs);
    int count = 0;
    int unit = 0;
    if (d < 0) {
        count = 0;
    } else if (d <= 10) {
        count = 1;
    } else if (d <= 310) {
        count = d / 10;
    } else if (d <= 1550) {
        count = d / 50;
        unit = 1;
    } else if (d <= 3100) {
        // The firmware's table gives this range the same unit code as the 50 ms range.
        count = d / 100;
        unit = 1;
    } else {
        count = d / 1000;
        unit = 3;
    }
    uint8_t byte = static_cast<uint8_t>((release ? 0x80 : 0) | (unit << 5) | (count & 0x1F));
    return byte <= 1 ? 1 : byte;
}

}  // namespace kv

#pragma once
// The keyboard picture's preview of a built-in mode (picture mode 102): a rainbow that
// moves across the keys for a multicolour mode, the steady colour otherwise. Pure: the
// picture passes the time and each key's place.
#include <cstdint>

namespace kv {

struct PreviewSettings {
    bool colorful = false;  // SetLightModeColor's first argument
    int colour = 0;         // 0x00BBGGRR, shown steady when not colorful
    int speed = 1;          // SetLightSpeed, 1..4; outside values are held to the range
};

class PreviewAnimation {
public:
    // One hue cycle spans the picture's width and moves one width to the right every
    // kCycleMsAtSpeed1 / speed ms.
    static constexpr int64_t kCycleMsAtSpeed1 = 4000;

    // The colour of a key whose centre lies at x (0 left edge, 1 right edge of the picture)
    // at time ms, 0x00BBGGRR.
    static int KeyColour(const PreviewSettings& settings, double x, int64_t ms);

    // Fully saturated, full-value colour of hue h (0..1, wrapping), 0x00BBGGRR.
    static int Hue(double h);
};

}  // namespace kv

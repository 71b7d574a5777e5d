#include "lighting/PreviewAnimation.h"

#include <algorithm>
#include <cmath>

namespace kv {

int PreviewAnimation::Hue(double h) {
    h -= std::floor(h);
    const double scaled = h * 6.0;
    const int sector = std::min(static_cast<int>(scaled), 5);
    const double f = scaled - sector;
    const int up = static_cast<int>(std::lround(255.0 * f));
    const int down = 255 - up;
    int r = 0, g = 0, b = 0;
    switch (sector) {
        case 0: r = 255, g = up; break;
        case 1: r = down, g = 255; break;
        case 2: g = 255, b = up; break;
        case 3: g = down, b = 255; break;
        case 4: r = up, b = 255; break;
        default: r = 255, b = down; break;
    }
    return r | g << 8 | b << 16;
}

int PreviewAnimation::KeyColour(const PreviewSettings& settings, double x, int64_t ms) {
    if (!settings.colorful) return settings.colour & 0xFFFFFF;
    const int speed = std::clamp(settings.speed, 1, 4);
    // Work in whole periods first so long running times keep their precision.
    const int64_t period = kCycleMsAtSpeed1;
    const int64_t phaseMs = (ms % period + period) % period * speed % period;
    const double shift = static_cast<double>(phaseMs) / static_cast<double>(period);
    // The bands travel to the right: what was at x reaches x + shift.
    return Hue(std::clamp(x, 0.0, 1.0) - shift);
}

}  // namespace kv

#include "toolkit/LightPreview.h"

#include "toolkit/ColorWheel.h"

#include <algorithm>
#include <cmath>

namespace kv {

double LightPreview::CycleSeconds(int speed) {
    const int s = std::clamp(speed, kMinSpeed, kMaxSpeed);
    return 8.0 / (1 << (s - 1));  // 8, 4, 2, 1 s
}

std::uint32_t LightPreview::KeyColour(double across, double seconds, int speed, bool colorful, std::uint32_t colour) {
    if (!colorful) {
        return colour & 0xFFFFFF;
    }
    // The hue at a point falls as time goes on, so each colour travels to the right.
    double phase = std::fmod(across - seconds / CycleSeconds(speed), 1.0);
    if (phase < 0) phase += 1;
    return ColorWheel::FromHsv({phase * 360.0, 1.0, 1.0});
}

}  // namespace kv

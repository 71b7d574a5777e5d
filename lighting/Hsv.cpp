#include "lighting/Hsv.h"

#include <algorithm>

namespace kv {

uint32_t Hsv::Colour(int hue, int saturation, int value) {
    // Floor modulo, so a negative hue turns the other way round the circle.
    const int e = (hue % 360 + 360) % 360;
    const int f = e / 60;
    // Within these ranges every channel lands in 0..255 (q and t stay within 0..v), so the
    // inputs are clamped rather than the results.
    const int s = std::clamp(saturation, 0, 256);
    const int v = std::clamp(value, 0, 255);
    const int p = (256 - s) * v / 256;
    // 15360 = 60 degrees * 256: the fraction through the sector, scaled by the saturation.
    const int q = v * ((60 * f - e) * s + 15360) / 15360;
    const int t = v * ((e - 60 * f - 60) * s + 15360) / 15360;
    int red = 0, green = 0, blue = 0;
    switch (f) {
        case 0: red = v, green = t, blue = p; break;
        case 1: red = q, green = v, blue = p; break;
        case 2: red = p, green = v, blue = t; break;
        case 3: red = p, green = q, blue = v; break;
        case 4: red = t, green = p, blue = v; break;
        default: red = v, green = p, blue = q; break;
    }
    return static_cast<uint32_t>(red | green << 8 | blue << 16);
}

}  // namespace kv

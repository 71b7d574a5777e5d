/*
 * Converts between 0x00BBGGRR colours and HSV (hue in degrees, saturation and value in 0..1). It
 * also maps between HSV and points on a disc, with hue 0 at the right and angles running
 * counter-clockwise on screen. PositionOf and PickAt are inverses for points inside the radius.
 */
#include "toolkit/ColorWheel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kv {
namespace {

// Clamps first, then rounds. Example: 0.5 gives 128.
int Byte(double unit) { return static_cast<int>(std::lround(std::clamp(unit, 0.0, 1.0) * 255.0)); }

}  // namespace

Hsv ColorWheel::ToHsv(std::uint32_t bgr) {
    const double r = Red(bgr) / 255.0;
    const double g = Green(bgr) / 255.0;
    const double b = Blue(bgr) / 255.0;
    const double hi = std::max({r, g, b});
    const double lo = std::min({r, g, b});
    const double span = hi - lo;
    Hsv out;
    out.v = hi;
    out.s = hi > 0 ? span / hi : 0;
    // Greys have no span and keep hue 0, with saturation 0 and value equal to their level.
    if (span <= 0) {
        return out;
    }
    double h = 0;
    if (hi == r) {
        // Adding 6 keeps the hue positive when b exceeds g. Example: r 1, g 0, b 1 gives 5, so 300
        // degrees.
        h = 60 * std::fmod((g - b) / span + 6, 6.0);
    } else if (hi == g) {
        h = 60 * ((b - r) / span + 2);
    } else {
        h = 60 * ((r - g) / span + 4);
    }
    out.h = h >= 360 ? h - 360 : h;
    return out;
}

std::uint32_t ColorWheel::FromHsv(const Hsv& hsv) {
    double h = std::fmod(hsv.h, 360.0);
    // Hues wrap. Example: -30 becomes 330.
    if (h < 0) h += 360;
    const double s = std::clamp(hsv.s, 0.0, 1.0);
    const double v = std::clamp(hsv.v, 0.0, 1.0);
    const double c = v * s;
    const double x = c * (1 - std::abs(std::fmod(h / 60.0, 2.0) - 1));
    const double m = v - c;
    double r = 0, g = 0, b = 0;
    // Example: hue 30 at s 1, v 1 gives c 1 and x 0.5, so sector 0 yields red 255, green 128, blue
    // 0.
    switch (static_cast<int>(h / 60.0)) {
        case 0: r = c, g = x; break;
        case 1: r = x, g = c; break;
        case 2: g = c, b = x; break;
        case 3: g = x, b = c; break;
        case 4: r = x, b = c; break;
        default: r = c, b = x; break;
    }
    return Rgb(Byte(r + m), Byte(g + m), Byte(b + m));
}

WheelPoint ColorWheel::PositionOf(double hue, double saturation, double radius) {
    const double angle = hue * std::numbers::pi / 180.0;
    const double distance = std::clamp(saturation, 0.0, 1.0) * radius;
    // Screen y grows downwards, so counter-clockwise means a negative y for hue 90.
    return {distance * std::cos(angle), -distance * std::sin(angle)};
}

Hsv ColorWheel::PickAt(double x, double y, double radius) {
    Hsv out;
    out.v = 1;
    if (radius <= 0) {
        return out;
    }
    const double distance = std::hypot(x, y);
    out.s = std::min(1.0, distance / radius);
    if (distance > 0) {
        double h = std::atan2(-y, x) * 180.0 / std::numbers::pi;
        if (h < 0) h += 360;
        // A tiny negative angle plus 360 can round to 360, which is mapped back to 0. At the
        // centre the hue keeps its default.
        out.h = h >= 360 ? 0 : h;
    }
    return out;
}

}  // namespace kv

#pragma once
// The arithmetic of the colour wheel, free of Qt so it is tested on its own: colours as
// 0x00BBGGRR (red in the low byte, as the lighting settings store them), hue/saturation/
// value, and where a hue and saturation lie on a wheel of a given radius.
//
// On the wheel hue 0 (red) points right and hues grow counter-clockwise as seen on screen
// (120 green up-left, 240 blue down-left); saturation is the distance from the centre over
// the radius. Screen coordinates: y grows downwards.
#include <cstdint>

namespace kv {

struct Hsv {
    double h = 0;  // degrees, 0 <= h < 360
    double s = 0;  // 0..1
    double v = 0;  // 0..1
};

struct WheelPoint {
    double x = 0;  // offset from the centre
    double y = 0;
};

class ColorWheel {
public:
    static constexpr std::uint32_t Rgb(int red, int green, int blue) {
        return static_cast<std::uint32_t>(red & 0xFF) | static_cast<std::uint32_t>(green & 0xFF) << 8 |
               static_cast<std::uint32_t>(blue & 0xFF) << 16;
    }
    static constexpr int Red(std::uint32_t bgr) { return static_cast<int>(bgr & 0xFF); }
    static constexpr int Green(std::uint32_t bgr) { return static_cast<int>((bgr >> 8) & 0xFF); }
    static constexpr int Blue(std::uint32_t bgr) { return static_cast<int>((bgr >> 16) & 0xFF); }

    // Greys have no hue: they give hue 0 and saturation 0.
    static Hsv ToHsv(std::uint32_t bgr);
    // Out-of-range parts are wrapped (hue) or clamped (saturation, value).
    static std::uint32_t FromHsv(const Hsv& hsv);

    // The point of a hue and saturation on a wheel of `radius`.
    static WheelPoint PositionOf(double hue, double saturation, double radius);
    // The hue and saturation at an offset from the centre (value left 1). Points outside the
    // wheel give the colour at its rim in their direction, so a drag past the edge keeps going
    // round the rim.
    static Hsv PickAt(double x, double y, double radius);
};

}  // namespace kv

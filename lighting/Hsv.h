#pragma once
// Hue, saturation and value to a 0x00BBGGRR colour, in the integer steps the music
// visualiser's colour tables use.
#include <cstdint>

namespace kv {

class Hsv {
public:
    // hue in degrees, any integer (taken modulo 360); saturation is clamped to 0..256 and
    // value to 0..255, which keeps every channel within 0..255.
    static uint32_t Colour(int hue, int saturation, int value);
};

}  // namespace kv

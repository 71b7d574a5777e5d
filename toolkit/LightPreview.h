#pragma once
// What the keyboard picture shows for a built-in lighting mode, free of Qt so it is tested
// on its own. Multicolour modes run a rainbow from left to right across the keys; the
// others light every key in the mode's colour. Colours are 0x00BBGGRR.
#include <cstdint>

namespace kv {

class LightPreview {
public:
    static constexpr int kMinSpeed = 1;
    static constexpr int kMaxSpeed = 4;

    // Seconds the rainbow takes to move one full width; speeds outside 1..4 are clamped.
    // Each step is twice as fast as the one below, so the four speeds look distinct.
    static double CycleSeconds(int speed);

    // The colour of a key whose centre lies `across` (0 left edge .. 1 right edge) over the
    // picture, `seconds` after the animation started.
    static std::uint32_t KeyColour(double across, double seconds, int speed, bool colorful, std::uint32_t colour);
};

}  // namespace kv

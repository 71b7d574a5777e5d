#pragma once
// One of the music visualiser's two colour tables (foreground and background): 64 rows of
// 256 colours, 0x00BBGGRR, rebuilt every frame from a mode, a brightness and the animation
// angle. Row 0 is the top row, the one the level bar is drawn in.
#include <cstdint>
#include <vector>

namespace kv {

class ColourTable {
public:
    static constexpr int kRows = 64;
    static constexpr int kColumns = 256;

    ColourTable();

    // mode: the stored foremode or backmode (0..19; numbers without a pattern give black).
    // brightness: percent, clamped to 0..100. angle: degrees, 0..360.
    void Build(int mode, int brightness, float angle);

    uint32_t At(int row, int column) const { return entries_[row * kColumns + column]; }
    const uint32_t* Row(int row) const { return entries_.data() + row * kColumns; }

    // The channel factor for a brightness: the integer part of percent * 2.55.
    static int Strength(int brightness);
    // Each channel times strength / 256.
    static uint32_t Scale(uint32_t colour, int strength);

private:
    void Fill(uint32_t colour);
    void Gradient(const uint32_t* colours, int count, int strength);
    void Radial(int strength, float angle);
    void Wave(int strength, float angle);

    std::vector<uint32_t> entries_;
};

}  // namespace kv

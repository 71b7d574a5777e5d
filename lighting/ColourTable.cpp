#include "lighting/ColourTable.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "lighting/Hsv.h"

namespace kv {
namespace {

constexpr int kRows = ColourTable::kRows;
constexpr int kColumns = ColourTable::kColumns;

constexpr uint32_t kGreenYellowRed[] = {0xFF00, 0xFFFF, 0xFF};
constexpr uint32_t kRainbow[] = {0xFF, 0xFFFF, 0xFF00, 0xFFFF00, 0xFF0000, 0xFF00FF};
constexpr uint32_t kRainbowReversed[] = {0xFF00FF, 0xFF0000, 0xFFFF00, 0xFF00, 0xFFFF, 0xFF};

// The whole-degree angle of every entry around (row 32, column 128), 0..359: it does not
// move with the animation, so it is worked out once instead of 16384 atan2 calls a frame.
// The factor is the one the pattern was designed with, a little above 180 / pi.
const std::array<int16_t, kRows * kColumns>& RadialDegrees() {
    static const auto table = [] {
        std::array<int16_t, kRows * kColumns> t{};
        for (int r = 0; r < kRows; ++r) {
            for (int x = 0; x < kColumns; ++x) {
                const double degrees = std::atan2(r - 32.0, x - 128.0) * 57.295827908797776 + 180.0;
                t[r * kColumns + x] = static_cast<int16_t>(static_cast<int>(degrees) % 360);
            }
        }
        return t;
    }();
    return table;
}

}  // namespace

ColourTable::ColourTable() : entries_(kRows * kColumns, 0) {}

int ColourTable::Strength(int brightness) {
    // Integer arithmetic gives the exact integer part: in double, 100 * 2.55 is 254.99999...
    return std::clamp(brightness, 0, 100) * 255 / 100;
}

uint32_t ColourTable::Scale(uint32_t colour, int strength) {
    const auto c = static_cast<uint32_t>(strength);
    const uint32_t red = (colour & 0xFF) * c / 256;
    const uint32_t green = (colour >> 8 & 0xFF) * c / 256;
    const uint32_t blue = (colour >> 16 & 0xFF) * c / 256;
    return red | green << 8 | blue << 16;
}

void ColourTable::Build(int mode, int brightness, float angle) {
    const int c = Strength(brightness);
    switch (mode) {
        case 1: Fill(Scale(0xFFFFFF, c)); break;
        case 2: Fill(Scale(0xFF, c)); break;
        case 3: Fill(Scale(0x40FF, c)); break;
        case 4: Fill(Scale(0xFFFF, c)); break;
        case 5: Fill(Scale(0xFF00, c)); break;
        case 7: Fill(Scale(0xFF0000, c)); break;
        case 9: Gradient(kGreenYellowRed, std::size(kGreenYellowRed), c); break;
        case 13: Gradient(kRainbow, std::size(kRainbow), c); break;
        case 14: Gradient(kRainbowReversed, std::size(kRainbowReversed), c); break;
        case 15: Wave(c, angle); break;
        case 17: Radial(c, angle); break;
        case 19: Fill(Hsv::Colour(static_cast<int>(angle), 255, c)); break;
        // Mode 0 is black; so is every number without a pattern of its own (6, 8, 10, ...),
        // so a stored value from a newer or damaged profile shows nothing rather than noise.
        default: Fill(0); break;
    }
}

void ColourTable::Fill(uint32_t colour) { std::fill(entries_.begin(), entries_.end(), colour); }

void ColourTable::Gradient(const uint32_t* colours, int count, int strength) {
    const int n = count;
    // The divisions are done exactly in integers: in floating point, rows where n * r / 63
    // is a whole number (21 and 42 for three colours) could round to the colour below.
    // Exactly, every index lies in 0..n-1 (row 1 gives n * 62 / 63 = n - 1); the clamps
    // only keep that true for any list length.
    auto pick = [&](int index) { return Scale(colours[std::clamp(index, 0, n - 1)], strength); };
    uint32_t* top = entries_.data();
    for (int x = 0; x < kColumns; ++x) {
        // Row 0 runs from the middle outwards, like the level bar drawn over it.
        top[x] = x <= 127 ? pick(std::min(n * (128 - x) / 128, n - 1)) : pick((x - 128) * n / 128);
    }
    for (int r = 1; r < kRows; ++r) {
        uint32_t* row = entries_.data() + r * kColumns;
        std::fill(row, row + kColumns, pick(n * (63 - r) / 63));
    }
}

void ColourTable::Radial(int strength, float angle) {
    // Hues reach at most 359 + 360, so each frame's 720 possible colours are worked out first.
    std::array<uint32_t, 720> hues;
    for (int h = 0; h < 720; ++h) hues[h] = Hsv::Colour(h, 255, strength);
    const auto& degrees = RadialDegrees();
    for (int i = 0; i < kRows * kColumns; ++i) {
        const int hue = static_cast<int>(degrees[i] + static_cast<double>(angle));
        entries_[i] = hue >= 0 && hue < 720 ? hues[hue] : Hsv::Colour(hue, 255, strength);
    }
}

void ColourTable::Wave(int strength, float angle) {
    // Three sines a third of a turn apart sweep across the columns; every row is the same.
    for (int x = 0; x < kColumns; ++x) {
        // C's remainder keeps the sign of the difference, as the pattern always had.
        const int k = static_cast<int>(x * 1.4117647 - static_cast<double>(angle)) % 360;
        const double a = k / 360.0 * 2 * 3.14;
        auto channel = [&](double shift) {
            return static_cast<uint32_t>(strength * static_cast<int>((std::sin(a + shift) + 1) * 127) / 256);
        };
        entries_[x] = channel(0.0) | channel(-2.0933335) << 8 | channel(2.0933335) << 16;
    }
    for (int r = 1; r < kRows; ++r) std::copy_n(entries_.data(), kColumns, entries_.data() + r * kColumns);
}

}  // namespace kv

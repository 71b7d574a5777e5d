#pragma once
// One finished picture of the music visualiser: 64 rows of 256 colours, 0x00BBGGRR, row 0
// at the top; pixel (row r, column x) is pixels[r * 256 + x].
#include <array>
#include <cstdint>

namespace kv {

struct VisualizerImage {
    static constexpr int kRows = 64;
    static constexpr int kColumns = 256;

    uint32_t At(int row, int column) const { return pixels[row * kColumns + column]; }

    std::array<uint32_t, kRows * kColumns> pixels{};
};

}  // namespace kv

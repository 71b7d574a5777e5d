#pragma once
// The arithmetic of the screen lighting mode, free of I/O: a captured screen picture reduced
// to 18 x 6 colours, and those colours spread over the keyboard's matrix.
//
// The reduction is our own box average, in two steps: the whole picture to 480 x 270, each
// of those pixels the rounded mean of the source pixels it covers, then 480 x 270 to 18 x 6,
// each the rounded mean of the 480 x 270 pixels it covers. Covered means the integer span
// [i * size / n, (i + 1) * size / n) on each axis, at least one pixel wide, so a picture
// smaller than 480 x 270 repeats its pixels. It sums straight from the picture (no
// intermediate picture is kept) with two 8-bit channels per 32-bit lane, which stays exact
// for any picture the X protocol can describe (at most 32767 rows, so at most 122 rows per
// step-one row).
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace kv {

// A captured picture of 32 bits a pixel, 8 bits a channel, as it lies in memory.
struct ScreenImage {
    const uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;  // bytes from the start of one row to the next
    // The byte (0..3) of a pixel holding each channel.
    int red_byte = 2;
    int green_byte = 1;
    int blue_byte = 0;
};

class ScreenGrid {
public:
    static constexpr int kMidWidth = 480;
    static constexpr int kMidHeight = 270;
    static constexpr int kThumbWidth = 18;
    static constexpr int kThumbHeight = 6;
    // The most matrix columns and rows the grid holds.
    static constexpr int kColumns = 30;
    static constexpr int kRows = 8;
    static constexpr uint32_t kOpaqueBlack = 0xFF000000;

    // The 18 x 6 picture, row by row, each pixel 0xFFBBGGRR (opaque).
    using Thumb = std::array<uint32_t, kThumbWidth * kThumbHeight>;
    static uint32_t At(const Thumb& thumb, int x, int y) { return thumb[y * kThumbWidth + x]; }

    // Reduces the picture; the result stays valid until the next call. An empty picture
    // (no pixels, or a size of 0) gives opaque black.
    const Thumb& Reduce(const ScreenImage& image);

    // Spreads the picture over a matrix of columns x rows: column by column, top to bottom,
    // each cell takes the picture's pixel at its place while there is one (x < 18, y < 6)
    // and otherwise the last pixel taken, opaque black before any; so rows below 6 repeat
    // their column's row 5 and columns from 18 on take the last pixel of column 17. Writes
    // each cell of the first min(columns, 30) x min(rows, 8) once, as 0x00BBGGRR, and no
    // other; nothing when either count is 0 or less.
    static void Fill(const Thumb& thumb, int columns, int rows,
                     const std::function<void(int column, int row, uint32_t colour)>& write);

private:
    // Per source column: both lanes of the step-one row's column sums.
    std::vector<uint32_t> low_lanes_;   // bytes 0 and 2
    std::vector<uint32_t> high_lanes_;  // bytes 1 and 3
    Thumb thumb_{};
};

}  // namespace kv

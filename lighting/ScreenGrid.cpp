#include "lighting/ScreenGrid.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kv {

namespace {

// Two 8-bit channels of a 32-bit pixel, each in a 16-bit lane of its own.
constexpr uint32_t kLanes = 0x00FF00FF;

struct Span {
    int begin = 0;
    int end = 0;
    int Size() const { return end - begin; }
};

// The part [i * size / n, (i + 1) * size / n) of 0..size that piece i of n covers, never empty.
Span Cover(int i, int size, int n) {
    const int begin = static_cast<int>(int64_t{i} * size / n);
    const int end = static_cast<int>(int64_t{i + 1} * size / n);
    return {begin, std::max(end, begin + 1)};
}

// The column (or row) sums of the source rows `rows`, two channels a lane: plain loops over
// whole rows that the compiler turns into vector code.
void SumRows(const ScreenImage& image, Span rows, uint32_t* low, uint32_t* high) {
    const int width = image.width;
    for (int y = rows.begin; y < rows.end; ++y) {
        const uint8_t* row = image.pixels + static_cast<size_t>(y) * image.stride;
        if (y == rows.begin) {
            for (int x = 0; x < width; ++x) {
                uint32_t p;
                std::memcpy(&p, row + 4 * static_cast<size_t>(x), 4);
                low[x] = p & kLanes;
                high[x] = (p >> 8) & kLanes;
            }
        } else {
            for (int x = 0; x < width; ++x) {
                uint32_t p;
                std::memcpy(&p, row + 4 * static_cast<size_t>(x), 4);
                low[x] += p & kLanes;
                high[x] += (p >> 8) & kLanes;
            }
        }
    }
}

uint32_t Mean(uint32_t sum, uint32_t count) { return (sum + count / 2) / count; }

}  // namespace

const ScreenGrid::Thumb& ScreenGrid::Reduce(const ScreenImage& image) {
    if (!image.pixels || image.width <= 0 || image.height <= 0) {
        thumb_.fill(kOpaqueBlack);
        return thumb_;
    }
    low_lanes_.resize(image.width);
    high_lanes_.resize(image.width);

    // Which 18 x 6 pixel each 480 x 270 column and row adds to.
    std::array<Span, kMidWidth> columns;
    std::array<int, kMidWidth> thumb_column;
    for (int t = 0; t < kThumbWidth; ++t) {
        const Span span = Cover(t, kMidWidth, kThumbWidth);
        for (int m = span.begin; m < span.end; ++m) thumb_column[m] = t;
    }
    for (int m = 0; m < kMidWidth; ++m) columns[m] = Cover(m, image.width, kMidWidth);

    // Per 18 x 6 pixel: the sums of the 480 x 270 pixels' bit groups 0..3, and their count.
    std::array<std::array<uint32_t, 4>, kThumbWidth * kThumbHeight> sums{};
    std::array<uint32_t, kThumbWidth * kThumbHeight> counts{};
    for (int my = 0; my < kMidHeight; ++my) {
        const Span rows = Cover(my, image.height, kMidHeight);
        SumRows(image, rows, low_lanes_.data(), high_lanes_.data());
        const int thumb_row = my * kThumbHeight / kMidHeight;  // 270 splits evenly into 6
        for (int mx = 0; mx < kMidWidth; ++mx) {
            const Span span = columns[mx];
            uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
            for (int x = span.begin; x < span.end; ++x) {
                s0 += low_lanes_[x] & 0xFFFF;
                s2 += low_lanes_[x] >> 16;
                s1 += high_lanes_[x] & 0xFFFF;
                s3 += high_lanes_[x] >> 16;
            }
            const auto n = static_cast<uint32_t>(rows.Size() * span.Size());
            const int t = thumb_row * kThumbWidth + thumb_column[mx];
            sums[t][0] += Mean(s0, n);
            sums[t][1] += Mean(s1, n);
            sums[t][2] += Mean(s2, n);
            sums[t][3] += Mean(s3, n);
            ++counts[t];
        }
    }

    // Bit group k of a loaded pixel holds memory byte k on a little-endian machine.
    auto group = [](int byte) { return std::endian::native == std::endian::little ? byte : 3 - byte; };
    for (size_t t = 0; t < thumb_.size(); ++t) {
        const uint32_t red = Mean(sums[t][group(image.red_byte)], counts[t]);
        const uint32_t green = Mean(sums[t][group(image.green_byte)], counts[t]);
        const uint32_t blue = Mean(sums[t][group(image.blue_byte)], counts[t]);
        thumb_[t] = kOpaqueBlack | blue << 16 | green << 8 | red;
    }
    return thumb_;
}

void ScreenGrid::Fill(const Thumb& thumb, int columns, int rows,
                      const std::function<void(int column, int row, uint32_t colour)>& write) {
    uint32_t last = kOpaqueBlack;
    const int last_column = std::min(columns, kColumns);
    const int last_row = std::min(rows, kRows);
    for (int x = 0; x < last_column; ++x) {
        for (int y = 0; y < last_row; ++y) {
            if (x < kThumbWidth && y < kThumbHeight) last = At(thumb, x, y);
            write(x, y, last & 0x00FFFFFF);
        }
    }
}

}  // namespace kv

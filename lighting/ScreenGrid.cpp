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

// The span [i * size / n, (i + 1) * size / n) of 0..size that piece i of n covers, never empty.
Span Cover(int i, int size, int n) {
    const int begin = static_cast<int>(int64_t{i} * size / n);
    const int end = static_cast<int>(int64_t{i + 1} * size / n);
    return {begin, std::max(end, begin + 1)};
}

// The column sums of the source rows `rows`, two channels a lane, up to four rows a pass:
// plain loops over whole rows that the compiler turns into vector code.
void SumRows(const ScreenImage& image, Span rows, uint32_t* low, uint32_t* high) {
    const size_t width = static_cast<size_t>(image.width);
    auto row = [&](int y) { return image.pixels + static_cast<size_t>(y) * image.stride; };
    auto load = [](const uint8_t* at) {
        uint32_t p;
        std::memcpy(&p, at, 4);
        return p;
    };
    int y = rows.begin;
    if (rows.Size() % 2) {
        const uint8_t* a = row(y);
        for (size_t x = 0; x < width; ++x) {
            const uint32_t p = load(a + 4 * x);
            low[x] = p & kLanes;
            high[x] = (p >> 8) & kLanes;
        }
        ++y;
    } else {
        std::fill(low, low + width, 0);
        std::fill(high, high + width, 0);
    }
    for (; y + 3 < rows.end; y += 4) {
        const uint8_t* a = row(y);
        const uint8_t* b = row(y + 1);
        const uint8_t* c = row(y + 2);
        const uint8_t* d = row(y + 3);
        for (size_t x = 0; x < width; ++x) {
            const uint32_t p = load(a + 4 * x), q = load(b + 4 * x), r = load(c + 4 * x), s = load(d + 4 * x);
            low[x] += (p & kLanes) + (q & kLanes) + (r & kLanes) + (s & kLanes);
            high[x] += ((p >> 8) & kLanes) + ((q >> 8) & kLanes) + ((r >> 8) & kLanes) + ((s >> 8) & kLanes);
        }
    }
    for (; y < rows.end; y += 2) {
        const uint8_t* a = row(y);
        const uint8_t* b = row(y + 1);
        for (size_t x = 0; x < width; ++x) {
            const uint32_t p = load(a + 4 * x);
            const uint32_t q = load(b + 4 * x);
            low[x] += (p & kLanes) + (q & kLanes);
            high[x] += ((p >> 8) & kLanes) + ((q >> 8) & kLanes);
        }
    }
}

// The rounded mean of sums of n values of 0..255 by a multiplication instead of a division,
// which would cost more than all the adding. Exact while sum * n < 2^40: n is at most 122
// rows times 69 columns.
class Mean {
public:
    explicit Mean(uint32_t n = 1) : inverse_(((uint64_t{1} << 40) + n - 1) / n), half_(n / 2) {}
    uint32_t operator()(uint32_t sum) const { return static_cast<uint32_t>(((sum + half_) * inverse_) >> 40); }

private:
    uint64_t inverse_;
    uint32_t half_;
};

}  // namespace

const ScreenGrid::Thumb& ScreenGrid::Reduce(const ScreenImage& image) {
    if (!image.pixels || image.width <= 0 || image.height <= 0) {
        thumb_.fill(kOpaqueBlack);
        return thumb_;
    }
    low_lanes_.resize(image.width);
    high_lanes_.resize(image.width);

    // Which 18 x 6 pixel each 480 x 270 column adds to, and the source columns it covers.
    std::array<Span, kMidWidth> columns;
    std::array<int, kMidWidth> thumb_column;
    int widest = 1;
    for (int t = 0; t < kThumbWidth; ++t) {
        const Span span = Cover(t, kMidWidth, kThumbWidth);
        for (int m = span.begin; m < span.end; ++m) thumb_column[m] = t;
    }
    for (int m = 0; m < kMidWidth; ++m) {
        columns[m] = Cover(m, image.width, kMidWidth);
        widest = std::max(widest, columns[m].Size());
    }
    // Column widths differ by at most one: the means of both for the current row height.
    const int narrow = columns[0].Size();
    std::array<Mean, 2> means;
    int means_height = 0;

    // Per 18 x 6 pixel: the sums of its 480 x 270 pixels' bytes 0..3 as loaded.
    std::array<std::array<uint32_t, 4>, kThumbWidth * kThumbHeight> sums{};
    for (int my = 0; my < kMidHeight; ++my) {
        const Span rows = Cover(my, image.height, kMidHeight);
        SumRows(image, rows, low_lanes_.data(), high_lanes_.data());
        if (rows.Size() != means_height) {
            means_height = rows.Size();
            means = {Mean(static_cast<uint32_t>(means_height * narrow)),
                     Mean(static_cast<uint32_t>(means_height * (narrow + 1)))};
        }
        // A box of at most 257 pixels cannot carry one 16-bit lane into the next.
        const bool lanes_hold = rows.Size() * widest <= 257;
        const int thumb_row = my * kThumbHeight / kMidHeight;  // 270 splits evenly into 6
        for (int mx = 0; mx < kMidWidth; ++mx) {
            const Span span = columns[mx];
            uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
            if (lanes_hold) {
                uint32_t low = 0, high = 0;
                for (int x = span.begin; x < span.end; ++x) {
                    low += low_lanes_[x];
                    high += high_lanes_[x];
                }
                s0 = low & 0xFFFF, s2 = low >> 16, s1 = high & 0xFFFF, s3 = high >> 16;
            } else {
                for (int x = span.begin; x < span.end; ++x) {
                    s0 += low_lanes_[x] & 0xFFFF;
                    s2 += low_lanes_[x] >> 16;
                    s1 += high_lanes_[x] & 0xFFFF;
                    s3 += high_lanes_[x] >> 16;
                }
            }
            const Mean& mean = means[span.Size() - narrow];
            auto& sum = sums[thumb_row * kThumbWidth + thumb_column[mx]];
            sum[0] += mean(s0);
            sum[1] += mean(s1);
            sum[2] += mean(s2);
            sum[3] += mean(s3);
        }
    }

    // Loaded byte k is memory byte k on a little-endian machine.
    auto loaded = [](int byte) { return std::endian::native == std::endian::little ? byte : 3 - byte; };
    for (int t = 0; t < kThumbWidth; ++t) {
        const auto count = static_cast<uint32_t>(Cover(t, kMidWidth, kThumbWidth).Size() * kMidHeight / kThumbHeight);
        for (int y = 0; y < kThumbHeight; ++y) {
            const auto& sum = sums[y * kThumbWidth + t];
            auto channel = [&](int byte) { return (sum[loaded(byte)] + count / 2) / count; };
            thumb_[y * kThumbWidth + t] = kOpaqueBlack | channel(image.blue_byte) << 16 |
                                          channel(image.green_byte) << 8 | channel(image.red_byte);
        }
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

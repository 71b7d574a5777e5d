// The screen mode's arithmetic as tables: spreading the 18 x 6 picture over a matrix, and the
// reduction of a picture to 18 x 6.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "lighting/ScreenGrid.h"

namespace kv {
namespace {

// Pixel (x, y) of a picture whose pixels can all be told apart: 0xFF 00 xx yy, red = row + 1.
uint32_t Marked(int x, int y) { return 0xFF000000 | static_cast<uint32_t>(x + 1) << 8 | static_cast<uint32_t>(y + 1); }

// Builds an 18 x 6 picture in the thumb's row-major layout in which every pixel differs, so any
// colour Fill writes names the pixel it came from.
ScreenGrid::Thumb MarkedThumb() {
    ScreenGrid::Thumb thumb{};
    for (int y = 0; y < ScreenGrid::kThumbHeight; ++y)
        for (int x = 0; x < ScreenGrid::kThumbWidth; ++x) thumb[y * ScreenGrid::kThumbWidth + x] = Marked(x, y);
    return thumb;
}

// What Fill wrote, cell by cell, and how often each.
struct Written {
    // Keyed by (x, y), so rbegin is the cell with the largest column and, within that column, the
    // largest row.
    std::map<std::pair<int, int>, uint32_t> cells;
    int writes = 0;
};

// Runs Fill on the marked picture and records every callback; a cell written twice keeps its last
// colour but counts twice in writes.
Written FillMarked(int columns, int rows) {
    Written w;
    ScreenGrid::Fill(MarkedThumb(), columns, rows, [&](int x, int y, uint32_t colour) {
        w.cells[{x, y}] = colour;
        ++w.writes;
    });
    return w;
}

TEST(ScreenGrid, FillGivesEachKeyItsCellAndRepeatsTheLastPixelBeyondThePicture) {
    // Fill hands out colours without their alpha byte, so probes compare against the marked pixel
    // masked to its low three bytes.
    const auto cell = [](int x, int y) { return Marked(x, y) & 0x00FFFFFF; };
    struct Probe {
        int x, y;
        uint32_t colour;
    };
    struct Case {
        const char* name;
        int columns, rows;
        int written_columns, written_rows;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {"18 x 6: every key its own pixel",
         18,
         6,
         18,
         6,
         {{0, 0, cell(0, 0)}, {17, 0, cell(17, 0)}, {0, 5, cell(0, 5)}, {17, 5, cell(17, 5)}, {9, 3, cell(9, 3)}}},
        {"8 rows: rows 6 and 7 repeat their column's row 5",
         18,
         8,
         18,
         8,
         {{0, 6, cell(0, 5)}, {0, 7, cell(0, 5)}, {12, 7, cell(12, 5)}, {12, 4, cell(12, 4)}}},
        {"22 columns: columns from 18 take column 17's last row",
         22,
         6,
         22,
         6,
         {{18, 0, cell(17, 5)}, {21, 0, cell(17, 5)}, {21, 5, cell(17, 5)}, {17, 0, cell(17, 0)}}},
        {"22 x 4: the last pixel read is row 3", 22, 4, 22, 4, {{18, 0, cell(17, 3)}, {21, 3, cell(17, 3)}}},
        {"22 x 8: beyond both", 22, 8, 22, 8, {{18, 7, cell(17, 5)}, {3, 7, cell(3, 5)}}},
        {"fewer than the picture", 5, 2, 5, 2, {{4, 1, cell(4, 1)}}},
        {"above 30 x 8: only the grid is written",
         40,
         12,
         30,
         8,
         {{29, 7, cell(17, 5)}, {17, 7, cell(17, 5)}, {0, 7, cell(0, 5)}}},
        {"no columns", 0, 6, 0, 0, {}},
        {"no rows", 18, 0, 0, 0, {}},
        {"negative", -3, 6, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Written w = FillMarked(c.columns, c.rows);
        // writes counts calls and cells counts distinct keys, so equal totals mean no cell was
        // written twice.
        EXPECT_EQ(w.writes, c.written_columns * c.written_rows) << "each cell once";
        ASSERT_EQ(w.cells.size(), static_cast<size_t>(c.written_columns * c.written_rows));
        if (!w.cells.empty()) {
            // The largest key must be the far corner of the clamped grid, so nothing is written
            // beyond it; for 40 x 12 that corner is (29, 7).
            EXPECT_EQ(w.cells.rbegin()->first, std::make_pair(c.written_columns - 1, c.written_rows - 1));
        }
        for (const Probe& p : c.probes) {
            SCOPED_TRACE(testing::Message() << "cell " << p.x << "," << p.y);
            ASSERT_TRUE(w.cells.count({p.x, p.y}));
            EXPECT_EQ(w.cells.at({p.x, p.y}), p.colour);
        }
    }
}

TEST(ScreenGrid, FillDropsAlpha) {
    ScreenGrid::Thumb thumb;
    // An alpha of 0x80 is neither zero nor opaque, so the expected values show the top byte
    // cleared rather than passed through.
    thumb.fill(0x80123456);
    std::vector<uint32_t> seen;
    ScreenGrid::Fill(thumb, 2, 1, [&](int, int, uint32_t colour) { seen.push_back(colour); });
    EXPECT_EQ(seen, (std::vector<uint32_t>{0x00123456, 0x00123456}));
}

// A picture in memory: 4 bytes a pixel, rows `pad` bytes longer than their pixels.
struct Picture {
    int width = 0, height = 0, pad = 0;
    std::vector<uint8_t> bytes;
    // Bytes start as 0xEE, so the padding and any byte Set leaves alone hold a value that must not
    // reach a reduction's result.
    Picture(int w, int h, int p = 0) : width(w), height(h), pad(p), bytes(static_cast<size_t>(w * 4 + p) * h, 0xEE) {}
    int Stride() const { return width * 4 + pad; }
    // Rows lie Stride bytes apart, so the pad bytes at the end of each row are skipped.
    uint8_t* At(int x, int y) { return &bytes[static_cast<size_t>(y) * Stride() + 4 * x]; }
    // Red, green and blue into the bytes `image` names; the fourth byte left as garbage.
    void Set(int x, int y, int r, int g, int b, const ScreenImage& image) {
        At(x, y)[image.red_byte] = static_cast<uint8_t>(r);
        At(x, y)[image.green_byte] = static_cast<uint8_t>(g);
        At(x, y)[image.blue_byte] = static_cast<uint8_t>(b);
    }
    // Keeps only the byte positions of the given image; pixels, size and stride come from this
    // picture.
    ScreenImage View(ScreenImage image = {}) const {
        image.pixels = bytes.data();
        image.width = width;
        image.height = height;
        image.stride = Stride();
        return image;
    }
};

// Packs the thumb's layout: red in the low byte, then green and blue, with an alpha of 0xFF.
uint32_t Opaque(int r, int g, int b) {
    return 0xFF000000 | static_cast<uint32_t>(b) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(r);
}

TEST(ScreenGrid, OneColourStaysThatColourAtAnySizeAndByteOrder) {
    struct Layout {
        int red, green, blue;
    };
    struct Case {
        int width, height, pad;
        Layout layout;
    };
    const Case cases[] = {
        {1920, 1080, 0, {2, 1, 0}},  // X's usual: 0x00RRGGBB little-endian
        {1366, 768, 8, {2, 1, 0}},  {640, 480, 0, {0, 1, 2}},
        {3840, 2160, 0, {3, 2, 1}}, {100, 50, 4, {1, 2, 3}},  // smaller than 480 x 270: pixels repeat
        {1, 1, 0, {2, 1, 0}},       {7, 1000, 0, {2, 1, 0}},
    };
    ScreenGrid grid;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " red in byte " << c.layout.red);
        const ScreenImage layout{nullptr, 0, 0, 0, c.layout.red, c.layout.green, c.layout.blue};
        Picture picture(c.width, c.height, c.pad);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) picture.Set(x, y, 0xC8, 0x64, 0x0A, layout);
        const auto& thumb = grid.Reduce(picture.View(layout));
        // A uniform picture averages to itself at any box size. So every thumb pixel must be
        // exactly this colour, with alpha 0xFF and the 0xEE fourth byte ignored.
        for (uint32_t pixel : thumb) ASSERT_EQ(pixel, Opaque(0xC8, 0x64, 0x0A));
    }
}

TEST(ScreenGrid, QuadrantsLandOnTheirHalvesOfThePicture) {
    // Halves of these sizes fall on the 9 | 9 columns and 3 | 3 rows of the 18 x 6 picture.
    const std::pair<int, int> sizes[] = {{1920, 1080}, {1366, 768}, {640, 480}, {1280, 1024}, {2560, 1440}};
    const uint32_t top_left = Opaque(255, 0, 0), top_right = Opaque(0, 255, 0), bottom_left = Opaque(0, 0, 255),
                   bottom_right = Opaque(255, 255, 255);
    ScreenGrid grid;
    for (auto [width, height] : sizes) {
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        Picture picture(width, height);
        // Set and View both use the default byte positions, so the channels are read back from
        // where they were written.
        const ScreenImage layout;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const uint32_t c = y < height / 2 ? (x < width / 2 ? top_left : top_right)
                                                  : (x < width / 2 ? bottom_left : bottom_right);
                // Unpacks the Opaque value back into red, green and blue.
                picture.Set(x, y, c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, layout);
            }
        }
        const auto& thumb = grid.Reduce(picture.View());
        for (int y = 0; y < ScreenGrid::kThumbHeight; ++y) {
            for (int x = 0; x < ScreenGrid::kThumbWidth; ++x) {
                const uint32_t expected = y < 3 ? (x < 9 ? top_left : top_right) : (x < 9 ? bottom_left : bottom_right);
                ASSERT_EQ(ScreenGrid::At(thumb, x, y), expected) << "pixel " << x << "," << y;
            }
        }
    }
}

// The two box averages written the plain way, one channel and one pixel at a time.
ScreenGrid::Thumb PlainReduce(const ScreenImage& image) {
    // Gives the input range [begin, end) that output i of n covers over size inputs. int64 keeps i
    // * size from overflowing, and the max gives each output at least one input when size is below
    // n. For size 10 and n 4 the ranges are [0,2), [2,5), [5,7), [7,10). For size 3 and n 5 they
    // are [0,1), [0,1), [1,2), [1,2), [2,3), so inputs repeat.
    auto cover = [](int i, int size, int n) {
        const int begin = static_cast<int>(int64_t{i} * size / n);
        return std::make_pair(begin, std::max(static_cast<int>(int64_t{i + 1} * size / n), begin + 1));
    };
    // The first stage's result: one rounded red, green and blue for each mid pixel.
    std::vector<std::array<int, 3>> mid(ScreenGrid::kMidWidth * ScreenGrid::kMidHeight);
    const int bytes[3] = {image.red_byte, image.green_byte, image.blue_byte};
    for (int my = 0; my < ScreenGrid::kMidHeight; ++my) {
        for (int mx = 0; mx < ScreenGrid::kMidWidth; ++mx) {
            const auto [y0, y1] = cover(my, image.height, ScreenGrid::kMidHeight);
            const auto [x0, x1] = cover(mx, image.width, ScreenGrid::kMidWidth);
            for (int ch = 0; ch < 3; ++ch) {
                int sum = 0;
                for (int y = y0; y < y1; ++y)
                    for (int x = x0; x < x1; ++x) sum += image.pixels[y * image.stride + 4 * x + bytes[ch]];
                const int n = (y1 - y0) * (x1 - x0);
                // Rounds half up: a sum of 5 over 2 pixels gives (5 + 1) / 2 = 3.
                mid[my * ScreenGrid::kMidWidth + mx][ch] = (sum + n / 2) / n;
            }
        }
    }
    ScreenGrid::Thumb thumb{};
    for (int ty = 0; ty < ScreenGrid::kThumbHeight; ++ty) {
        for (int tx = 0; tx < ScreenGrid::kThumbWidth; ++tx) {
            // The second stage averages the already rounded mid values, so rounding happens twice,
            // and Reduce must match that.
            const auto [y0, y1] = cover(ty, ScreenGrid::kMidHeight, ScreenGrid::kThumbHeight);
            const auto [x0, x1] = cover(tx, ScreenGrid::kMidWidth, ScreenGrid::kThumbWidth);
            int rgb[3] = {};
            for (int ch = 0; ch < 3; ++ch) {
                int sum = 0;
                for (int y = y0; y < y1; ++y)
                    for (int x = x0; x < x1; ++x) sum += mid[y * ScreenGrid::kMidWidth + x][ch];
                const int n = (y1 - y0) * (x1 - x0);
                rgb[ch] = (sum + n / 2) / n;
            }
            thumb[ty * ScreenGrid::kThumbWidth + tx] = Opaque(rgb[0], rgb[1], rgb[2]);
        }
    }
    return thumb;
}

TEST(ScreenGrid, ReductionIsTheBoxAverageOfWhatEachPixelCovers) {
    struct Case {
        int width, height, pad;
    };
    // Sizes that split evenly and not, smaller than 480 x 270, and 4K, whose 8 x 8 boxes reach
    // the highest lane sums.
    const Case cases[] = {{1920, 1080, 0}, {1366, 768, 12}, {1600, 900, 0}, {333, 201, 4},
                          {3840, 2160, 0}, {479, 271, 0},   {17, 5, 0}};
    // A fixed seed makes the noise, and so any failing pixel, the same on every run.
    std::mt19937 random(7);
    ScreenGrid grid;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        Picture picture(c.width, c.height, c.pad);
        // Noise, with bright patches that make the sums large.
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                // All four bytes get noise, including the one no channel names, which neither
                // reduction may read.
                for (int b = 0; b < 4; ++b) picture.At(x, y)[b] = static_cast<uint8_t>(random());
                // Patches 50 pixels wide and 30 high, in a diagonal pattern, set every byte to
                // 0xFF.
                if ((x / 50 + y / 30) % 3 == 0) std::memset(picture.At(x, y), 0xFF, 4);
            }
        }
        const ScreenImage image = picture.View();
        const ScreenGrid::Thumb expected = PlainReduce(image);
        const ScreenGrid::Thumb& thumb = grid.Reduce(image);
        // Exact equality: Reduce must box and round exactly as the plain version does, not merely
        // come close.
        for (size_t i = 0; i < thumb.size(); ++i) ASSERT_EQ(thumb[i], expected[i]) << "pixel " << i;
    }
}

TEST(ScreenGrid, WhiteStaysWhiteInTheLargestBoxes) {
    // 16 x 16 boxes fill a 16-bit lane to 256 * 255; 20 x 14 ones would overflow it and are
    // summed channel by channel instead.
    const std::pair<int, int> sizes[] = {{7680, 4320}, {9600, 3780}};
    ScreenGrid grid;
    for (auto [width, height] : sizes) {
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        // Every byte is 0xFF, alpha included, so whichever three the default positions pick are
        // full.
        std::vector<uint8_t> white(static_cast<size_t>(width) * height * 4, 0xFF);
        // Every thumb pixel must come out full white with alpha 0xFF, so no channel may be lost or
        // wrap in the sums.
        for (uint32_t pixel : grid.Reduce(ScreenImage{white.data(), width, height, width * 4}))
            ASSERT_EQ(pixel, 0xFFFFFFFF);
    }
}

TEST(ScreenGrid, EmptyPictureIsBlack) {
    ScreenGrid grid;
    // The second picture has a real pixel pointer but zero width, so emptiness is judged by size,
    // not by a null pointer.
    for (const ScreenImage& image : {ScreenImage{}, ScreenImage{reinterpret_cast<const uint8_t*>("abcd"), 0, 1, 4}}) {
        for (uint32_t pixel : grid.Reduce(image)) EXPECT_EQ(pixel, ScreenGrid::kOpaqueBlack);
    }
}

}  // namespace
}  // namespace kv

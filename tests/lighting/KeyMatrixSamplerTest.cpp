/*
 * Tests how KeyMatrixSampler maps a keyboard's key rows and columns onto places in a
 * VisualizerImage and reads the colour found there. The row and column maps are compared with
 * committed tables. A picture whose pixels encode their own coordinates shows exactly which pixel
 * each key reads. Further cases cover keys outside the matrix, matrices with no rows or columns,
 * and matrices larger than the picture.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "lighting/KeyMatrixSampler.h"
#include "tests/lighting/ExpectedTables.h"

namespace kv {
namespace {

// Converts a table row of doubles to ints so it compares directly with the sampler's maps.
std::vector<int> Ints(const std::vector<double>& values) { return std::vector<int>(values.begin(), values.end()); }

TEST(KeyMatrixSampler, MapsMatchTheIndependentTable) {
    const auto& tables = test::ExpectedTables::Committed();
    for (auto row : tables.Rows("rowmap")) {
        const int rows = static_cast<int>(row[0]);
        // The first entry is the matrix size; what remains is the expected map.
        row.erase(row.begin());
        EXPECT_EQ(KeyMatrixSampler(rows, 1).RowMap(), Ints(row)) << rows << " rows";
    }
    for (auto row : tables.Rows("colmap")) {
        const int columns = static_cast<int>(row[0]);
        row.erase(row.begin());
        EXPECT_EQ(KeyMatrixSampler(1, columns).ColMap(), Ints(row)) << columns << " columns";
    }
    // Six rows land ten apart, starting at 7.
    EXPECT_EQ(KeyMatrixSampler(6, 1).RowMap(), (std::vector<int>{7, 17, 27, 37, 47, 57}));
}

// Each pixel holds its own position, so a sampled colour says where it was read.
TEST(KeyMatrixSampler, ColourIsThePixelAtTheMappedPlace) {
    auto image = std::make_unique<VisualizerImage>();
    for (int r = 0; r < VisualizerImage::kRows; ++r) {
        for (int x = 0; x < VisualizerImage::kColumns; ++x)
            image->pixels[r * 256 + x] = static_cast<uint32_t>(r << 8 | x);
    }
    const KeyMatrixSampler sampler(6, 21);
    ASSERT_FALSE(sampler.Empty());
    for (int i = 0; i < 6; ++i) {
        for (int j = 0; j < 21; ++j) {
            // Expected pixel: row 7 + 10*i in the second byte and column 12*j in the low byte, so
            // key (2, 3) reads row 27, column 36, giving 0x1B24.
            EXPECT_EQ(sampler.Colour(*image, i, j), static_cast<uint32_t>((7 + 10 * i) << 8 | 12 * j)) << i << "," << j;
        }
    }
    struct Outside {
        int row, column;
    };
    for (const Outside& o : {Outside{6, 0}, Outside{0, 21}, Outside{-1, 0}, Outside{0, -1}}) {
        // Keys past either edge of the 6 x 21 matrix, including negative ones, read 0 rather than
        // some pixel.
        EXPECT_EQ(sampler.Colour(*image, o.row, o.column), 0u) << o.row << "," << o.column;
    }
}

TEST(KeyMatrixSampler, NoRowsOrNoColumnsSampleNothing) {
    auto image = std::make_unique<VisualizerImage>();
    image->pixels.fill(0xFFFFFF);
    struct Size {
        int rows, columns;
    };
    // A zero or negative dimension makes the sampler empty, and it then reads 0 even though every
    // pixel is white.
    for (const Size& s : {Size{0, 21}, Size{6, 0}, Size{0, 0}, Size{-2, 5}}) {
        const KeyMatrixSampler sampler(s.rows, s.columns);
        EXPECT_TRUE(sampler.Empty()) << s.rows << "x" << s.columns;
        EXPECT_EQ(sampler.Colour(*image, 0, 0), 0u) << s.rows << "x" << s.columns;
    }
}

// Sizes beyond today's keyboards still read inside the picture.
TEST(KeyMatrixSampler, LargeMatricesStayInsideThePicture) {
    for (int rows : {8, 9, 31, 62, 63, 200}) {
        const KeyMatrixSampler sampler(rows, 1);
        // Every mapped row must fall below 64 and every mapped column below 256, whatever the
        // matrix size.
        for (int v : sampler.RowMap()) ASSERT_TRUE(v >= 0 && v < 64) << rows << " rows: " << v;
    }
    for (int columns : {32, 33, 128, 255, 256, 1000}) {
        const KeyMatrixSampler sampler(1, columns);
        for (int v : sampler.ColMap()) ASSERT_TRUE(v >= 0 && v < 256) << columns << " columns: " << v;
    }
}

}  // namespace
}  // namespace kv

/*
 * Checks Hsv::Colour against a committed table of expected colours. It also sweeps every whole hue
 * at full saturation to check that the top byte stays zero and that no channel exceeds the
 * requested value.
 */
#include <gtest/gtest.h>

#include "lighting/Hsv.h"
#include "tests/lighting/ExpectedTables.h"

namespace kv {
namespace {

// Hues across all six sectors and on their edges, at full and partial saturation and value.
TEST(Hsv, MatchesTheIndependentTable) {
    // Each table row holds hue, saturation, value and the expected packed colour, all stored as
    // numbers that are cast back to integers.
    const auto rows = test::ExpectedTables::Committed().Rows("hsv");
    for (const auto& row : rows) {
        const int hue = static_cast<int>(row[0]), saturation = static_cast<int>(row[1]);
        const int value = static_cast<int>(row[2]);
        SCOPED_TRACE(testing::Message() << "hue " << hue << " saturation " << saturation << " value " << value);
        EXPECT_EQ(Hsv::Colour(hue, saturation, value), static_cast<uint32_t>(row[3]));
    }
}

TEST(Hsv, ChannelsStayInRangeForEveryHue) {
    for (int hue = 0; hue < 360; ++hue) {
        for (int value : {0, 1, 128, 255}) {
            const uint32_t c = Hsv::Colour(hue, 255, value);
            EXPECT_EQ(c >> 24, 0u) << hue;
            // Each of the three low bytes is checked on its own, so at value 0 every channel must
            // be zero and at 128 none may pass 0x80.
            for (int shift : {0, 8, 16}) EXPECT_LE(static_cast<int>(c >> shift & 0xFF), value) << hue;
        }
    }
}

}  // namespace
}  // namespace kv

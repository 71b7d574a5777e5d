#include <gtest/gtest.h>

#include <set>

#include "lighting/ColourTable.h"
#include "tests/lighting/ExpectedTables.h"

namespace kv {
namespace {

// Every mode at brightness 100, 37 and 0 (the turning ones at several angles), a handful of
// entries each: row 0's ends and middle, rows 1, 21, 42 and 63 where gradient indices turn.
TEST(ColourTable, EntriesMatchTheIndependentTable) {
    const auto rows = test::ExpectedTables::Committed().Rows("table");
    ColourTable table;
    std::set<std::pair<int, int>> modesAndBrightness;
    int built[3] = {-1000, -1, -1};
    for (const auto& row : rows) {
        const int mode = static_cast<int>(row[0]), brightness = static_cast<int>(row[1]);
        const float angle = static_cast<float>(row[2]);
        if (built[0] != mode || built[1] != brightness || built[2] != static_cast<int>(angle)) {
            table.Build(mode, brightness, angle);
            built[0] = mode, built[1] = brightness, built[2] = static_cast<int>(angle);
        }
        modesAndBrightness.emplace(mode, brightness);
        const int r = static_cast<int>(row[3]), x = static_cast<int>(row[4]);
        SCOPED_TRACE(testing::Message() << "mode " << mode << " brightness " << brightness << " angle " << angle
                                        << " row " << r << " column " << x);
        EXPECT_EQ(table.At(r, x), static_cast<uint32_t>(row[5]));
    }
    for (int mode : {0, 1, 2, 3, 4, 5, 7, 9, 13, 14, 15, 17, 19}) {
        for (int brightness : {100, 37}) EXPECT_TRUE(modesAndBrightness.count({mode, brightness})) << mode;
    }
}

TEST(ColourTable, StrengthIsTheExactIntegerPart) {
    struct Case {
        int brightness, strength;
    };
    // 100 * 2.55 is 255 exactly; in double it would be 254.99999999999997.
    const Case cases[] = {{100, 255}, {37, 94}, {20, 51}, {60, 153}, {1, 2}, {0, 0}, {-5, 0}, {150, 255}};
    for (const Case& c : cases) EXPECT_EQ(ColourTable::Strength(c.brightness), c.strength) << c.brightness;
}

// The table is reused every frame: a mode without a pattern after a coloured one leaves
// nothing of the old colours behind.
TEST(ColourTable, UnknownModeAfterAColouredOneIsBlackEverywhere) {
    ColourTable table;
    for (int mode : {17, 99, 13, 6, 15, -1}) table.Build(mode, 100, 40.0f);
    for (int r = 0; r < ColourTable::kRows; ++r) {
        for (int x = 0; x < ColourTable::kColumns; ++x) ASSERT_EQ(table.At(r, x), 0u) << r << "," << x;
    }
}

}  // namespace
}  // namespace kv

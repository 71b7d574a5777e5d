/*
 * Checks AreaColours, which keeps a choice from 0 to 6 for each of six areas in one nibble of a
 * LightData field, and which maps radio-button ids to an area and a choice in both directions.
 * Areas 1, 2 and 4 take the low nibble of speed, direction and colorindex; areas 6, 3 and 5 take
 * the high nibble.
 */
#include <gtest/gtest.h>

#include "lighting/AreaColours.h"

namespace kv {
namespace {

TEST(AreaColours, EachAreaOwnsOneNibbleOfItsField) {
    struct Case {
        int area;
        int choice;
        int speed, direction, colorindex;  // fields after the store, from 0x5A in each
    };
    // For example, area 1 with choice 3 replaces the low nibble of speed 0x5A, giving 0x53, while
    // area 6 replaces the high nibble, giving 0x3A; the other two fields keep 0x5A.
    const Case cases[] = {
        {1, 3, 0x53, 0x5A, 0x5A}, {6, 3, 0x3A, 0x5A, 0x5A}, {2, 1, 0x5A, 0x51, 0x5A},
        {3, 6, 0x5A, 0x6A, 0x5A}, {4, 0, 0x5A, 0x5A, 0x50}, {5, 2, 0x5A, 0x5A, 0x2A},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.area);
        LightData row;
        row.speed = row.direction = row.colorindex = 0x5A;
        ASSERT_TRUE(AreaColours::Set(row, c.area, c.choice));
        EXPECT_EQ(row.speed, c.speed);
        EXPECT_EQ(row.direction, c.direction);
        EXPECT_EQ(row.colorindex, c.colorindex);
        EXPECT_EQ(AreaColours::Get(row, c.area), c.choice);
    }
}

TEST(AreaColours, OutOfRangeAreasAndChoicesStoreNothing) {
    LightData row;
    row.speed = row.direction = row.colorindex = 0x5A;
    const LightData before = row;
    // Areas outside 1 to 6 and choices outside 0 to 6 are refused, choice 15 included even though
    // a nibble could hold it, and the row is left untouched.
    for (auto [area, choice] : {std::pair{0, 1}, {7, 1}, {1, 7}, {1, -1}, {6, 15}}) {
        EXPECT_FALSE(AreaColours::Set(row, area, choice)) << area << " " << choice;
    }
    EXPECT_EQ(row.speed, before.speed);
    EXPECT_EQ(row.direction, before.direction);
    EXPECT_EQ(row.colorindex, before.colorindex);
    // Get on an area outside the range reads 0 instead of any nibble.
    EXPECT_EQ(AreaColours::Get(row, 0), 0);
    EXPECT_EQ(AreaColours::Get(row, 7), 0);
}

TEST(AreaColours, ButtonsMapToAreaAndChoiceBothWays) {
    // Each area's seven buttons start 8 ids after the previous area's first, so area 1 uses 158 to
    // 164 and area 2 uses 166 to 172.
    const int firsts[] = {158, 166, 174, 182, 190, 198};
    for (int area = 1; area <= 6; ++area) {
        const int first = firsts[area - 1];
        EXPECT_EQ(AreaColours::FirstButton(area), first);
        EXPECT_EQ(AreaColours::FromButton(first - 1), std::nullopt) << "label " << first - 1;
        for (int choice = 0; choice < 7; ++choice) {
            EXPECT_EQ(AreaColours::CheckedButton(area, choice), first + choice);
            EXPECT_EQ(AreaColours::FromButton(first + choice), (AreaButton{area, choice}));
        }
        // A stored value past the last button (a nibble holds up to 15) checks the last.
        EXPECT_EQ(AreaColours::CheckedButton(area, 15), first + 6);
    }
    // 156 lies before the first area's label, and 205 is one past area 6's last button (198 + 6 =
    // 204), so neither id maps to anything.
    EXPECT_EQ(AreaColours::FromButton(156), std::nullopt);
    EXPECT_EQ(AreaColours::FromButton(205), std::nullopt);
    // An area that has no buttons checks id 0.
    EXPECT_EQ(AreaColours::CheckedButton(7, 0), 0);
}

}  // namespace
}  // namespace kv

/*
 * Tests ModeList, which builds default lighting rows from a keyboard model's mode layout and turns
 * stored rows into the list of selectable modes. Each item carries the number parsed from the
 * row's name and the row's mode. Which rows are listed depends on the connection mode and the
 * device type. Selected finds the list index of the active mode's item.
 */
#include <gtest/gtest.h>

#include "lighting/ModeList.h"

namespace kv {
namespace {

// Builds a profile-1 row with only the fields the list reads: name, mode and the config_func bits.
LightData Row(const char* name, int mode, int bits) {
    LightData row;
    row.profile = 1;
    row.name = name;
    row.mode = mode;
    row.config_func = bits;
    return row;
}

TEST(ModeList, DefaultRowsFollowTheLayoutInFileOrder) {
    KeyboardModel model;
    model.default_brightness = 4;
    model.default_speed = 3;
    // Each layout entry gives a name number, a mode and config bits, so {401, 1, 0x47} becomes a
    // row named "401" with mode 1 and bits 0x47.
    model.light_modes = {{401, 1, 0x47}, {411, 11, 0x200}};
    const std::vector<LightData> rows = ModeList::DefaultRows(model);
    ASSERT_EQ(rows.size(), 2u);
    for (const LightData& row : rows) {
        EXPECT_EQ(row.profile, 1);
        EXPECT_EQ(row.brightness, 4);
        EXPECT_EQ(row.speed, 3);
        EXPECT_EQ(row.direction, 0);
        // New rows start multicolour, with red 0xFF as their stored colour.
        EXPECT_EQ(row.colorful, 1);
        EXPECT_EQ(row.colorindex, 0);
        EXPECT_EQ(row.color_value, 0xFF);
        EXPECT_EQ(row.reserved, 0);
        EXPECT_EQ(row.status, 0);
    }
    EXPECT_EQ(rows[0].name, "401");
    EXPECT_EQ(rows[0].mode, 1);
    EXPECT_EQ(rows[0].config_func, 0x47);
    EXPECT_EQ(rows[1].name, "411");
    EXPECT_EQ(rows[1].config_func, 0x200);
}

TEST(ModeList, PureMusicModeIsLeftOutOnAWirelessLink) {
    const std::vector<LightData> rows = {Row("401", 1, 0x47), Row("411", 11, 0x200), Row("413", 13, 0x201),
                                         Row("412", 12, 0x400)};
    struct Case {
        int connection_mode;
        int device_type;
        std::vector<ModeListItem> items;
    };
    // Connection modes 1 and 2 drop only the row whose bits are exactly 0x200, while 0 and -1 keep
    // it. Device type 201 also drops the 0x400 row.
    const Case cases[] = {
        {0, 100, {{401, 1}, {411, 11}, {413, 13}, {412, 12}}},
        {-1, 100, {{401, 1}, {411, 11}, {413, 13}, {412, 12}}},  // not connected
        {1, 100, {{401, 1}, {413, 13}, {412, 12}}},              // only exactly 0x200 goes
        {2, 100, {{401, 1}, {413, 13}, {412, 12}}},
        // A screen row stored before the layout dropped it is not offered to that family.
        {0, 201, {{401, 1}, {411, 11}, {413, 13}}},
        {2, 201, {{401, 1}, {413, 13}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "connection " << c.connection_mode << " type " << c.device_type);
        EXPECT_EQ(ModeList::Items(rows, c.connection_mode, c.device_type), c.items);
    }
}

TEST(ModeList, ItemTextIsTheNumberInTheName) {
    // A leading space is skipped and trailing text ignored, so " 7x" gives 7, and an empty name
    // gives 0.
    const std::vector<LightData> rows = {Row("402", 2, 3), Row(" 7x", 3, 3), Row("", 4, 3)};
    EXPECT_EQ(ModeList::Items(rows, 0, 100), (std::vector<ModeListItem>{{402, 2}, {7, 3}, {0, 4}}));
}

TEST(ModeList, ActiveModeSelectsItsItem) {
    const std::vector<ModeListItem> items = {{401, 1}, {405, 5}, {411, 11}};
    // Selected returns a position in the list, not a mode: mode 5 is the second item, index 1.
    EXPECT_EQ(ModeList::Selected(items, 5), 1u);
    EXPECT_EQ(ModeList::Selected(items, 1), 0u);
    EXPECT_EQ(ModeList::Selected(items, 0), std::nullopt) << "no active mode";
    EXPECT_EQ(ModeList::Selected(items, 12), std::nullopt) << "active mode not listed";
}

}  // namespace
}  // namespace kv

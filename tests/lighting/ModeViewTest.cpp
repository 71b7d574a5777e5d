/*
 * Tests ModeView::Of, which turns one stored lighting row and a device type into what the mode
 * page shows. That covers the visible control ids, the checked button ids, the slider values, the
 * editor and preview colours, the picture mode, and whether painting, music or screen streaming is
 * active. Each case varies the config_func bits, and a few stored fields, on one fixed row to show
 * which controls each bit brings and how stored values pick buttons.
 */
#include <gtest/gtest.h>

#include "lighting/ModeView.h"

namespace kv {
namespace {

using lightctl::PictureMode;

// Fixed row: brightness 3, speed 2, single colour green 0x00FF00, so each case changes only the
// bits and fields it looks at.
LightData Row(int bits) {
    LightData row;
    row.profile = 1;
    row.mode = 1;
    row.config_func = bits;
    row.brightness = 3;
    row.speed = 2;
    row.colorful = 0;
    row.color_value = 0x00FF00;
    return row;
}

TEST(ModeView, BrightnessAndSpeedOnlyShowsTheTwoSliders) {
    const ModeView v = ModeView::Of(Row(0x0003), 100);
    // Bits 0x0003 show exactly controls 74 to 77 and check no button.
    EXPECT_EQ(v.shown, (std::set<int>{74, 75, 76, 77}));
    EXPECT_TRUE(v.checked.empty());
    EXPECT_EQ(v.brightness, 3);
    EXPECT_EQ(v.speed, 2);
    EXPECT_EQ(v.preview.speed, 2);
    EXPECT_EQ(v.picture, PictureMode::Preview);
    EXPECT_FALSE(v.painting);
    EXPECT_FALSE(v.music_active);
    EXPECT_FALSE(v.screen_active);
}

TEST(ModeView, SlidersOfAbsentBitsReadZero) {
    const ModeView v = ModeView::Of(Row(0x0020), 100);
    // Bit 0x0020 alone carries neither slider, so both read 0 though the row stores 3 and 2.
    EXPECT_EQ(v.brightness, 0);
    EXPECT_EQ(v.speed, 0);
}

TEST(ModeView, PictureAndLiveFlagsFollowTheModeAndFamily) {
    struct Case {
        int bits;
        int device_type;
        PictureMode picture;
        bool painting, music, screen;
    };
    const Case cases[] = {
        {0x0047, 100, PictureMode::Preview, false, false, false},
        {0x0101, 100, PictureMode::Painting, true, false, false},
        {0x0101, 201, PictureMode::Painting, true, false, false},
        {0x0200, 100, PictureMode::Live, false, true, false},
        // The current family's keyboard plays the music itself: nothing to stream.
        {0x0200, 201, PictureMode::Live, false, false, false},
        {0x0400, 100, PictureMode::Live, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bits " << c.bits << " type " << c.device_type);
        const ModeView v = ModeView::Of(Row(c.bits), c.device_type);
        EXPECT_EQ(v.picture, c.picture);
        EXPECT_EQ(v.painting, c.painting);
        EXPECT_EQ(v.music_active, c.music);
        EXPECT_EQ(v.screen_active, c.screen);
    }
}

TEST(ModeView, ColoursOfSingleColourModeAndPainting) {
    LightData row = Row(0x0031);
    row.colorful = 1;
    ModeView v = ModeView::Of(row, 100);
    // Button 113 follows colorful only with bit 0x0020 present, as the 0x0011 case below shows.
    EXPECT_TRUE(v.checked.count(113));
    EXPECT_EQ(v.editor_colour, 0xFF) << "multicolour shows red in the editor";
    EXPECT_EQ(v.single_colour, 0x00FF00);
    EXPECT_TRUE(v.preview.colorful);

    row.colorful = 0;
    v = ModeView::Of(row, 100);
    EXPECT_FALSE(v.checked.count(113));
    EXPECT_EQ(v.editor_colour, 0x00FF00);
    EXPECT_FALSE(v.preview.colorful);
    EXPECT_EQ(v.preview.colour, 0x00FF00);

    // The editor alone previews the edited colour as well.
    v = ModeView::Of(Row(0x0011), 100);
    EXPECT_FALSE(v.preview.colorful);
    EXPECT_EQ(v.preview.colour, 0x00FF00);
    EXPECT_FALSE(v.checked.count(113));

    // Painting switches the preview colour off so the painted keys show.
    v = ModeView::Of(Row(0x0101), 100);
    EXPECT_FALSE(v.preview.colorful);
    EXPECT_EQ(v.preview.colour, 0);
    EXPECT_EQ(v.editor_colour, 0x00FF00) << "the brush colour";
}

TEST(ModeView, StoredChoicesCheckTheirButtons) {
    LightData row = Row(0x0047);
    row.direction = 1;
    row.colorindex = 3;
    // Direction 1 checks 80 on type 100 but 79 on type 201, so the direction buttons depend on the
    // family; colour index 3 checks 87 on both.
    EXPECT_EQ(ModeView::Of(row, 100).checked, (std::set<int>{80, 87}));
    EXPECT_EQ(ModeView::Of(row, 201).checked, (std::set<int>{79, 87}));

    row = Row(0x1080 | 0x0008);
    row.direction = 2;
    row.colorindex = 7;
    // Bits 0x1080 | 0x0008 bring other button groups: direction 2 checks 81, and the stored values
    // check 100 and 109.
    EXPECT_EQ(ModeView::Of(row, 100).checked, (std::set<int>{81, 100, 109}));

    // A preset index past the row's buttons checks none rather than a foreign control.
    row = Row(0x0040);
    row.colorindex = 8;
    EXPECT_TRUE(ModeView::Of(row, 100).checked.empty());

    // Areas: speed 0x61 (areas 1, 6), direction 0x02 (2, 3), colorindex 0x3F (4, 5; 15 clamps).
    row = Row(0x0801);
    row.speed = 0x61;
    row.direction = 0x02;
    row.colorindex = 0x3F;
    // Area n's buttons start at 158 + 8*(n-1), and the area's nibble picks the offset. Area 4
    // reads the low nibble of 0x3F, 15, clamped to 6, giving 188; area 5 reads its high nibble 3,
    // giving 193.
    EXPECT_EQ(ModeView::Of(row, 100).checked, (std::set<int>{158 + 1, 166 + 2, 174 + 0, 182 + 6, 190 + 3, 198 + 6}));
}

TEST(ModeView, PresetModesPreviewTheirPresetColour) {
    LightData row = Row(0x0043);
    row.colorindex = 2;  // 0xFF00, green
    EXPECT_FALSE(ModeView::Of(row, 100).preview.colorful);
    EXPECT_EQ(ModeView::Of(row, 100).preview.colour, 0xFF00);
    row.colorindex = 0;  // "no colour": the mode's own colours
    EXPECT_TRUE(ModeView::Of(row, 100).preview.colorful);
    row = Row(0x0083);
    row.colorindex = 0;  // row 2's first button is black
    // Under bits 0x0080 the same index 0 picks a black preset, so the preview is the single colour
    // 0 rather than multicolour.
    EXPECT_FALSE(ModeView::Of(row, 100).preview.colorful);
    EXPECT_EQ(ModeView::Of(row, 100).preview.colour, 0);
}

}  // namespace
}  // namespace kv

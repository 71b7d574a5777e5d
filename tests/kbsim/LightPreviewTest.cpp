// The colours the --show window paints, from the firmware state.
#include <gtest/gtest.h>

#include "tools/kbsim/LightPreview.h"

namespace kv {
namespace {

using Bytes = std::vector<uint8_t>;

PreviewLayout ThreeKeys() {
    PreviewLayout l;
    l.width = 120;
    l.height = 40;
    for (int i = 0; i < 3; ++i) {
        PreviewKey k;
        k.code = 4 + i;
        k.light_index = i == 2 ? 200 : i * 5;  // the third lies beyond every table
        k.left = i * 40;
        k.width = k.height = 36;
        l.keys.push_back(k);
    }
    return l;
}

Bytes Report(Bytes head, size_t size) {
    head.resize(size, 0);
    return head;
}

TEST(LightPreview, ColoursComeFromTheTableThatApplies) {
    const auto layout = ThreeKeys();
    KeyboardFirmware current({201, 0, 1, 2, 0x100});
    // Before any command arrives, every key paints 0x303030, including the key whose light index
    // is past the tables.
    EXPECT_EQ(LightPreview::KeyColours(current, layout, false, 0), (std::vector<uint32_t>(3, 0x303030)));
    // Colour mode at full brightness (brightness byte 4): the stored 0x00BBGGRR colour.
    current.Receive(InterfaceRole::Command, ReportKind::SetFeature, Bytes{7, 0xF7, 0x03, 0, 0x56, 0x34, 4, 0x12});
    // The expected value is the report's three colour bytes 0x56, 0x34 and 0x12 in order, with
    // nothing scaled at brightness 4.
    EXPECT_EQ(LightPreview::KeyColours(current, layout, false, 0)[0], 0x563412u);

    // Live frame: 3 bytes per light position.
    Bytes chunk = Report({0, 0xF1, 60, 0, 0}, 65);
    // The leading 5 skips the chunk header, and position 5 starts at 5 * 3 = 15; key 1 has light
    // index 5.
    chunk[5 + 15] = 0xAA;  // position 5, red
    chunk[5 + 17] = 0x11;  // position 5, blue
    current.Receive(InterfaceRole::Live, ReportKind::Output, chunk);
    // A second chunk at offset 44 + 1 * 256 = 300, which the backend test calls the last chunk of
    // a frame, completes the frame.
    current.Receive(InterfaceRole::Live, ReportKind::Output, Report({0, 0xF1, 30, 44, 1}, 65));
    auto live = LightPreview::KeyColours(current, layout, true, 0);
    EXPECT_EQ(live[1], 0xAA0011u);
    // Light index 200 is past the frame, so that key keeps the default grey.
    EXPECT_EQ(live[2], 0x303030u);
    // With false, the stored colour shows again even though a live frame arrived.
    EXPECT_EQ(LightPreview::KeyColours(current, layout, false, 0)[1], 0x563412u) << "frames stopped";

    // Legacy per-key colours: 4 bytes per light position.
    KeyboardFirmware legacy({100, 0, 1, 2, 0x100});
    Bytes colour = Report({0, 0x8B, 60, 0, 0}, 65);
    // At 4 bytes per position, position 5 starts at payload byte 20.
    colour[5 + 20] = 0x10;
    colour[5 + 21] = 0x20;
    colour[5 + 22] = 0x30;
    legacy.Receive(InterfaceRole::Command, ReportKind::Output, colour);
    EXPECT_EQ(LightPreview::KeyColours(legacy, layout, false, 0)[1], 0x102030u);
    EXPECT_NE(LightPreview::Describe(legacy, false).find("per-key"), std::string::npos);
}

TEST(LightPreview, LayoutFileGivesKeysAndRects) {
    auto layout = LoadPreviewLayout(std::string(KEYVANE_SOURCE_DIR) + "/data/layouts/kv201.xml");
    ASSERT_GT(layout.keys.size(), 100u);
    EXPECT_GT(layout.width, 0);
    EXPECT_EQ(layout.keys[0].code, 0x29);
    EXPECT_EQ(layout.keys[0].width, 36);
    // A missing file yields a layout without keys rather than an error.
    EXPECT_TRUE(LoadPreviewLayout("/nonexistent.xml").keys.empty());
    // The grid layout makes exactly as many keys as the count it is asked for.
    EXPECT_EQ(GridPreviewLayout(110).keys.size(), 110u);
}

}  // namespace
}  // namespace kv

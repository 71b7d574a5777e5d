/*
 * Tests LightColour's packing of red, green and blue into an int with red in the low byte. It also
 * tests the parsing of typed channel text into a clamped value plus an optional corrected text,
 * and which colour the editor shows for a stored lighting row.
 */
#include <gtest/gtest.h>

#include "lighting/LightColour.h"

namespace kv {
namespace {

TEST(LightColour, RedIsTheLowByte) {
    EXPECT_EQ(LightColour::Pack(0x12, 0x34, 0x56), 0x563412);
    EXPECT_EQ(LightColour::Unpack(0x563412), (Rgb{0x12, 0x34, 0x56}));
    EXPECT_EQ(LightColour::Unpack(0xFF), (Rgb{255, 0, 0}));
    EXPECT_EQ(LightColour::Unpack(static_cast<int>(0xAB563412)), (Rgb{0x12, 0x34, 0x56})) << "top byte ignored";
    // 300 clamps to 0xFF and -4 to 0, so red and blue are full, green is empty, and nothing
    // carries into a neighbouring byte.
    EXPECT_EQ(LightColour::Pack(300, -4, 255), 0xFF00FF) << "channels clamped, not spilled into the next";
}

TEST(LightColour, ChannelEditIsClampedAndRewrittenWhenOutside) {
    struct Case {
        const char* text;
        int value;
        std::optional<std::string> rewrite;
    };
    const Case cases[] = {
        {"0", 0, std::nullopt},
        {"128", 128, std::nullopt},
        {"255", 255, std::nullopt},
        {"256", 255, "255"},
        {"300", 255, "255"},
        {"99999999999999999999", 255, "255"},
        {"-5", 0, "0"},
        {"-", 0, "0"},
        {"12x", 12, "12"},
        {"x", 0, "0"},
        {"", 0, std::nullopt},  // cleared to type a new number
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A rewrite is expected only when the typed text differs from the clamped number it
        // yields; an empty field is left alone and reads 0.
        EXPECT_EQ(LightColour::ParseChannel(c.text), (ChannelEdit{c.value, c.rewrite}));
    }
}

TEST(LightColour, EditorShowsRedWhileMulticolour) {
    LightData row;
    row.color_value = 0x00FF00;
    row.colorful = 1;
    EXPECT_EQ(LightColour::EditorColour(row), 0xFF);
    row.colorful = 0;
    EXPECT_EQ(LightColour::EditorColour(row), 0x00FF00);
}

}  // namespace
}  // namespace kv

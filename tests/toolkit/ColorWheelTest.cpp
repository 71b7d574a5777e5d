// The colour arithmetic behind the palette and the keyboard preview, as tables.
#include "toolkit/ColorWheel.h"
#include "toolkit/LightPreview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace kv {
namespace {

std::string Hex(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%06X", v);
    return text;
}

TEST(ColorWheel, BytesAreRedLowGreenMiddleBlueHigh) {
    EXPECT_EQ(ColorWheel::Rgb(0xFF, 0, 0), 0x0000FFu);
    EXPECT_EQ(ColorWheel::Rgb(0, 0xFF, 0), 0x00FF00u);
    EXPECT_EQ(ColorWheel::Rgb(0, 0, 0xFF), 0xFF0000u);
    EXPECT_EQ(ColorWheel::Rgb(0x12, 0x34, 0x56), 0x563412u);
    EXPECT_EQ(ColorWheel::Red(0x563412), 0x12);
    EXPECT_EQ(ColorWheel::Green(0x563412), 0x34);
    EXPECT_EQ(ColorWheel::Blue(0x563412), 0x56);
    EXPECT_EQ(ColorWheel::Blue(0xFF563412), 0x56) << "a stray alpha byte is no part of blue";
}

TEST(ColorWheel, ConvertsBetweenColourAndHueSaturationValue) {
    struct Case {
        std::uint32_t bgr;
        Hsv hsv;
    };
    const Case cases[] = {
        {0x0000FF, {0, 1, 1}},                       // red
        {0x00FFFF, {60, 1, 1}},                      // yellow
        {0x00FF00, {120, 1, 1}},                     // green
        {0xFFFF00, {180, 1, 1}},                     // cyan
        {0xFF0000, {240, 1, 1}},                     // blue
        {0xFF00FF, {300, 1, 1}},                     // magenta
        {0xFFFFFF, {0, 0, 1}},                       // white: no hue
        {0x000000, {0, 0, 0}},                       // black
        {0x808080, {0, 0, 128 / 255.0}},             // grey
        {0x000080, {0, 1, 128 / 255.0}},             // dark red
        {0x8080FF, {0, 127 / 255.0, 1}},             // pale red
        {0x0080FF, {60 * 128 / 255.0, 1, 1}},        // orange, between the sextants
        {0xFF0080, {(4 + 128 / 255.0) * 60, 1, 1}},  // violet: blue with some red
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.bgr));
        const Hsv hsv = ColorWheel::ToHsv(c.bgr);
        EXPECT_NEAR(hsv.h, c.hsv.h, 0.01);
        EXPECT_NEAR(hsv.s, c.hsv.s, 0.001);
        EXPECT_NEAR(hsv.v, c.hsv.v, 0.001);
        EXPECT_EQ(Hex(ColorWheel::FromHsv(c.hsv)), Hex(c.bgr));
    }
}

TEST(ColorWheel, EveryColourSurvivesTheRoundTrip) {
    // Steps of 15 over each byte, including both ends.
    for (int r = 0; r <= 255; r += 15) {
        for (int g = 0; g <= 255; g += 15) {
            for (int b = 0; b <= 255; b += 15) {
                const std::uint32_t bgr = ColorWheel::Rgb(r, g, b);
                ASSERT_EQ(Hex(ColorWheel::FromHsv(ColorWheel::ToHsv(bgr))), Hex(bgr));
            }
        }
    }
}

TEST(ColorWheel, OutOfRangeHueWrapsAndTheRestIsClamped) {
    EXPECT_EQ(ColorWheel::FromHsv({360, 1, 1}), 0x0000FFu);
    EXPECT_EQ(ColorWheel::FromHsv({-120, 1, 1}), 0xFF0000u);
    EXPECT_EQ(ColorWheel::FromHsv({480, 1, 1}), 0x00FF00u);
    EXPECT_EQ(ColorWheel::FromHsv({0, 2, 1}), 0x0000FFu);
    EXPECT_EQ(ColorWheel::FromHsv({0, -1, 1}), 0xFFFFFFu);
    EXPECT_EQ(ColorWheel::FromHsv({0, 1, 5}), 0x0000FFu);
    EXPECT_EQ(ColorWheel::FromHsv({0, 1, -1}), 0x000000u);
}

TEST(ColorWheel, PlacesHuesCounterClockwiseFromTheRightAndPicksThemBack) {
    const double kRadius = 100;
    struct Case {
        double x, y;  // offset from the centre, y down
        double hue, saturation;
        std::uint32_t colour;
    };
    const Case cases[] = {
        {100, 0, 0, 1, 0x0000FF},                         // right: red
        {50, -86.6025, 60, 1, 0x00FFFF},                  // up-right: yellow
        {-50, -86.6025, 120, 1, 0x00FF00},                // up-left: green
        {-100, 0, 180, 1, 0xFFFF00},                      // left: cyan
        {-50, 86.6025, 240, 1, 0xFF0000},                 // down-left: blue
        {50, 86.6025, 300, 1, 0xFF00FF},                  // down-right: magenta
        {0, 0, 0, 0, 0xFFFFFF},                           // centre: white
        {50, 0, 0, 0.5, ColorWheel::Rgb(255, 128, 128)},  // half way to red
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        const WheelPoint at = ColorWheel::PositionOf(c.hue, c.saturation, kRadius);
        EXPECT_NEAR(at.x, c.x, 0.01);
        EXPECT_NEAR(at.y, c.y, 0.01);
        const Hsv picked = ColorWheel::PickAt(c.x, c.y, kRadius);
        EXPECT_NEAR(std::fmod(picked.h + 0.005, 360.0), c.hue, 0.01);
        EXPECT_NEAR(picked.s, c.saturation, 0.001);
        EXPECT_EQ(picked.v, 1);
        EXPECT_EQ(Hex(ColorWheel::FromHsv(picked)), Hex(c.colour));
    }
}

TEST(ColorWheel, PointsPastTheRimGiveTheRimColourInTheirDirection) {
    const Hsv far = ColorWheel::PickAt(0, -500, 100);  // far above
    EXPECT_NEAR(far.h, 90, 0.001);
    EXPECT_EQ(far.s, 1);
    EXPECT_EQ(ColorWheel::PositionOf(0, 3, 100).x, 100) << "saturation over 1 stays on the rim";
    const Hsv none = ColorWheel::PickAt(10, 10, 0);
    EXPECT_EQ(none.s, 0) << "a wheel without size picks white";
}

TEST(LightPreview, OneColourLightsEveryKeyTheSameAtAnyTime) {
    for (double across : {0.0, 0.3, 1.0}) {
        for (double seconds : {0.0, 1.7, 100.0}) {
            EXPECT_EQ(LightPreview::KeyColour(across, seconds, 3, false, 0x00FF00), 0x00FF00u);
            EXPECT_EQ(LightPreview::KeyColour(across, seconds, 1, false, 0xAB123456), 0x123456u);
        }
    }
}

TEST(LightPreview, TheRainbowRunsAcrossTheKeysAtTheSpeedsPace) {
    struct Case {
        double across;
        double seconds;
        int speed;
        std::uint32_t colour;
    };
    const Case cases[] = {
        {0, 0, 1, 0x0000FF},              // left edge starts red
        {1 / 3.0, 0, 1, 0x00FF00},        // a third across: green
        {2 / 3.0, 0, 1, 0xFF0000},        // two thirds: blue
        {1, 0, 1, 0x0000FF},              // the right edge closes the circle
        {1 / 3.0, 8 / 3.0, 1, 0x0000FF},  // speed 1: a third of its 8 s moves red a third right
        {1 / 3.0, 4 / 3.0, 2, 0x0000FF},  // speed 2: twice as fast
        {1 / 3.0, 2 / 3.0, 3, 0x0000FF},  // speed 3
        {1 / 3.0, 1 / 3.0, 4, 0x0000FF},  // speed 4: one width a second
        {0.5, 8, 1, LightPreview::KeyColour(0.5, 0, 1, true, 0)},  // a whole cycle later: the same
        {0.5, 1, 4, LightPreview::KeyColour(0.5, 0, 4, true, 0)},
        {1 / 3.0, 1 / 3.0, 9, 0x0000FF},  // above 4 runs as 4
        {1 / 3.0, 8 / 3.0, 0, 0x0000FF},  // below 1 runs as 1
        {0, 0, 2, 0x0000FF},              // the colour given does not matter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "across " << c.across << " at " << c.seconds << " s, speed " << c.speed);
        EXPECT_EQ(Hex(LightPreview::KeyColour(c.across, c.seconds, c.speed, true, 0x123456)), Hex(c.colour));
    }
    EXPECT_EQ(LightPreview::CycleSeconds(1), 8);
    EXPECT_EQ(LightPreview::CycleSeconds(4), 1);
}

}  // namespace
}  // namespace kv

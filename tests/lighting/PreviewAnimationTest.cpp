#include <gtest/gtest.h>

#include <set>

#include "lighting/PreviewAnimation.h"

namespace kv {
namespace {

constexpr int64_t kCycle = PreviewAnimation::kCycleMsAtSpeed1;

TEST(PreviewAnimation, HueWheelHitsThePrimariesAndWraps) {
    EXPECT_EQ(PreviewAnimation::Hue(0.0), 0x0000FF);
    EXPECT_EQ(PreviewAnimation::Hue(1.0 / 3), 0x00FF00);
    EXPECT_EQ(PreviewAnimation::Hue(2.0 / 3), 0xFF0000);
    EXPECT_EQ(PreviewAnimation::Hue(1.0 / 6), 0x00FFFF);
    EXPECT_EQ(PreviewAnimation::Hue(1.0), 0x0000FF);
    EXPECT_EQ(PreviewAnimation::Hue(-1.0 / 3), 0xFF0000);
}

TEST(PreviewAnimation, SingleColourStandsStillEverywhere) {
    const PreviewSettings steady{false, 0x123456, 4};
    for (double x : {0.0, 0.3, 1.0})
        for (int64_t ms : {int64_t{0}, int64_t{777}, int64_t{1} << 40})
            EXPECT_EQ(PreviewAnimation::KeyColour(steady, x, ms), 0x123456) << x << " " << ms;
    // Painting turns the preview colour off: the keys are dark until painted.
    EXPECT_EQ(PreviewAnimation::KeyColour({false, 0, 1}, 0.5, 100), 0);
}

TEST(PreviewAnimation, RainbowSpreadsAcrossTheKeysAndMovesRight) {
    const PreviewSettings rainbow{true, 0xFF, 1};
    std::set<int> colours;
    for (int i = 0; i < 6; ++i) colours.insert(PreviewAnimation::KeyColour(rainbow, i / 6.0, 0));
    EXPECT_EQ(colours.size(), 6u) << "six keys across the picture show six colours at once";
    // After a quarter cycle the colour of x = 0 has reached x = 0.25.
    EXPECT_EQ(PreviewAnimation::KeyColour(rainbow, 0.25, kCycle / 4), PreviewAnimation::KeyColour(rainbow, 0.0, 0));
    EXPECT_NE(PreviewAnimation::KeyColour(rainbow, 0.0, kCycle / 4), PreviewAnimation::KeyColour(rainbow, 0.0, 0));
    // One whole cycle later everything is back.
    EXPECT_EQ(PreviewAnimation::KeyColour(rainbow, 0.4, kCycle * 1000 + 123),
              PreviewAnimation::KeyColour(rainbow, 0.4, 123));
}

TEST(PreviewAnimation, SpeedScalesTheMotion) {
    const int64_t t = kCycle / 8;
    for (int speed = 1; speed <= 4; ++speed) {
        SCOPED_TRACE(speed);
        // At speed s the bands travel s times as far in the same time.
        const double travelled = speed / 8.0;
        EXPECT_EQ(PreviewAnimation::KeyColour({true, 0, speed}, travelled, t),
                  PreviewAnimation::KeyColour({true, 0, speed}, 0.0, 0));
    }
    // Speeds outside 1..4 are held to the range rather than stopping or racing.
    EXPECT_EQ(PreviewAnimation::KeyColour({true, 0, 0}, 0.5, t), PreviewAnimation::KeyColour({true, 0, 1}, 0.5, t));
    EXPECT_EQ(PreviewAnimation::KeyColour({true, 0, 9}, 0.5, t), PreviewAnimation::KeyColour({true, 0, 4}, 0.5, t));
}

}  // namespace
}  // namespace kv

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

#include "lighting/Hsv.h"
#include "lighting/Visualizer.h"
#include "tests/lighting/ExpectedTables.h"

namespace kv {
namespace {

constexpr uint32_t kWhite = 0xFEFEFE;  // mode 1 at 100 %: 255 * 255 / 256 per channel
constexpr uint32_t kGreen = 0x00FE00;  // mode 5 at 100 %

MusicLayerData Layer(int foremode, int amplitude, int backmode, int brightness) {
    MusicLayerData layer;
    layer.foremode = foremode;
    layer.fore_amplitude = amplitude;
    layer.backmode = backmode;
    layer.backb_right = brightness;
    return layer;
}

// 1024 values, four equal ones per group, one cycle every 256 / bin groups: once fed, the
// 512-value window holds a tone at that bin of the transform (as visualizer_tables.py feeds).
std::vector<float> TonePacket(int bin, double level) {
    std::vector<float> values(1024);
    for (int j = 0; j < 1024; ++j) {
        values[j] = static_cast<float>(level * std::sin(2 * std::numbers::pi * bin * (j / 4) / 256));
    }
    return values;
}

class VisualizerTest : public testing::Test {
protected:
    void FeedAndFrame(const std::vector<float>& packet) {
        visualizer_.Feed(packet, static_cast<int>(packet.size()));
        visualizer_.Frame();
    }

    // Pixels that are not `background`, row by row.
    int Lit(uint32_t background) const {
        int lit = 0;
        for (uint32_t p : visualizer_.Image()->pixels) lit += p != background;
        return lit;
    }

    Visualizer visualizer_;
};

// Fed a tone before each of three frames, the columns follow the independently computed
// ones, and the picture shows them: bars of the foreground up to each column's height and
// the level bar of column 5 in row 0.
TEST_F(VisualizerTest, ToneMatchesTheIndependentSpectrumAndPicture) {
    const auto rows = test::ExpectedTables::Committed().Rows("tone");
    ASSERT_EQ(rows.size(), 9u);
    for (size_t first = 0; first < rows.size(); first += 3) {
        const int bin = static_cast<int>(rows[first][0]);
        SCOPED_TRACE(testing::Message() << "tone at bin " << bin);
        Visualizer visualizer;
        visualizer.Apply(Layer(1, 270, 5, 100));
        const auto packet = TonePacket(bin, rows[first][1]);
        for (size_t f = first; f < first + 3; ++f) {
            SCOPED_TRACE(testing::Message() << "frame " << rows[f][2]);
            visualizer.Feed(packet, static_cast<int>(packet.size()));
            visualizer.Frame();
            const std::vector<double> expected(rows[f].begin() + 3, rows[f].end());
            ASSERT_EQ(expected.size(), 256u);
            const auto& columns = visualizer.Columns();
            for (int x = 0; x < 256; ++x) ASSERT_NEAR(columns[x], expected[x], 1e-4) << "column " << x;

            const auto image = visualizer.Image();
            for (int r = 1; r < 64; ++r) {
                const double edge = (64.0 - r) / 64;
                for (int x = 0; x < 256; ++x) {
                    if (std::abs(expected[x] - edge) < 1e-4) continue;  // too close to call
                    ASSERT_EQ(image->At(r, x), expected[x] > edge ? kWhite : kGreen) << r << "," << x;
                }
            }
            const double level = expected[5] - 0.05;
            for (int x = 0; x < 256; ++x) {
                const double reach = x <= 127 ? (127.0 - x) / 128 : (x - 128.0) / 128;
                if (std::abs(level - reach) < 1e-4) continue;
                ASSERT_EQ(image->At(0, x), level > reach ? kWhite : kGreen) << "row 0, column " << x;
            }
            // The bin's own four columns are lit from the bottom; far columns are not.
            for (int x = 4 * bin; x < 4 * bin + 4; ++x) EXPECT_EQ(image->At(63, x), kWhite) << x;
            for (int x : {4 * bin - 40, 4 * bin + 44}) {
                if (x < 0 || x >= 256) continue;
                EXPECT_EQ(image->At(63, x), kGreen) << x;
            }
        }
    }
}

// Whatever the colours, silence draws the background only; at brightness 0 that is black.
TEST_F(VisualizerTest, SilenceShowsOnlyTheBackground) {
    EXPECT_EQ(Lit(0), 0) << "black before the first frame";
    struct Case {
        int backmode, brightness;
        uint32_t colour;
    };
    const Case cases[] = {
        {5, 100, kGreen},   {1, 37, 0x5D5D5D},  // 255 * 94 / 256 = 93
        {7, 100, 0xFE0000}, {1, 0, 0},         {13, 0, 0}, {0, 100, 0},
    };
    const std::vector<float> zeros(1024, 0.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "background mode " << c.backmode << " at " << c.brightness << " %");
        visualizer_.Apply(Layer(1, 270, c.backmode, c.brightness));
        for (int i = 0; i < 3; ++i) FeedAndFrame(zeros);
        EXPECT_EQ(Lit(c.colour), 0);
        visualizer_.Frame();  // a frame without any packet
        EXPECT_EQ(Lit(c.colour), 0);
    }
}

TEST_F(VisualizerTest, AmplitudeZeroDecaysToTheBackground) {
    visualizer_.Apply(Layer(1, 270, 0, 100));
    const auto tone = TonePacket(1, 0.3);  // bass: lights the level bar too
    for (int i = 0; i < 3; ++i) FeedAndFrame(tone);
    int lit = Lit(0);
    ASSERT_GT(lit, 0);
    EXPECT_NE(visualizer_.Image()->At(0, 127), 0u) << "level bar";

    visualizer_.Apply(Layer(1, 0, 0, 100));
    for (int frame = 1; frame <= 30; ++frame) {
        FeedAndFrame(tone);
        const int now = Lit(0);
        EXPECT_LE(now, lit) << "frame " << frame;
        lit = now;
    }
    EXPECT_EQ(lit, 0);
    for (float c : visualizer_.Columns()) EXPECT_LT(c, 1.0f / 64);
}

// The colours turn 5 degrees a frame, from 0, and start again after 355.
TEST_F(VisualizerTest, AnimationAngleStepsAndWraps) {
    visualizer_.Apply(Layer(1, 270, 19, 100));
    for (int frame = 1; frame <= 80; ++frame) {
        visualizer_.Frame();
        const uint32_t expected = Hsv::Colour((frame - 1) * 5 % 360, 255, 255);
        ASSERT_EQ(visualizer_.Image()->At(40, 100), expected) << "frame " << frame;
    }
}

// A reader thread keeps taking pictures (holding a few of them for a while) while frames
// run and another thread changes the background colour. Each picture must be one frame's
// whole picture: only white bars over one background colour, unchanged for as long as the
// reader holds it. Run under ThreadSanitizer by scripts/test --tsan.
TEST(VisualizerThreads, ReaderSeesWholeFramesWhileSettingsChange) {
    Visualizer visualizer;
    visualizer.Apply(Layer(1, 270, 2, 100));
    std::atomic<bool> done{false};
    std::atomic<int> problems{0};
    std::atomic<int> pictures{0};

    auto whole = [](const VisualizerImage& image) {
        uint32_t background = 0;
        for (uint32_t p : image.pixels) {
            if (p == kWhite) continue;
            if (background == 0) background = p;
            if (p != background) return false;
        }
        return true;
    };
    std::thread reader([&] {
        struct Held {
            std::shared_ptr<const VisualizerImage> image;
            uint64_t sum = 0;
        };
        Held held[3];
        for (int i = 0; !done.load(); ++i) {
            auto image = visualizer.Image();
            if (!whole(*image)) problems.fetch_add(1);
            Held& h = held[i % 3];
            if (h.image) {
                uint64_t sum = 0;
                for (uint32_t p : h.image->pixels) sum += p;
                if (sum != h.sum) problems.fetch_add(1);  // drawn over while held
            }
            h.image = image;
            h.sum = 0;
            for (uint32_t p : image->pixels) h.sum += p;
            pictures.fetch_add(1);
        }
    });
    std::thread ui([&] {
        for (int i = 0; !done.load(); ++i) visualizer.Apply(Layer(1, 270 + i % 50, i % 2 ? 2 : 4, 100));
    });

    const auto tone = TonePacket(12, 0.05);
    for (int frame = 0; frame < 300 || pictures.load() < 50; ++frame) {
        visualizer.Feed(tone, static_cast<int>(tone.size()));
        visualizer.Frame();
    }
    done = true;
    reader.join();
    ui.join();
    EXPECT_EQ(problems.load(), 0);
}

}  // namespace
}  // namespace kv

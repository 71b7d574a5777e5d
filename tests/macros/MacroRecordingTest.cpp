// What a recording keeps of the keys the grabbed keyboard delivers, and the delays it gives.
#include <gtest/gtest.h>

#include <optional>
#include <tuple>
#include <vector>

#include "macros/MacroRecording.h"
#include "model/KeyCodes.h"

namespace kv {
namespace {

// X key codes: Linux input codes + 8.
constexpr int kXA = 38, kXB = 48 + 8, kXLeftShift = 50, kXRightShift = 62, kXKeypad7 = 79, kXKeypadEnter = 104,
              kXVolumeUp = 123, kXUnknown = 255;

struct Press {
    bool press;
    int key;
    uint64_t at;
};

// The list the editor would hold: each step appended, its delay set on the one before.
struct Row {
    int type;
    int value;
    int delay;
    bool operator==(const Row&) const = default;
};
void PrintTo(const Row& r, std::ostream* os) { *os << "{" << r.type << "," << r.value << "," << r.delay << "}"; }

std::vector<Row> Record(int delayType, int fixed, const std::vector<Press>& keys) {
    MacroRecording recording(delayType, fixed);
    std::vector<Row> rows;
    for (const Press& k : keys) {
        const auto step = recording.OnKey(k.press, k.key, k.at);
        if (!step) continue;
        if (step->previous_delay && !rows.empty()) rows.back().delay = *step->previous_delay;
        rows.push_back({step->type, step->value, 0});
    }
    return rows;
}

TEST(MacroRecording, EachDelayModeGivesTheTimeToTheNextEventOrNone) {
    // A down at 1000, A up at 1100, B down 250 ms after, B up at 1400.
    const std::vector<Press> typed = {{true, kXA, 1000}, {false, kXA, 1100}, {true, kXB, 1350}, {false, kXB, 1400}};
    const struct {
        int mode;
        int fixed;
        std::vector<Row> rows;
    } cases[] = {
        {MacroRecording::kRecordedDelays, 0, {{2, 'A', 100}, {3, 'A', 250}, {2, 'B', 50}, {3, 'B', 0}}},
        {MacroRecording::kNoDelays, 40, {{2, 'A', 0}, {3, 'A', 0}, {2, 'B', 0}, {3, 'B', 0}}},
        {MacroRecording::kFixedDelay, 40, {{2, 'A', 40}, {3, 'A', 40}, {2, 'B', 40}, {3, 'B', 0}}},
        {MacroRecording::kFixedDelay, 0, {{2, 'A', 0}, {3, 'A', 0}, {2, 'B', 0}, {3, 'B', 0}}},
    };
    for (const auto& c : cases) EXPECT_EQ(Record(c.mode, c.fixed, typed), c.rows) << "mode " << c.mode;
}

TEST(MacroRecording, HeldKeysRepeatsMediaKeysAndUnknownKeysLeaveNoEvent) {
    const std::vector<Press> typed = {
        {true, kXA, 0},          {true, kXA, 500},         {true, kXA, 530},  // auto-repeat while held
        {true, kXVolumeUp, 540}, {false, kXVolumeUp, 550},                    // swallowed, not recorded
        {true, kXUnknown, 560},  {false, kXA, 600},
    };
    EXPECT_EQ(Record(MacroRecording::kRecordedDelays, 0, typed), (std::vector<Row>{{2, 'A', 600}, {3, 'A', 0}}))
        << "the repeats and the volume key do not end the first gap";
}

TEST(MacroRecording, KeysAreStoredAsTheCodesAWindowsRecordingStores) {
    const std::vector<Press> typed = {{true, kXLeftShift, 0},
                                      {true, kXRightShift, 1},
                                      {true, kXKeypad7, 2},
                                      {true, kXKeypadEnter, 3},
                                      {false, kXKeypad7, 4}};
    const std::vector<Row> rows = Record(MacroRecording::kNoDelays, 0, typed);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].value, vk::kLShift);
    EXPECT_EQ(rows[1].value, vk::kRShift);
    EXPECT_EQ(rows[2].value, vk::kNumpad7);
    EXPECT_EQ(rows[3].value, vk::kSeparator);
    EXPECT_EQ(rows[4], (Row{3, vk::kNumpad7, 0}));
    MacroRecording recording(MacroRecording::kNoDelays, 0);
    EXPECT_EQ(recording.OnKey(true, kXA, 0)->desc, "A") << "the key's label goes with it";
}

TEST(MacroRecording, GapsAreCappedAndABackwardClockCountsAsTheLongest) {
    EXPECT_EQ(MacroRecording::Gap(1000, 1250), 250);
    EXPECT_EQ(MacroRecording::Gap(0, 31000), 31000);
    EXPECT_EQ(MacroRecording::Gap(0, 31001), 31000);
    EXPECT_EQ(MacroRecording::Gap(0, uint64_t{1} << 40), 31000);
    EXPECT_EQ(MacroRecording::Gap(5000, 4000), 31000);
    EXPECT_EQ(MacroRecording::Gap(7, 7), 0);
}

TEST(MacroRecording, TheServicesUsagesRecordWhatTheXServersKeysRecord) {
    // The same keys as the driver service reports them (page, usage) and as the X server does.
    struct Key {
        int page, usage, x11;
    };
    const Key keys[] = {{7, 0x04, kXA},           {7, 0xE1, kXLeftShift}, {7, 0xE5, kXRightShift}, {7, 0x5F, kXKeypad7},
                        {7, 0x58, kXKeypadEnter}, {7, 0x80, kXVolumeUp},  {7, 0x03, kXUnknown}};
    MacroRecording byUsage(MacroRecording::kRecordedDelays, 0), byX11(MacroRecording::kRecordedDelays, 0);
    uint64_t at = 1000;
    for (bool press : {true, false}) {
        for (const Key& k : keys) {
            at += 10;
            const auto u = byUsage.OnUsage(press, k.page, k.usage, at);
            const auto x = byX11.OnKey(press, k.x11, at);
            ASSERT_EQ(u.has_value(), x.has_value()) << k.usage;
            if (!u) continue;
            EXPECT_EQ(std::make_tuple(u->type, u->value, u->desc, u->previous_delay),
                      std::make_tuple(x->type, x->value, x->desc, x->previous_delay))
                << k.usage;
        }
    }
    // A consumer-page usage (a media key the service passes along) is never recorded, even one
    // whose number is a letter's on the keyboard page.
    EXPECT_FALSE(byUsage.OnUsage(true, 0x0C, 0x04, at + 10));
    EXPECT_FALSE(byUsage.OnUsage(true, 0x0C, 0xE9, at + 20));
}

}  // namespace
}  // namespace kv

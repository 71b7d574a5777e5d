/*
 * Checks how SampleWindow turns packets of float samples into its window of values. Each group of
 * four values read becomes two copies of twice the amplitude times the group's mean. These are
 * appended at the end, and older values shift toward index zero. The first test feeds single
 * packets into an empty window. The second fills past the window's 512 values, then feeds again so
 * the oldest values drop out.
 */
#include <gtest/gtest.h>

#include <vector>

#include "lighting/SampleWindow.h"

namespace kv {
namespace {

// The window after one packet into an empty window: `tail` at its end, zeros before it.
TEST(SampleWindow, PacketsAreReadInGroupsOfFour) {
    struct Case {
        const char* what;
        std::vector<float> values;
        int frames;
        int amplitude;
        std::vector<float> tail;
    };
    const std::vector<float> eight = {1, 2, 3, 4, 5, 6, 7, 8};
    const Case cases[] = {
        {"two groups", eight, 8, 1, {5, 5, 13, 13}},
        {"frames not a multiple of four round up", eight, 5, 1, {5, 5, 13, 13}},
        {"four frames, one group", eight, 4, 1, {5, 5}},
        {"one frame still reads a group", eight, 1, 1, {5, 5}},
        {"gain is twice the amplitude times the mean", {0.25f, 0.25f, 0.5f, 1}, 4, 270, {270, 270}},
        {"stereo reads four values per group all the same", {2, 2, 2, 2, 9, 9, 9, 9}, 4, 1, {4, 4}},
        {"packet shorter than its groups: whole groups only", {1, 2, 3, 4, 5}, 5, 1, {5, 5}},
        {"no whole group", {1, 2, 3}, 3, 1, {}},
        {"no frames", eight, 0, 1, {}},
        {"negative frames", eight, -4, 1, {}},
        {"negative amplitude", {1, 1, 1, 1}, 4, -2, {-4, -4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SampleWindow window;
        window.Feed(c.values, c.frames, c.amplitude);
        const auto& v = window.Values();
        // With an empty tail, start is the whole size, so every value must still be zero because
        // nothing was appended.
        const size_t start = v.size() - c.tail.size();
        for (size_t i = 0; i < start; ++i) ASSERT_EQ(v[i], 0.0f) << i;
        for (size_t i = 0; i < c.tail.size(); ++i) EXPECT_FLOAT_EQ(v[start + i], c.tail[i]) << i;
    }
}

TEST(SampleWindow, KeepsTheLast512ValuesAcrossPackets) {
    // Group g of the packet holds four times g: each appends 2 * g twice at amplitude 1.
    auto packet = [](int first, int groups) {
        std::vector<float> values;
        for (int g = first; g < first + groups; ++g) values.insert(values.end(), 4, static_cast<float>(g));
        return values;
    };
    SampleWindow window;
    // 300 groups make 600 values and only the last 512 stay: groups 44 to 299. So the oldest is 2
    // * 44 = 88 and the newest is 2 * 299 = 598.
    window.Feed(packet(0, 300), 1200, 1);  // more groups than the window holds
    const auto& v = window.Values();
    EXPECT_EQ(v[0], 88.0f);  // group 44 is the oldest kept
    EXPECT_EQ(v[1], 88.0f);
    EXPECT_EQ(v[511], 598.0f);
    // Three more groups append six values and push out groups 44 to 46, so the oldest becomes 2 *
    // 47 = 94. v was taken before this Feed and is read again here, so it sees the new contents.
    window.Feed(packet(300, 3), 12, 1);
    EXPECT_EQ(v[0], 94.0f);
    EXPECT_EQ(v[505], 598.0f);
    EXPECT_EQ(v[506], 600.0f);
    EXPECT_EQ(v[511], 604.0f);
    for (int i = 0; i + 1 < 512; i += 2) ASSERT_EQ(v[i], v[i + 1]) << i;
    for (int i = 2; i < 512; i += 2) ASSERT_EQ(v[i] - v[i - 2], 2.0f) << i;
}

}  // namespace
}  // namespace kv

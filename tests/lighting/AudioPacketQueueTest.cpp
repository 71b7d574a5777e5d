#include "lighting/AudioPacketQueue.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using kv::AudioPacket;
using kv::AudioPacketQueue;

// A stereo packet of `frames` frames, every value `value`.
std::vector<float> Stereo(int frames, float value) {
    return std::vector<float>(static_cast<size_t>(frames) * 2, value);
}

struct BoundCase {
    const char* what;
    size_t max_samples;
    std::vector<int> pushed_frames;  // one packet each, valued by its position 1, 2, ...
    std::vector<float> kept;         // the values of the packets Take returns, oldest first
};

TEST(AudioPacketQueueTest, KeepsTheNewestWithinTheBound) {
    const std::vector<BoundCase> cases = {
        {"all fit", 100, {10, 10, 10}, {1, 2, 3}},
        {"exactly full", 60, {10, 10, 10}, {1, 2, 3}},
        {"oldest dropped", 40, {10, 10, 10}, {2, 3}},
        {"several dropped for one large", 60, {10, 10, 10, 15}, {3, 4}},
        {"all dropped for one that fills the bound", 60, {10, 10, 10, 30}, {4}},
        {"a packet larger than the bound stays alone", 30, {10, 10, 40}, {3}},
        {"nothing pushed", 30, {}, {}},
    };
    for (const BoundCase& c : cases) {
        SCOPED_TRACE(c.what);
        AudioPacketQueue queue(c.max_samples);
        for (size_t i = 0; i < c.pushed_frames.size(); ++i)
            queue.Push(Stereo(c.pushed_frames[i], static_cast<float>(i + 1)), 2, 44100);
        std::vector<AudioPacket> out;
        queue.Take(out);
        std::vector<float> kept;
        for (const AudioPacket& p : out) {
            ASSERT_FALSE(p.samples.empty());
            kept.push_back(p.samples.front());
            EXPECT_EQ(p.samples.size(), static_cast<size_t>(p.frames) * 2);
            EXPECT_EQ(p.channels, 2);
            EXPECT_EQ(p.rate, 44100);
        }
        EXPECT_EQ(kept, c.kept);
        queue.Take(out);
        EXPECT_TRUE(out.empty()) << "Take empties the queue";
    }
}

// Buffers handed back through Take are refilled: a reused buffer must carry only the new
// packet's sound, whatever size the old one had.
TEST(AudioPacketQueueTest, ReusedBuffersHoldOnlyTheNewSound) {
    AudioPacketQueue queue(1000);
    std::vector<AudioPacket> out;
    queue.Push(Stereo(100, 0.5f), 2, 48000);
    queue.Push(Stereo(3, 0.25f), 2, 48000);
    queue.Take(out);
    ASSERT_EQ(out.size(), 2u);

    queue.Push(Stereo(2, -1.0f), 2, 44100);
    queue.Push(Stereo(50, 0.75f), 2, 44100);
    queue.Take(out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].samples, Stereo(2, -1.0f));
    EXPECT_EQ(out[0].frames, 2);
    EXPECT_EQ(out[1].samples, Stereo(50, 0.75f));
    EXPECT_EQ(out[1].rate, 44100);
}

// What Clear dropped no longer counts against the bound.
TEST(AudioPacketQueueTest, ClearDropsWhatWaits) {
    AudioPacketQueue queue(24);
    queue.Push(Stereo(10, 0.1f), 2, 48000);
    queue.Clear();
    queue.Push(Stereo(6, 0.2f), 2, 48000);
    queue.Push(Stereo(6, 0.3f), 2, 48000);
    std::vector<AudioPacket> out;
    queue.Take(out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].samples.front(), 0.2f);
}

}  // namespace

#pragma once
// Recorded float packets waiting for a consumer that drains them on its own rhythm (the
// visualiser's 15 ms frame loop). Bounded by the samples it holds: when nobody drains, the
// oldest packets go, so memory stays fixed. Safe to use from any thread; the lock is held for
// one copy or one hand-over.
#include <cstddef>
#include <deque>
#include <mutex>
#include <span>
#include <vector>

namespace kv {

// One stretch of recorded sound as it came from the server.
struct AudioPacket {
    std::vector<float> samples;  // interleaved, frames * channels values, -1..1
    int frames = 0;
    int channels = 0;
    int rate = 0;  // frames per second
};

class AudioPacketQueue {
public:
    // max_samples bounds the queued values of all packets together; the newest packet is
    // always kept, even when it alone is larger.
    explicit AudioPacketQueue(size_t max_samples);

    void Push(std::span<const float> samples, int channels, int rate);
    // Replaces out's contents with the queued packets, oldest first, and empties the queue.
    // The packets out held before are kept to be refilled, so a caller that passes the same
    // vector each time makes the queue allocate nothing once it has warmed up.
    void Take(std::vector<AudioPacket>& out);
    void Clear();

private:
    std::vector<float> SpareBuffer();

    const size_t max_samples_;
    mutable std::mutex mutex_;
    std::deque<AudioPacket> packets_;
    size_t queued_samples_ = 0;
    std::vector<std::vector<float>> spares_;
};

}  // namespace kv

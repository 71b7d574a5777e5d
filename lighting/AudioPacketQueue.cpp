/*
 * Holds recorded packets in a deque bounded by their total sample count, and keeps the sample
 * vectors of dropped and handed-back packets as spares, so Push can refill an existing buffer
 * instead of allocating one. Push drops from the front until the new packet fits, and Take moves
 * every packet out at once under the same mutex.
 */
#include "lighting/AudioPacketQueue.h"

#include <algorithm>
#include <utility>

namespace kv {

namespace {
// Enough to refill a steady drain without holding on to a burst's worth of buffers.
constexpr size_t kMaxSpares = 16;
}  // namespace

AudioPacketQueue::AudioPacketQueue(size_t max_samples) : max_samples_(max_samples) {}

std::vector<float> AudioPacketQueue::SpareBuffer() {
    if (spares_.empty()) return {};
    std::vector<float> buffer = std::move(spares_.back());
    spares_.pop_back();
    return buffer;
}

void AudioPacketQueue::Push(std::span<const float> samples, int channels, int rate) {
    if (channels <= 0) return;
    std::lock_guard lock(mutex_);
    // The emptiness test keeps the newest packet even when it alone exceeds the bound; e.g. max
    // 960 holding two 480-value packets: pushing 480 drops one, leaving 960.
    while (!packets_.empty() && queued_samples_ + samples.size() > max_samples_) {
        AudioPacket& oldest = packets_.front();
        queued_samples_ -= oldest.samples.size();
        // Spares past kMaxSpares are freed with the dropped packet.
        if (spares_.size() < kMaxSpares) spares_.push_back(std::move(oldest.samples));
        packets_.pop_front();
    }
    AudioPacket packet;
    packet.samples = SpareBuffer();
    // assign reuses a spare's capacity, so a warmed-up queue does not allocate here.
    packet.samples.assign(samples.begin(), samples.end());
    packet.frames = static_cast<int>(samples.size() / static_cast<size_t>(channels));
    packet.channels = channels;
    packet.rate = rate;
    queued_samples_ += packet.samples.size();
    packets_.push_back(std::move(packet));
}

void AudioPacketQueue::Take(std::vector<AudioPacket>& out) {
    std::lock_guard lock(mutex_);
    // The caller's previous packets become spares, until the cap is reached.
    for (AudioPacket& old : out) {
        if (spares_.size() >= kMaxSpares) break;
        spares_.push_back(std::move(old.samples));
    }
    out.clear();
    out.reserve(packets_.size());
    for (AudioPacket& packet : packets_) out.push_back(std::move(packet));
    packets_.clear();
    queued_samples_ = 0;
}

// Unlike Push and Take, Clear keeps no spares from the packets it drops.
void AudioPacketQueue::Clear() {
    std::lock_guard lock(mutex_);
    packets_.clear();
    queued_samples_ = 0;
}

}  // namespace kv

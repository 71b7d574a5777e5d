#pragma once
// Records what the machine plays, from the monitor of the default output (sink), for the
// music lighting mode. It speaks to the sound server through libpulse, which PulseAudio and
// PipeWire's pulse server both serve.
//
// One recording stream, float32 stereo at the output's own rate, feeds two consumers:
//  - packets: the float data as recorded, about 10 ms each, to the packet callback when one
//    is set, otherwise into a bounded queue that TakePackets drains (the oldest are dropped
//    when nobody drains);
//  - blocks: the same sound as 16-bit samples, one block per period (33, 66 or 99 ms of
//    sound) for the keyboard's level sender. Blocks follow the recorded sound; when the
//    stream runs but the server has sent nothing for two periods (at least 0.1 s; an output
//    that is suspended), blocks of zeros come at the period until sound comes again.
// Both come from one stream so that they see the same sound and the server records once.
// While blocks alone are wanted, the server sends half a period at a time instead of 10 ms:
// fewer wake-ups here and in the server.
//
// The recording follows a change of the default output without a restart, and a stream that
// fails is started again (said once on stderr). While no sound server is reachable,
// Available() is false, Reason() says why, no callback runs and the connection is tried again
// after a growing pause (0.25 s, doubling to 2 s); the thread sleeps in between.
//
// Threading: the callbacks run on the capture's own thread (libpulse's threaded main loop,
// named "kv-audio"), one at a time, and must not block on the UI or on a thread that is
// calling into this object. Set them before Start; Start, Stop and the destructor belong to
// the owning thread and never to a callback. SetActive, SetBlockPeriod, TakePackets and the
// status calls may come from any thread, and also from inside a callback.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "lighting/AudioPacketQueue.h"

struct pa_buffer_attr;
struct pa_context;
struct pa_mainloop_api;
struct pa_sample_spec;
struct pa_stream;
struct pa_threaded_mainloop;
struct pa_time_event;

namespace kv {

class AudioCapture {
public:
    enum class Consumer { kPackets, kBlocks };
    enum class State { kStopped, kConnecting, kNoServer, kNoOutput, kReady };

    // One period of sound for the level sender. The view is valid during the callback only.
    struct Block {
        std::span<const int16_t> samples;  // interleaved, frames * channels values
        int frames = 0;
        int channels = 0;
        int block_align = 0;  // bytes per frame: channels * 2
        int bits_per_sample = 16;
        int rate = 0;
    };
    // samples: interleaved, frames * channels values, valid during the call only.
    using PacketCallback = std::function<void(std::span<const float> samples, int frames, int channels, int rate)>;
    using BlockCallback = std::function<void(const Block& block)>;

    AudioCapture();
    ~AudioCapture();
    AudioCapture(const AudioCapture&) = delete;
    AudioCapture& operator=(const AudioCapture&) = delete;

    void SetPacketCallback(PacketCallback callback);
    void SetBlockCallback(BlockCallback callback);

    // Starts the thread and the connection; Stop ends both (also done by the destructor) and
    // waits for a running callback to return. Nothing is recorded until a consumer is active.
    void Start();
    void Stop();

    // The stream runs while at least one consumer is active; both are off until set. Once
    // SetActive(c, false) has returned, no callback of c runs any more and c's queued packets
    // are gone; with no consumer active the stream is disconnected. Saying what already holds
    // changes nothing.
    void SetActive(Consumer consumer, bool active);
    // Sound per block, 10 to 1000 ms (clamped); 33 ms until set. A block begun under another
    // period is dropped.
    void SetBlockPeriod(std::chrono::milliseconds period);
    // The queued packets when no packet callback is set (see AudioPacketQueue::Take).
    void TakePackets(std::vector<AudioPacket>& out);

    State GetState() const;
    // A server answers and it has an output to record from (also while no consumer is active).
    bool Available() const;
    // Why not, in a few words (English, for the log; the page shows its own text per State).
    // Empty when available.
    std::string Reason() const;

private:
    struct LoopFree {
        void operator()(pa_threaded_mainloop* loop) const;
    };
    struct ContextFree {
        void operator()(pa_context* context) const;
    };
    struct StreamFree {
        void operator()(pa_stream* stream) const;
    };
    struct TimerFree {
        pa_mainloop_api* api;
        void operator()(pa_time_event* timer) const;
    };
    using Timer = std::unique_ptr<pa_time_event, TimerFree>;

    // All below run on the loop's thread or under its lock.
    void Connect();
    void OnContextState();
    // Lets the stream go and tries the server again after a pause.
    void LostServer(const std::string& why);
    void QueryDefaultSink();
    // The server named its default output: record from that output's monitor.
    void OnDefaultDeviceChanged(const std::string& sink);
    void OnMonitorFound(const std::string& sink, const std::string& monitor);
    void UpdateStream();
    void CreateStream();
    void DropStream();
    // How much sound per packet the active consumers need; the running stream is told.
    std::chrono::microseconds WantedFragment() const;
    static pa_buffer_attr RecordAttr(std::chrono::microseconds fragment, const pa_sample_spec& format);
    void FitFragment();
    // No sound for this long while the stream runs: zero blocks from then on.
    std::chrono::microseconds FillGap() const;
    // Said once on stderr; the stream is made again after a pause.
    void StreamFailed(const std::string& why);
    void OnStreamState();
    void OnReadable();
    void Deliver(const float* data, int frames);
    void AppendToBlock(const float* data, int frames);
    void FitBlock();
    void SendBlock();
    void OnTimer(pa_time_event* timer);
    Timer NewTimer();
    void Arm(const Timer& timer, std::chrono::microseconds after);
    void Disarm(const Timer& timer);
    void SetState(State state, std::string reason);
    bool ContextReady() const;

    PacketCallback packet_callback_;
    BlockCallback block_callback_;

    std::unique_ptr<pa_threaded_mainloop, LoopFree> loop_;
    pa_mainloop_api* api_ = nullptr;
    bool started_ = false;

    // Under the loop's lock:
    Timer retry_timer_;   // reconnects the context, and gives up on one that does not answer
    Timer stream_timer_;  // starts a failed stream again
    Timer block_timer_;   // zero blocks while the running stream brings no sound
    std::unique_ptr<pa_context, ContextFree> context_;
    std::unique_ptr<pa_stream, StreamFree> stream_;
    std::chrono::milliseconds retry_pause_;
    std::chrono::milliseconds stream_pause_;
    std::string sink_;          // the default output recorded from
    std::string monitor_;       // its monitor source
    std::string pending_sink_;  // asked the server for this output's monitor
    bool packets_active_ = false;
    bool blocks_active_ = false;
    bool stream_ready_ = false;
    bool delivering_ = false;      // inside the read loop: the stream must stay
    bool update_pending_ = false;  // UpdateStream asked for while delivering
    bool hole_said_ = false;
    bool failure_said_ = false;
    int rate_ = 0;
    int channels_ = 0;
    std::chrono::milliseconds period_{33};
    std::chrono::microseconds fragment_{0};  // asked of the running stream
    std::vector<int16_t> block_;
    int block_frames_ = 0;
    int filled_frames_ = 0;

    AudioPacketQueue queue_;

    std::atomic<State> state_{State::kStopped};
    mutable std::mutex reason_mutex_;
    std::string reason_;
};

}  // namespace kv

/*
 * Records what the default sound output plays, through that output's monitor source on a
 * PulseAudio or PipeWire server, and hands it out two ways: float packets to a callback or to a
 * queue drained by TakePackets, and fixed-period 16-bit blocks to a block callback. The server
 * work runs on libpulse's threaded main loop: public methods hold its lock through LoopLock, and
 * every libpulse callback checks that the context or stream it reports on is still the current
 * one. Control passes from Connect to the ready context, the server info query, the sink info
 * query, OnMonitorFound, UpdateStream and CreateStream, after which OnReadable feeds Deliver.
 * Three timers drive retries: retry_timer_ for the connection and its deadline, stream_timer_
 * after a failed stream, block_timer_ for silent periods. State and reason are written under
 * reason_mutex_ and may be read from any thread.
 */
#include "lighting/AudioCapture.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/proplist.h>
#include <pulse/stream.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>
#include <sys/time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace kv {

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// Reconnect pauses double after each loss, from 250 ms up to 2 s: 250, 500, 1000, 2000, 2000.
constexpr milliseconds kFirstRetry{250};
constexpr milliseconds kLastRetry{2000};
// A server that takes the connection but never answers is given up after this.
constexpr milliseconds kConnectDeadline{5000};
// Stream restarts double the same way, from 100 ms up to 2 s, and return to 100 ms once a stream
// is ready.
constexpr milliseconds kFirstStreamRetry{100};
constexpr milliseconds kLastStreamRetry{2000};
// About this much sound per packet while packets are wanted: each 15 ms frame of the
// visualiser finds fresh sound. Blocks alone take half a period: fewer wake-ups for us and
// for the server, and a block still leaves within half a period of its last sound.
constexpr microseconds kPacketFragment{10000};
// Only a starting point: the stream takes the output's own rate (PA_STREAM_FIX_RATE).
constexpr uint32_t kNominalRate = 48000;
// Stereo is asked for, with a stereo channel map; the ready stream's own spec is what Deliver
// uses.
constexpr uint8_t kChannels = 2;
// Half a second of 48 kHz stereo for a drainer that falls behind; older sound is dropped.
constexpr size_t kQueuedSamples = 48000;
// FillGap's floor: with a 10 ms period the silence timer waits 100 ms rather than 20.
constexpr milliseconds kMinFillGap{100};
// SetBlockPeriod clamps requested periods into this range.
constexpr milliseconds kMinPeriod{10};
constexpr milliseconds kMaxPeriod{1000};

// Holds the loop's lock, except on the loop's own thread, which holds it already while it
// runs our callbacks (libpulse forbids taking it there).
struct LoopLock {
    // taken_ records whether this object locked, so the destructor unlocks only what it took.
    explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop), taken_(!pa_threaded_mainloop_in_thread(loop)) {
        if (taken_) pa_threaded_mainloop_lock(loop_);
    }
    ~LoopLock() {
        if (taken_) pa_threaded_mainloop_unlock(loop_);
    }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

    pa_threaded_mainloop* loop_;
    bool taken_;
};

// Operations whose result is not awaited: the reference is let go at once, and a null from a
// refused request is passed over.
void Forget(pa_operation* operation) {
    if (operation) pa_operation_unref(operation);
}

// Clips to [-1, 1], scales by 32767 and rounds to nearest; NaN becomes silence. 0.5 gives 16384,
// 1.5 gives 32767, -1 gives -32767.
int16_t ToS16(float x) {
    if (std::isnan(x)) return 0;
    return static_cast<int16_t>(std::lrint(std::clamp(x, -1.0f, 1.0f) * 32767.0f));
}

// Without a context the text for PA_ERR_UNKNOWN is given.
std::string ErrorText(pa_context* context) { return pa_strerror(context ? pa_context_errno(context) : PA_ERR_UNKNOWN); }

}  // namespace

void AudioCapture::LoopFree::operator()(pa_threaded_mainloop* loop) const { pa_threaded_mainloop_free(loop); }

// The callbacks are cleared before disconnecting, so the disconnect reports nothing back into this
// object.
void AudioCapture::ContextFree::operator()(pa_context* context) const {
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_set_subscribe_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
}

void AudioCapture::StreamFree::operator()(pa_stream* stream) const {
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    // Only a stream still being created or ready is disconnected; a failed or terminated one is
    // just unreferenced.
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) pa_stream_disconnect(stream);
    pa_stream_unref(stream);
}

void AudioCapture::TimerFree::operator()(pa_time_event* timer) const { api->time_free(timer); }

// The loop is made here but not started. When it could not be made, api_ and the timers stay unset
// and Start reports kNoServer.
AudioCapture::AudioCapture()
    : loop_(pa_threaded_mainloop_new()),
      retry_pause_(kFirstRetry),
      stream_pause_(kFirstStreamRetry),
      queue_(kQueuedSamples),
      reason_("not started") {
    if (!loop_) return;
    pa_threaded_mainloop_set_name(loop_.get(), "kv-audio");
    api_ = pa_threaded_mainloop_get_api(loop_.get());
    retry_timer_ = NewTimer();
    stream_timer_ = NewTimer();
    block_timer_ = NewTimer();
}

AudioCapture::~AudioCapture() { Stop(); }

// Each timer is made disarmed (null time), and all of them call OnTimer, which tells them apart by
// pointer.
AudioCapture::Timer AudioCapture::NewTimer() {
    auto fire = [](pa_mainloop_api*, pa_time_event* timer, const struct timeval*, void* self) {
        static_cast<AudioCapture*>(self)->OnTimer(timer);
    };
    return Timer(api_->time_new(api_, nullptr, fire, this), TimerFree{api_});
}

void AudioCapture::SetPacketCallback(PacketCallback callback) { packet_callback_ = std::move(callback); }
void AudioCapture::SetBlockCallback(BlockCallback callback) { block_callback_ = std::move(callback); }

void AudioCapture::Start() {
    if (started_) return;
    if (!loop_ || !retry_timer_ || !stream_timer_ || !block_timer_) {
        SetState(State::kNoServer, "the sound library could not make its event loop");
        return;
    }
    // The first connection is begun before the loop thread runs; started_ is set only once the
    // thread has started.
    SetState(State::kConnecting, "connecting to the sound server");
    {
        LoopLock lock(loop_.get());
        Connect();
    }
    if (pa_threaded_mainloop_start(loop_.get()) < 0) {
        SetState(State::kNoServer, "the sound library could not start its thread");
        return;
    }
    started_ = true;
}

void AudioCapture::Stop() {
    if (!started_) return;
    {
        LoopLock lock(loop_.get());
        DropStream();
        context_.reset();
        Disarm(retry_timer_);
        Disarm(stream_timer_);
        sink_.clear();
        monitor_.clear();
        pending_sink_.clear();
    }
    // The loop is stopped only after the lock scope ends, since libpulse wants it unlocked here;
    // the block timer was disarmed through DropStream.
    pa_threaded_mainloop_stop(loop_.get());
    started_ = false;
    queue_.Clear();
    SetState(State::kStopped, "not started");
}

void AudioCapture::SetActive(Consumer consumer, bool active) {
    if (!loop_) return;
    LoopLock lock(loop_.get());
    // The flags decide whether a stream is wanted at all (UpdateStream) and how large its
    // fragments are (FitFragment).
    bool& flag = consumer == Consumer::kPackets ? packets_active_ : blocks_active_;
    if (flag == active) return;  // a block being filled stays
    flag = active;
    if (consumer == Consumer::kPackets) {
        if (!active) queue_.Clear();
    } else {
        // Switching blocks either way restarts the block fill; the silence timer is armed only
        // when the stream is ready.
        filled_frames_ = 0;
        if (active && stream_ready_) Arm(block_timer_, FillGap());
        if (!active) Disarm(block_timer_);
    }
    UpdateStream();
    FitFragment();
}

void AudioCapture::SetBlockPeriod(std::chrono::milliseconds period) {
    if (!loop_) return;
    LoopLock lock(loop_.get());
    // A period of 5 ms becomes 10, one of 5 s becomes 1000 ms; the block size follows at the next
    // FitBlock.
    period_ = std::clamp(period, kMinPeriod, kMaxPeriod);
    if (stream_ready_ && blocks_active_) Arm(block_timer_, FillGap());
    FitFragment();
}

// Takes no loop lock; it only drains queue_.
void AudioCapture::TakePackets(std::vector<AudioPacket>& out) { queue_.Take(out); }

AudioCapture::State AudioCapture::GetState() const { return state_.load(); }

bool AudioCapture::Available() const { return state_.load() == State::kReady; }

std::string AudioCapture::Reason() const {
    std::lock_guard lock(reason_mutex_);
    return reason_;
}

void AudioCapture::SetState(State state, std::string reason) {
    std::lock_guard lock(reason_mutex_);
    reason_ = std::move(reason);
    state_.store(state);
}

bool AudioCapture::ContextReady() const { return context_ && pa_context_get_state(context_.get()) == PA_CONTEXT_READY; }

void AudioCapture::Connect() {
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Keyvane");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "keyvane");
    // A fresh context for each attempt; reset frees any earlier one through ContextFree.
    context_.reset(pa_context_new_with_proplist(api_, "Keyvane", props));
    pa_proplist_free(props);
    if (!context_) {
        LostServer("the sound library could not make a connection");
        return;
    }
    pa_context* context = context_.get();
    pa_context_set_state_callback(
        context,
        [](pa_context* c, void* self) {
            auto* me = static_cast<AudioCapture*>(self);
            if (c == me->context_.get()) me->OnContextState();
        },
        this);
    pa_context_set_subscribe_callback(
        context,
        [](pa_context* c, pa_subscription_event_type_t type, uint32_t, void* self) {
            auto* me = static_cast<AudioCapture*>(self);
            // The default output is a server property: it changes with a server event.
            if (c == me->context_.get() && (type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SERVER)
                me->QueryDefaultSink();
        },
        this);
    // The deadline catches a server that accepts the connection but never reaches READY; OnTimer
    // then drops the context.
    Arm(retry_timer_, kConnectDeadline);
    // Never spawn a server: the desktop's own (PulseAudio or PipeWire) is the one that plays.
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 &&
        pa_context_get_state(context) != PA_CONTEXT_FAILED)
        LostServer(ErrorText(context));
}

void AudioCapture::OnContextState() {
    pa_context* context = context_.get();
    switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            // Ready: the deadline is cleared, the reconnect pause starts over, server events are
            // subscribed for default output changes, and the default output is asked for.
            Disarm(retry_timer_);
            retry_pause_ = kFirstRetry;
            Forget(pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SERVER, nullptr, nullptr));
            QueryDefaultSink();
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED: LostServer(ErrorText(context)); break;
        default: break;
    }
}

void AudioCapture::LostServer(const std::string& why) {
    // The context itself is let go by the retry timer, not inside its own callback.
    DropStream();
    sink_.clear();
    monitor_.clear();
    pending_sink_.clear();
    SetState(State::kNoServer, "no PulseAudio or PipeWire sound server (" + why + ")");
    // The retry is armed with the current pause, then the pause for the next loss is doubled.
    Arm(retry_timer_, retry_pause_);
    retry_pause_ = std::min(retry_pause_ * 2, kLastRetry);
}

void AudioCapture::QueryDefaultSink() {
    if (!ContextReady()) return;
    // Runs on the loop thread; an answer for a replaced context is ignored, and a missing default
    // name counts as no output.
    auto got = [](pa_context* c, const pa_server_info* info, void* self) {
        auto* me = static_cast<AudioCapture*>(self);
        if (c != me->context_.get()) return;
        me->OnDefaultDeviceChanged(info && info->default_sink_name ? info->default_sink_name : "");
    };
    Forget(pa_context_get_server_info(context_.get(), got, this));
}

void AudioCapture::OnDefaultDeviceChanged(const std::string& sink) {
    // Three cases: no output; the same output, where only the stream is ensured; a new output,
    // whose sink info is asked for.
    if (sink.empty()) {
        DropStream();
        sink_.clear();
        monitor_.clear();
        pending_sink_.clear();
        SetState(State::kNoOutput, "the sound server has no output device");
        return;
    }
    if (sink == sink_) {
        UpdateStream();  // the same output; a stream that was let go is made again
        return;
    }
    // Several server events for one change ask for the sink only once.
    if (sink == pending_sink_) return;
    pending_sink_ = sink;
    auto got = [](pa_context* c, const pa_sink_info* info, int eol, void* self) {
        auto* me = static_cast<AudioCapture*>(self);
        if (c != me->context_.get()) return;
        if (info) {
            me->OnMonitorFound(info->name, info->monitor_source_name ? info->monitor_source_name : "");
        } else if (eol < 0) {
            // Gone before we asked; the server event that follows names the next one.
            me->pending_sink_.clear();
        }
    };
    Forget(pa_context_get_sink_info_by_name(context_.get(), sink.c_str(), got, this));
}

void AudioCapture::OnMonitorFound(const std::string& sink, const std::string& monitor) {
    if (sink != pending_sink_) return;  // a later change asked for another output
    pending_sink_.clear();
    // A stream on the old output is dropped only when the output really changed.
    if (sink != sink_) DropStream();
    sink_ = sink;
    // Without a monitor name from the server, the sink's name plus ".monitor" is used: "out"
    // becomes "out.monitor".
    monitor_ = monitor.empty() ? sink + ".monitor" : monitor;
    SetState(State::kReady, "");
    UpdateStream();
}

void AudioCapture::UpdateStream() {
    // While OnReadable is delivering, the stream it peeks at must not be freed by a callback that
    // changes the consumers; the update is run after its loop instead.
    if (delivering_) {
        update_pending_ = true;
        return;
    }
    const bool wanted = (packets_active_ || blocks_active_) && ContextReady() && !monitor_.empty();
    if (!wanted) {
        DropStream();
    } else if (!stream_) {
        CreateStream();
    }
}

void AudioCapture::CreateStream() {
    pa_context* context = context_.get();
    const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, kNominalRate, kChannels};
    pa_channel_map map;
    pa_channel_map_init_stereo(&map);
    stream_.reset(pa_stream_new(context, "Keyboard music lighting", &format, &map));
    if (!stream_) {
        StreamFailed(ErrorText(context));
        return;
    }
    pa_stream* stream = stream_.get();
    pa_stream_set_state_callback(
        stream,
        [](pa_stream* s, void* self) {
            auto* me = static_cast<AudioCapture*>(self);
            if (s == me->stream_.get()) me->OnStreamState();
        },
        this);
    pa_stream_set_read_callback(
        stream,
        [](pa_stream* s, size_t, void* self) {
            auto* me = static_cast<AudioCapture*>(self);
            if (s == me->stream_.get()) me->OnReadable();
        },
        this);
    // Kept so FitFragment can tell whether the size wanted has changed.
    fragment_ = WantedFragment();
    const pa_buffer_attr attr = RecordAttr(fragment_, format);
    // FIX_RATE: the output's own rate, nothing resampled. DONT_MOVE: when that output goes,
    // the server must not move us onto some other source (a microphone); the stream fails
    // and is made again on the new default output.
    const auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_FIX_RATE | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(stream, monitor_.c_str(), &attr, flags) < 0) StreamFailed(ErrorText(context));
}

// Period 15 ms: 30, raised to 100 ms; period 200 ms: 400 ms.
std::chrono::microseconds AudioCapture::FillGap() const {
    // Long enough that sound arriving late on a busy machine is not taken for silence.
    return std::max<microseconds>(period_ * 2, kMinFillGap);
}

// 10 ms whenever packets are wanted (or nothing is); blocks alone at 40 ms get 20 ms.
std::chrono::microseconds AudioCapture::WantedFragment() const {
    if (packets_active_ || !blocks_active_) return kPacketFragment;
    return std::chrono::duration_cast<microseconds>(period_) / 2;
}

pa_buffer_attr AudioCapture::RecordAttr(std::chrono::microseconds fragment, const pa_sample_spec& format) {
    pa_buffer_attr attr;
    // UINT32_MAX leaves each of these to the server; only fragsize is set, in bytes of the format:
    // 10 ms at 48 kHz stereo float is 480 frames of 8 bytes, 3840 bytes.
    attr.maxlength = UINT32_MAX;
    attr.tlength = UINT32_MAX;
    attr.prebuf = UINT32_MAX;
    attr.minreq = UINT32_MAX;
    attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(static_cast<pa_usec_t>(fragment.count()), &format));
    return attr;
}

void AudioCapture::FitFragment() {
    const microseconds wanted = WantedFragment();
    if (!stream_ready_ || wanted == fragment_) return;
    fragment_ = wanted;
    // Uses the ready stream's actual spec, whose rate FIX_RATE may have taken from the output.
    const pa_buffer_attr attr = RecordAttr(wanted, *pa_stream_get_sample_spec(stream_.get()));
    Forget(pa_stream_set_buffer_attr(stream_.get(), &attr, nullptr, nullptr));
}

void AudioCapture::DropStream() {
    stream_.reset();
    stream_ready_ = false;
    filled_frames_ = 0;
    // A restart still pending is cancelled, so it does not follow a deliberate drop.
    Disarm(stream_timer_);
    Disarm(block_timer_);
}

void AudioCapture::StreamFailed(const std::string& why) {
    // The message is printed once for the object's life; later failures only restart.
    if (!failure_said_) {
        std::fprintf(stderr, "audio capture: the recording stream failed (%s); starting it again\n", why.c_str());
        failure_said_ = true;
    }
    stream_ready_ = false;
    Disarm(block_timer_);
    // The stream object stays until the stream timer drops it, so it is not freed inside its own
    // callback or peek loop.
    Arm(stream_timer_, stream_pause_);
    stream_pause_ = std::min(stream_pause_ * 2, kLastStreamRetry);
}

void AudioCapture::OnStreamState() {
    pa_stream* stream = stream_.get();
    switch (pa_stream_get_state(stream)) {
        case PA_STREAM_READY: {
            const pa_sample_spec* format = pa_stream_get_sample_spec(stream);
            // Rate and channels come from the ready stream, not from the nominal format.
            rate_ = static_cast<int>(format->rate);
            channels_ = format->channels;
            stream_ready_ = true;
            stream_pause_ = kFirstStreamRetry;
            filled_frames_ = 0;
            if (blocks_active_) Arm(block_timer_, FillGap());
            FitFragment();  // the consumers may have changed while it connected
            break;
        }
        case PA_STREAM_FAILED:
        case PA_STREAM_TERMINATED:
            // A lost server fails its streams too; the context's own state handles that.
            if (ContextReady()) StreamFailed(ErrorText(context_.get()));
            break;
        default: break;
    }
}

void AudioCapture::OnReadable() {
    pa_stream* stream = stream_.get();
    // Each peek gives one fragment, and a drop must follow every successful peek, holes included;
    // a zero size means nothing is left.
    if (!stream_ready_ || channels_ <= 0) return;
    const size_t frame_bytes = sizeof(float) * static_cast<size_t>(channels_);
    delivering_ = true;
    while (pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0) {
            StreamFailed(ErrorText(context_.get()));
            break;
        }
        if (bytes == 0) break;
        if (data) {
            // 3840 bytes of stereo float make 480 frames.
            Deliver(static_cast<const float*>(data), static_cast<int>(bytes / frame_bytes));
        } else if (!hole_said_) {
            // A hole: sound the server could not send. Skip it and go on recording.
            std::fprintf(stderr, "audio capture: the recorded sound has gaps; skipping them\n");
            hole_said_ = true;
        }
        pa_stream_drop(stream);
    }
    delivering_ = false;
    if (update_pending_) {
        update_pending_ = false;
        UpdateStream();
    }
}

void AudioCapture::Deliver(const float* data, int frames) {
    if (frames <= 0) return;
    // Packets go to the callback when one is set, otherwise to the queue; blocks are filled only
    // while a block callback exists.
    if (packets_active_) {
        const std::span<const float> samples(data, static_cast<size_t>(frames) * static_cast<size_t>(channels_));
        if (packet_callback_) {
            packet_callback_(samples, frames, channels_, rate_);
        } else {
            queue_.Push(samples, channels_, rate_);
        }
    }
    if (blocks_active_ && block_callback_) AppendToBlock(data, frames);
}

void AudioCapture::FitBlock() {
    // Frames per block = rate × period / 1000, at least 1: 48000 Hz at 15 ms gives 720 frames,
    // 1440 values in stereo.
    const int frames = std::max(1, static_cast<int>(int64_t{rate_} * period_.count() / 1000));
    const size_t values = static_cast<size_t>(frames) * static_cast<size_t>(channels_);
    // A changed rate, period or channel count refits the block and discards what was half filled.
    if (frames == block_frames_ && block_.size() == values) return;
    block_frames_ = frames;
    block_.assign(values, 0);
    filled_frames_ = 0;
}

void AudioCapture::AppendToBlock(const float* data, int frames) {
    FitBlock();
    // A callback may switch the blocks off midway.
    while (frames > 0 && blocks_active_) {
        // Incoming frames are split at block boundaries: with a 720-frame block, 600 filled and
        // 480 arriving, 120 complete a block that is sent and 360 begin the next.
        const int take = std::min(frames, block_frames_ - filled_frames_);
        const size_t values = static_cast<size_t>(take) * static_cast<size_t>(channels_);
        std::transform(data, data + values, block_.begin() + static_cast<ptrdiff_t>(filled_frames_) * channels_, ToS16);
        filled_frames_ += take;
        data += values;
        frames -= take;
        if (filled_frames_ == block_frames_) {
            // Rearmed at each full block, the silence timer fires only once sound stops coming.
            Arm(block_timer_, FillGap());
            SendBlock();
        }
    }
}

void AudioCapture::SendBlock() {
    filled_frames_ = 0;
    Block block;
    // The span points into block_, which later sound overwrites.
    block.samples = std::span<const int16_t>(block_.data(), block_.size());
    block.frames = block_frames_;
    block.channels = channels_;
    block.block_align = channels_ * 2;
    block.bits_per_sample = 16;
    block.rate = rate_;
    block_callback_(block);
}

void AudioCapture::OnTimer(pa_time_event* timer) {
    if (timer == retry_timer_.get()) {
        // The retry timer is either the connect deadline, when the context is still connecting and
        // counts as a loss, or a retry pause, when a new connection is made.
        if (context_ && PA_CONTEXT_IS_GOOD(pa_context_get_state(context_.get())) && !ContextReady()) {
            context_.reset();
            LostServer("it does not answer");
            return;
        }
        context_.reset();
        Connect();
    } else if (timer == stream_timer_.get()) {
        // Look at the default output again before recording: the failure may have been its going.
        DropStream();
        QueryDefaultSink();
    } else if (timer == block_timer_.get()) {
        // The stream runs but no sound came for a while (a suspended output): zeros at the period.
        if (!stream_ready_ || !blocks_active_ || !block_callback_) return;
        FitBlock();
        // A block of zeros every period keeps block consumers fed while the output is suspended.
        std::fill(block_.begin(), block_.end(), int16_t{0});
        Arm(block_timer_, period_);
        SendBlock();
    }
}

void AudioCapture::Arm(const Timer& timer, std::chrono::microseconds after) {
    timeval when{};
    pa_gettimeofday(&when);
    // Arms for the current time plus after; time_restart replaces any time set earlier, and a null
    // time (Disarm) cancels it.
    pa_timeval_add(&when, static_cast<pa_usec_t>(after.count()));
    api_->time_restart(timer.get(), &when);
}

void AudioCapture::Disarm(const Timer& timer) { api_->time_restart(timer.get(), nullptr); }

}  // namespace kv

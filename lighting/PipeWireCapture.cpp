/*
 * Receives screen frames from a PipeWire video stream on PipeWire's own thread loop and hands the
 * newest one to the sampler as a copied picture. Open builds State, starts the thread loop,
 * connects on the caller's descriptor and installs core, registry and stream listeners. Follow
 * then connects the stream to the node with the accepted formats, and the loop's callbacks
 * negotiate buffers and keep only the newest frame in State. Capture copies that frame under the
 * loop lock and queues its buffer back, and Unfollow disconnects and drops it. Failures seen in
 * callbacks or calls go through Lose, whose reason Lost and LostReason report.
 */
#include "lighting/PipeWireCapture.h"

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace kv {

namespace {

constexpr const char* kNoScreen = "No screen to follow: ";

// pw_init runs once per process, however many captures are opened and from whichever thread opens
// first.
void InitPipeWire() {
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

// The byte of a pixel that holds red, green and blue for the formats we take; false for others.
bool ChannelBytes(uint32_t format, ScreenImage& picture) {
    switch (format) {
        case SPA_VIDEO_FORMAT_BGRx:
        case SPA_VIDEO_FORMAT_BGRA: picture.blue_byte = 0, picture.green_byte = 1, picture.red_byte = 2; return true;
        case SPA_VIDEO_FORMAT_RGBx:
        case SPA_VIDEO_FORMAT_RGBA: picture.red_byte = 0, picture.green_byte = 1, picture.blue_byte = 2; return true;
        default: return false;
    }
}

}  // namespace

// All PipeWire state lives here so the header needs no PipeWire types. Every listener gets a
// pointer to this object as its data, so it must stay at one address for the stream's life, which
// the unique_ptr gives.
struct PipeWireCapture::State {
    uint32_t node = 0;
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_registry* registry = nullptr;
    pw_stream* stream = nullptr;
    spa_hook core_listener{};
    spa_hook registry_listener{};
    spa_hook stream_listener{};

    // Under the loop lock.
    pw_buffer* kept = nullptr;  // the newest frame, not yet copied
    // The negotiated format and size come from the last Format param; Capture reads them under the
    // loop lock.
    uint32_t format = SPA_VIDEO_FORMAT_UNKNOWN;
    int width = 0;
    int height = 0;
    // True only between a successful pw_stream_connect and Unfollow or destruction, so an
    // UNCONNECTED state seen outside that span is not taken as a loss.
    bool connected = false;

    // These are atomics so the sampler can read them without the loop lock; fresh is set by
    // OnProcess and cleared by Capture and Unfollow.
    std::atomic<bool> fresh{false};
    std::atomic<bool> lost{false};
    std::atomic<uint64_t> frames{0};
    mutable std::mutex reason_mutex;
    std::string reason;

    // Once lost is set, later calls leave the reason as it is. The reason is written before lost
    // is stored, so a reader that sees Lost true and then takes reason_mutex finds it.
    void Lose(const std::string& why) {
        {
            std::lock_guard lock(reason_mutex);
            if (lost.load()) return;
            reason = std::string(kNoScreen) + why;
        }
        lost = true;
    }

    // Returns a held buffer to the producer and clears the holder. With no stream the buffer is
    // only forgotten.
    void GiveBack(pw_buffer*& buffer) {
        if (buffer && stream) pw_stream_queue_buffer(stream, buffer);
        buffer = nullptr;
    }

    // Only errors on the core object itself count as a loss; errors reported for other proxy ids
    // are ignored. The reason uses the server's message, or the strerror text of -res when there
    // is none.
    static void OnCoreError(void* data, uint32_t id, int, int res, const char* message) {
        auto* self = static_cast<State*>(data);
        if (id == PW_ID_CORE)
            self->Lose(std::string("the connection to PipeWire broke (") + (message ? message : std::strerror(-res)) +
                       ")");
    }

    // Only the removal of the followed node's global ends the capture; removals of other globals
    // are ignored.
    static void OnGlobalRemove(void* data, uint32_t id) {
        auto* self = static_cast<State*>(data);
        if (id == self->node) self->Lose("the screen's stream ended");
    }

    // ERROR is always a loss. UNCONNECTED is a loss only while connected, so the states passed
    // through before Follow or during Unfollow are not.
    static void OnStateChanged(void* data, pw_stream_state, pw_stream_state state, const char* error) {
        auto* self = static_cast<State*>(data);
        if (state == PW_STREAM_STATE_ERROR)
            self->Lose(std::string("the screen's stream failed (") + (error ? error : "no reason given") + ")");
        else if (state == PW_STREAM_STATE_UNCONNECTED && self->connected)
            self->Lose("the screen's stream ended");
    }

    // The held frame is in the old layout, so it is returned before the fields change. A null
    // param (format cleared) or one that fails to parse leaves everything as it was.
    static void OnParamChanged(void* data, uint32_t id, const spa_pod* param) {
        auto* self = static_cast<State*>(data);
        if (id != SPA_PARAM_Format || !param) return;
        spa_video_info_raw info{};
        if (spa_format_video_raw_parse(param, &info) < 0) return;
        self->GiveBack(self->kept);  // of the old format
        self->format = info.format;
        self->width = static_cast<int>(info.size.width);
        self->height = static_cast<int>(info.size.height);
        // Plain memory we can read; no GPU buffers.
        uint8_t buffer[256];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        const spa_pod* params[1];
        params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
            SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
        pw_stream_update_params(self->stream, params, 1);
    }

    // A buffer being removed must not stay held, or a later GiveBack would queue a buffer the
    // stream no longer has.
    static void OnRemoveBuffer(void* data, pw_buffer* buffer) {
        auto* self = static_cast<State*>(data);
        if (self->kept == buffer) self->kept = nullptr;
    }

    // Keeps only the newest frame; every other goes back at once.
    static void OnProcess(void* data) {
        auto* self = static_cast<State*>(data);
        pw_buffer* newest = nullptr;
        // Each earlier buffer is queued back as soon as a later one is found. With ready buffers
        // A, B and C, A goes back when B arrives, B when C arrives, and C is kept.
        while (pw_buffer* b = pw_stream_dequeue_buffer(self->stream)) {
            if (newest) pw_stream_queue_buffer(self->stream, newest);
            newest = b;
        }
        if (!newest) return;
        // Counts once per wakeup that yielded a buffer, not once per dequeued buffer; empty and
        // corrupted frames are counted too.
        self->frames.fetch_add(1, std::memory_order_relaxed);
        const spa_data& d = newest->buffer->datas[0];
        // A frame with no mapped data, no chunk, zero size or the corrupted flag goes back at
        // once, and the previously kept frame stays held.
        if (!d.data || !d.chunk || d.chunk->size == 0 || (d.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED)) {
            pw_stream_queue_buffer(self->stream, newest);
            return;
        }
        self->GiveBack(self->kept);
        self->kept = newest;
        self->fresh = true;
    }
};

// All setup after the loop starts runs under its lock, so no callback sees a half-built State. If
// the start fails, no core has taken fd, so it is closed here, and the temporary object's
// destructor tears down whatever loop or context was made.
std::unique_ptr<PipeWireCapture> PipeWireCapture::Open(int fd, uint32_t node, std::string* why) {
    InitPipeWire();
    auto state = std::make_unique<State>();
    state->node = node;
    state->loop = pw_thread_loop_new("kv-screen", nullptr);
    if (state->loop) state->context = pw_context_new(pw_thread_loop_get_loop(state->loop), nullptr, 0);
    if (!state->context || pw_thread_loop_start(state->loop) < 0) {
        if (fd >= 0) close(fd);
        *why = std::string(kNoScreen) + "PipeWire could not start";
        PipeWireCapture cleanup(std::move(state));
        return nullptr;
    }
    std::unique_ptr<PipeWireCapture> capture(new PipeWireCapture(std::move(state)));
    State& s = *capture->state_;
    pw_thread_loop_lock(s.loop);
    s.core = pw_context_connect_fd(s.context, fd, nullptr, 0);  // owns fd from here, even on failure
    if (s.core) {
        // The event tables are static and shared by every capture; only the data pointer differs.
        // Each sets only its version and the callbacks used, and leaves the rest null.
        static const pw_core_events core_events = [] {
            pw_core_events e{};
            e.version = PW_VERSION_CORE_EVENTS;
            e.error = State::OnCoreError;
            return e;
        }();
        pw_core_add_listener(s.core, &s.core_listener, &core_events, &s);
        static const pw_registry_events registry_events = [] {
            pw_registry_events e{};
            e.version = PW_VERSION_REGISTRY_EVENTS;
            e.global_remove = State::OnGlobalRemove;
            return e;
        }();
        // The registry listener is how OnGlobalRemove learns that the followed node went away.
        s.registry = pw_core_get_registry(s.core, PW_VERSION_REGISTRY, 0);
        pw_registry_add_listener(s.registry, &s.registry_listener, &registry_events, &s);
        // With DONT_RECONNECT the stream is not moved to another node when its node goes, so it
        // ends and the loss gets reported.
        pw_properties* props =
            pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_MEDIA_ROLE, "Screen",
                              PW_KEY_NODE_DONT_RECONNECT, "true", nullptr);
        s.stream = pw_stream_new(s.core, "keyvane-screen", props);
        if (s.stream) {
            static const pw_stream_events stream_events = [] {
                pw_stream_events e{};
                e.version = PW_VERSION_STREAM_EVENTS;
                e.state_changed = State::OnStateChanged;
                e.param_changed = State::OnParamChanged;
                e.remove_buffer = State::OnRemoveBuffer;
                e.process = State::OnProcess;
                return e;
            }();
            pw_stream_add_listener(s.stream, &s.stream_listener, &stream_events, &s);
        }
    }
    pw_thread_loop_unlock(s.loop);
    // On this path the capture object goes out of scope, and its destructor tears down the loop,
    // context and whatever core exists; the descriptor was handed over by the connect call.
    if (!s.core || !s.stream) {
        *why = std::string(kNoScreen) + "cannot connect to PipeWire";
        return nullptr;
    }
    return capture;
}

PipeWireCapture::PipeWireCapture(std::unique_ptr<State> state) : state_(std::move(state)) {}

// Stream, registry and core are destroyed under the loop lock so no callback runs on them
// meanwhile. connected is cleared first, so a state change during teardown is not recorded as a
// loss. The loop is stopped before the context is destroyed, and the loop itself goes last.
PipeWireCapture::~PipeWireCapture() {
    State& s = *state_;
    if (s.loop) {
        pw_thread_loop_lock(s.loop);
        s.connected = false;
        s.kept = nullptr;  // its buffer goes with the stream
        if (s.stream) pw_stream_destroy(s.stream);
        if (s.registry) pw_proxy_destroy(reinterpret_cast<pw_proxy*>(s.registry));
        if (s.core) pw_core_disconnect(s.core);
        pw_thread_loop_unlock(s.loop);
        pw_thread_loop_stop(s.loop);
    }
    if (s.context) pw_context_destroy(s.context);
    if (s.loop) pw_thread_loop_destroy(s.loop);
}

// Returns true at once while already following and refuses once lost. The EnumFormat prefers BGRx,
// 1920x1080 and 60/1, and allows the other three formats, sizes from 1x1 to 16384x16384 and rates
// up to 1000/1. AUTOCONNECT lets the session manager link the stream to the node.
bool PipeWireCapture::Follow() {
    if (Lost()) return false;
    if (following_) return true;
    State& s = *state_;
    uint8_t buffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    spa_rectangle size{1920, 1080}, smallest{1, 1}, largest{16384, 16384};
    spa_fraction rate{60, 1}, slowest{0, 1}, fastest{1000, 1};
    const spa_pod* params[1];
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_RGBx,
                               SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_RGBA),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size, &smallest, &largest), SPA_FORMAT_VIDEO_framerate,
        SPA_POD_CHOICE_RANGE_Fraction(&rate, &slowest, &fastest)));
    pw_thread_loop_lock(s.loop);
    const int result = pw_stream_connect(
        s.stream, PW_DIRECTION_INPUT, s.node,
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
    s.connected = result >= 0;
    pw_thread_loop_unlock(s.loop);
    if (result < 0) {
        // Lose is called after the lock is released; it takes only reason_mutex.
        s.Lose(std::string("the screen's stream cannot be connected (") + std::strerror(-result) + ")");
        return false;
    }
    following_ = true;
    return true;
}

// The kept buffer goes back before the disconnect, while the stream still owns it. The last copied
// picture is dropped, so Capture returns null until a new frame arrives after a later Follow.
void PipeWireCapture::Unfollow() {
    if (!following_) return;
    following_ = false;
    State& s = *state_;
    pw_thread_loop_lock(s.loop);
    s.connected = false;
    s.GiveBack(s.kept);
    pw_stream_disconnect(s.stream);
    s.format = SPA_VIDEO_FORMAT_UNKNOWN;
    pw_thread_loop_unlock(s.loop);
    s.fresh = false;
    copy_ = {};
    picture_.pixels = nullptr;
}

// False while not following or after a loss, even if a frame is pending.
bool PipeWireCapture::Changed() { return following_ && !Lost() && state_->fresh.load(); }

// Copies rows tightly packed, so the picture's stride is the row length even when the buffer pads.
// For 1920x1080 with stride 7680, row is 7680, and the copy needs offset + 7680*1079 + 7680 =
// offset + 8294400 to fit in maxsize. When nothing new is kept, or the check fails, the previous
// picture is returned unchanged.
const ScreenImage* PipeWireCapture::Capture() {
    if (!following_ || Lost()) return nullptr;
    State& s = *state_;
    pw_thread_loop_lock(s.loop);
    if (s.kept) {
        const spa_data& d = s.kept->buffer->datas[0];
        const int width = s.width;
        const int height = s.height;
        const size_t row = static_cast<size_t>(width) * 4;
        const size_t stride = d.chunk->stride > 0 ? static_cast<size_t>(d.chunk->stride) : row;
        // The offset is kept below maxsize; with a maxsize of 0 it becomes 0, and the size check
        // below then rejects the frame.
        const size_t offset = d.chunk->offset % (d.maxsize ? d.maxsize : 1);
        ScreenImage picture;
        // Only what lies inside the buffer, in a format we read.
        if (width > 0 && height > 0 && stride >= row && ChannelBytes(s.format, picture) &&
            offset + stride * (height - 1) + row <= d.maxsize) {
            copy_.resize(row * height);
            const uint8_t* from = static_cast<const uint8_t*>(d.data) + offset;
            for (int y = 0; y < height; ++y) std::memcpy(copy_.data() + row * y, from + stride * y, row);
            picture.pixels = copy_.data();
            picture.width = width;
            picture.height = height;
            picture.stride = static_cast<int>(row);
            picture_ = picture;
        }
        // The buffer goes back and fresh is cleared whether or not the frame was copied, so a
        // rejected frame does not keep Changed true.
        s.GiveBack(s.kept);
        s.fresh = false;
    }
    pw_thread_loop_unlock(s.loop);
    return picture_.pixels ? &picture_ : nullptr;
}

bool PipeWireCapture::Lost() const { return state_->lost.load(); }

std::string PipeWireCapture::LostReason() const {
    std::lock_guard lock(state_->reason_mutex);
    return state_->reason;
}

uint64_t PipeWireCapture::FramesReceived() const { return state_->frames.load(); }

}  // namespace kv

/*
 * Publishes a video source node on a PipeWire connection and sends frames on demand. The
 * constructor starts a PipeWire thread loop and connects over the given fd. It then connects an
 * output stream that drives its own graph and offers one raw format at the given size. The loop
 * thread calls the State callbacks: a fixed format is answered with the buffer layout, and state
 * changes record whether the stream is streaming. Node, Paint and End run on the test's thread and
 * hold the loop lock around every touch of State. Paint retries until Send finds a streaming
 * stream with a free buffer.
 */
#include "tests/support/PipeWireVideoSource.h"

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace kv::test {

namespace {

// kRGBA and any value not listed fall through to RGBA.
spa_video_format SpaFormat(PipeWireVideoSource::Format format) {
    switch (format) {
        case PipeWireVideoSource::Format::kBGRx: return SPA_VIDEO_FORMAT_BGRx;
        case PipeWireVideoSource::Format::kRGBx: return SPA_VIDEO_FORMAT_RGBx;
        case PipeWireVideoSource::Format::kBGRA: return SPA_VIDEO_FORMAT_BGRA;
        default: return SPA_VIDEO_FORMAT_RGBA;
    }
}

// A 0x00BBGGRR colour as the four bytes of a pixel of `format`, opaque.
uint32_t PixelBytes(uint32_t colour, spa_video_format format) {
    // Example: red 0x000000FF gives r=0xFF and g=b=0, which is bytes 00 00 FF FF as BGRx and FF 00
    // 00 FF as RGBx. Copying the bytes into the integer keeps their memory order when Send stores
    // it as one pixel.
    const uint8_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    uint8_t bytes[4];
    if (format == SPA_VIDEO_FORMAT_BGRx || format == SPA_VIDEO_FORMAT_BGRA) {
        bytes[0] = b, bytes[1] = g, bytes[2] = r;
    } else {
        bytes[0] = r, bytes[1] = g, bytes[2] = b;
    }
    bytes[3] = 0xFF;
    uint32_t pixel;
    std::memcpy(&pixel, bytes, 4);
    return pixel;
}

}  // namespace

// Shared by the test's thread and the loop thread. The stream listener holds a pointer to it, so
// it must stay at one address, which the unique_ptr in the class provides.
struct PipeWireVideoSource::State {
    int width = 0;
    int height = 0;
    spa_video_format format = SPA_VIDEO_FORMAT_BGRx;
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_stream* stream = nullptr;
    // Registered with the stream in the constructor, and stays in the stream's listener list while
    // the stream lives.
    spa_hook listener{};
    // Under the loop lock.
    bool streaming = false;  // linked and running: a trigger runs the graph
    uint32_t left = 0;
    uint32_t right = 0;
    // Atomic because FramesSent reads it without the loop lock.
    std::atomic<uint64_t> sent{0};

    static void OnStateChanged(void* data, pw_stream_state, pw_stream_state state, const char*) {
        static_cast<State*>(data)->streaming = state == PW_STREAM_STATE_STREAMING;
    }

    // Runs on the loop thread once a format is fixed, and ignores a null param (format cleared) or
    // any other id. It replies with the buffer layout: 2 to 8 buffers (4 preferred) and one plane
    // of tightly packed 32-bit rows in memfd memory. Example: 640x480 gives stride 2560 and size
    // 1228800.
    static void OnParamChanged(void* data, uint32_t id, const spa_pod* param) {
        auto* self = static_cast<State*>(data);
        if (id != SPA_PARAM_Format || !param) return;
        const int stride = self->width * 4;
        uint8_t buffer[256];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        const spa_pod* params[1];
        params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
            SPA_POD_CHOICE_RANGE_Int(4, 2, 8), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1), SPA_PARAM_BUFFERS_size,
            SPA_POD_Int(stride * self->height), SPA_PARAM_BUFFERS_stride, SPA_POD_Int(stride),
            SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int(1 << SPA_DATA_MemFd)));
        pw_stream_update_params(self->stream, params, 1);
    }

    // Fills a free buffer and queues it; false when none is free (nobody linked yet, or the
    // consumer holds them all).
    bool Send() {
        // Outside streaming no buffer is taken, so a frame is never queued before a consumer is
        // linked.
        pw_buffer* b = stream && streaming ? pw_stream_dequeue_buffer(stream) : nullptr;
        if (!b) return false;
        spa_data& d = b->buffer->datas[0];
        // Without mapped memory there is nowhere to paint, so the buffer goes back and the caller
        // retries.
        if (!d.data) {
            pw_stream_queue_buffer(stream, b);
            return false;
        }
        const int stride = width * 4;
        const uint32_t l = PixelBytes(left, format);
        const uint32_t r = PixelBytes(right, format);
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(d.data) + static_cast<size_t>(y) * stride);
            // Columns below width/2 take the left colour. For width 5, columns 0 and 1 are left
            // and columns 2 to 4 are right.
            for (int x = 0; x < width; ++x) row[x] = x < width / 2 ? l : r;
        }
        d.chunk->offset = 0;
        d.chunk->stride = stride;
        d.chunk->size = static_cast<uint32_t>(stride * height);
        d.chunk->flags = 0;
        pw_stream_queue_buffer(stream, b);
        // A cycle of the graph this node drives takes the queued frame to the consumer.
        pw_stream_trigger_process(stream);
        sent.fetch_add(1);
        return true;
    }
};

PipeWireVideoSource::PipeWireVideoSource(int fd, int width, int height, Format format)
    : state_(std::make_unique<State>()) {
    pw_init(nullptr, nullptr);
    State& s = *state_;
    s.width = width;
    s.height = height;
    s.format = SpaFormat(format);
    s.loop = pw_thread_loop_new("kv-test-source", nullptr);
    s.context = pw_context_new(pw_thread_loop_get_loop(s.loop), nullptr, 0);
    // The loop thread runs from here on, so every later touch of the context, core or stream is
    // done with the loop lock held.
    pw_thread_loop_start(s.loop);
    pw_thread_loop_lock(s.loop);
    s.core = pw_context_connect_fd(s.context, fd, nullptr, 0);
    // A failed connection leaves stream null, which Node reports as 0 and Send as no buffer.
    if (s.core) {
        s.stream = pw_stream_new(s.core, "kv-test-screen",
                                 pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_MEDIA_TYPE, "Video",
                                                   PW_KEY_MEDIA_CATEGORY, "Source", nullptr));
        // Static because the stream keeps a pointer to these events for as long as the listener is
        // registered.
        static const pw_stream_events events = [] {
            pw_stream_events e{};
            e.version = PW_VERSION_STREAM_EVENTS;
            e.state_changed = State::OnStateChanged;
            e.param_changed = State::OnParamChanged;
            return e;
        }();
        pw_stream_add_listener(s.stream, &s.listener, &events, &s);
        uint8_t buffer[512];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        spa_rectangle size{static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
        spa_fraction rate{0, 1};
        const spa_pod* params[1];
        params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
            SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
            SPA_FORMAT_VIDEO_format, SPA_POD_Id(s.format), SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size),
            SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate)));
        // DRIVER makes this node time its own graph, which is why Send triggers each cycle.
        // MAP_BUFFERS maps the buffers so Send can write through data.
        pw_stream_connect(s.stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                          static_cast<pw_stream_flags>(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
    }
    pw_thread_loop_unlock(s.loop);
}

// The stream goes first (End), then the core, both under the lock. Only after the loop thread
// stops are the context and loop destroyed, so no callback can reach a State being torn down.
PipeWireVideoSource::~PipeWireVideoSource() {
    End();
    State& s = *state_;
    pw_thread_loop_lock(s.loop);
    if (s.core) pw_core_disconnect(s.core);
    s.core = nullptr;
    pw_thread_loop_unlock(s.loop);
    pw_thread_loop_stop(s.loop);
    pw_context_destroy(s.context);
    pw_thread_loop_destroy(s.loop);
}

uint32_t PipeWireVideoSource::Node() {
    State& s = *state_;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        pw_thread_loop_lock(s.loop);
        // The id reads PW_ID_ANY until the daemon has registered the node.
        const uint32_t node = s.stream ? pw_stream_get_node_id(s.stream) : PW_ID_ANY;
        pw_thread_loop_unlock(s.loop);
        if (node != PW_ID_ANY) return node;
        // No stream means the connection failed, so there is nothing to wait for.
        if (!s.stream || std::chrono::steady_clock::now() > end) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool PipeWireVideoSource::Paint(uint32_t left, uint32_t right) {
    State& s = *state_;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        pw_thread_loop_lock(s.loop);
        // The colours are stored in State, so they stay set for any later Send.
        s.left = left;
        s.right = right;
        const bool sent = s.Send();
        pw_thread_loop_unlock(s.loop);
        if (sent) return true;
        // Polls every 5 ms. The lock is released between tries so the loop thread can handle
        // buffers the consumer gives back.
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

uint64_t PipeWireVideoSource::FramesSent() const { return state_->sent.load(); }

void PipeWireVideoSource::End() {
    State& s = *state_;
    pw_thread_loop_lock(s.loop);
    // The stream pointer is nulled, so a second End, including the one in the destructor, does
    // nothing.
    if (s.stream) pw_stream_destroy(s.stream);
    s.stream = nullptr;
    pw_thread_loop_unlock(s.loop);
}

}  // namespace kv::test

#pragma once
// The screen as a PipeWire video stream: the consumer side of the stream the desktop portal
// opens for us on a Wayland session. It connects on a file descriptor the caller got (the
// portal's OpenPipeWireRemote), asks the session manager to link it to one node, and takes
// raw 32-bit frames (BGRx, RGBx, BGRA, RGBA) in shared memory.
//
// Frames arrive on PipeWire's own thread, and only when the screen changed (the compositor
// sends none for a still screen). Of those only the newest is kept, still in the stream's
// buffer: the older one goes straight back to the producer. Capture copies the kept frame
// out and gives the buffer back, so a frame that nobody asks for costs no copy, and what the
// sampler reduces can never be unmapped under it by a new negotiation.
//
// Threading: one thread at a time calls the ScreenCapture functions (the sampler); they take
// PipeWire's loop lock only for short moves (and one frame's copy), never across a wait.
// Includes no PipeWire header: the stream's state lives in the source.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lighting/ScreenCapture.h"

namespace kv {

class PipeWireCapture : public ScreenCapture {
public:
    // Connects on `fd` (taken over: closed by the object, also on failure) to the stream of
    // node `node`. Null, with a short reason in `why`, when PipeWire cannot be reached.
    static std::unique_ptr<PipeWireCapture> Open(int fd, uint32_t node, std::string* why);
    ~PipeWireCapture() override;
    PipeWireCapture(const PipeWireCapture&) = delete;
    PipeWireCapture& operator=(const PipeWireCapture&) = delete;

    // Connects the stream to the node; Unfollow disconnects it and drops the kept frames.
    bool Follow() override;
    void Unfollow() override;
    bool Following() const override { return following_; }

    // True when a frame came since the last Capture.
    bool Changed() override;
    // The newest frame; the last one copied when none came since; null before the first.
    const ScreenImage* Capture() override;

    // The node went away (the stream ended), the stream failed or the connection broke.
    bool Lost() const override;
    std::string LostReason() const override;

    // Frames PipeWire handed us so far, kept or not (for tests).
    uint64_t FramesReceived() const;

private:
    struct State;
    explicit PipeWireCapture(std::unique_ptr<State> state);

    std::unique_ptr<State> state_;
    bool following_ = false;
    std::vector<uint8_t> copy_;  // the last frame Capture gave
    ScreenImage picture_;
};

}  // namespace kv

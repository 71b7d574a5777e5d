#pragma once
// A video node of the test's own on a PipeWire daemon, standing where the compositor's screen
// cast stands on a desktop: it drives itself and sends a frame only when painted, left half
// one colour and right half another, in the 32-bit format it was made with.
#include <atomic>
#include <cstdint>
#include <memory>

namespace kv::test {

class PipeWireVideoSource {
public:
    // SPA video format numbers of the four formats the capture takes.
    enum class Format { kBGRx, kRGBx, kBGRA, kRGBA };

    // Connects on `fd` (taken over) and publishes the node; Node() is 0 when that failed.
    PipeWireVideoSource(int fd, int width, int height, Format format);
    ~PipeWireVideoSource();
    PipeWireVideoSource(const PipeWireVideoSource&) = delete;
    PipeWireVideoSource& operator=(const PipeWireVideoSource&) = delete;

    // The node's id once the daemon gave one (waits up to 10 s); 0 when it did not.
    uint32_t Node();
    // Paints the halves (0x00BBGGRR) and sends one frame, waiting up to 10 s for a buffer the
    // consumer gave back; false when none came (nobody linked).
    bool Paint(uint32_t left, uint32_t right);
    uint64_t FramesSent() const;
    // Takes the node away, as a closed screen cast does.
    void End();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace kv::test

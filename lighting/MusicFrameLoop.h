#pragma once
// The music picture's frame loop: a thread that, while someone uses the picture, takes the
// recorded packets every 15 ms, feeds them to the visualiser and draws a frame. Once nobody
// has asked for the picture for a moment it stops recording and sleeps until asked again.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "lighting/AudioCapture.h"

namespace kv {

class Visualizer;

class MusicFrameLoop {
public:
    static constexpr std::chrono::milliseconds kFramePeriod{15};
    // Without a Keep for this long the loop stops: the live step asks every 16 ms.
    static constexpr std::chrono::milliseconds kLinger{250};

    MusicFrameLoop(Visualizer& visualizer, AudioCapture& capture);
    ~MusicFrameLoop();
    MusicFrameLoop(const MusicFrameLoop&) = delete;
    MusicFrameLoop& operator=(const MusicFrameLoop&) = delete;

    // Any thread: frames keep coming for kLinger from now.
    void Keep();
    // Any thread: no more frames, recording stops.
    void Halt();
    // Frames drawn so far.
    uint64_t Frames() const;

private:
    void Run();

    Visualizer& visualizer_;
    AudioCapture& capture_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::chrono::steady_clock::time_point until_{};
    bool quit_ = false;
    uint64_t frames_ = 0;
    std::vector<AudioPacket> packets_;  // frame loop thread only
    std::thread thread_;
};

}  // namespace kv

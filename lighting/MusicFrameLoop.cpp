/*
 * One thread draws the music picture while Keep calls keep arriving. Each frame takes the recorded
 * packets, feeds them to the visualiser and draws. until_, quit_ and frames_ are shared under
 * mutex_: Keep pushes until_ forward, Halt sets it to the epoch, and the thread sleeps on wake_
 * once until_ has passed. The packet consumer is switched on with the first frame and off when the
 * loop idles or ends.
 */
#include "lighting/MusicFrameLoop.h"

#include "lighting/Visualizer.h"

namespace kv {

using Clock = std::chrono::steady_clock;

MusicFrameLoop::MusicFrameLoop(Visualizer& visualizer, AudioCapture& capture)
    : visualizer_(visualizer), capture_(capture), thread_([this] { Run(); }) {}

MusicFrameLoop::~MusicFrameLoop() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void MusicFrameLoop::Keep() {
    bool was_idle = false;
    {
        std::lock_guard lock(mutex_);
        // The thread is woken only if it was idle; while it draws, its wait_until checks until_
        // again on its own.
        was_idle = until_ <= Clock::now();
        until_ = Clock::now() + kLinger;
    }
    if (was_idle) wake_.notify_all();
}

void MusicFrameLoop::Halt() {
    {
        std::lock_guard lock(mutex_);
        until_ = {};
    }
    wake_.notify_all();
}

uint64_t MusicFrameLoop::Frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

void MusicFrameLoop::Run() {
    std::unique_lock lock(mutex_);
    // recording tracks whether this thread switched the packet consumer on, so it is switched off
    // exactly once.
    bool recording = false;
    auto next = Clock::now();
    while (!quit_) {
        if (until_ <= Clock::now()) {
            if (recording) {
                // The lock is dropped around the capture calls and the drawing, so Keep and Halt
                // never wait for a frame.
                lock.unlock();
                capture_.SetActive(AudioCapture::Consumer::kPackets, false);
                lock.lock();
                recording = false;
            }
            // Asleep until the picture is wanted again.
            wake_.wait(lock, [this] { return quit_ || until_ > Clock::now(); });
            next = Clock::now();
            continue;
        }
        lock.unlock();
        if (!recording) {
            capture_.SetActive(AudioCapture::Consumer::kPackets, true);
            recording = true;
        }
        capture_.TakePackets(packets_);
        for (const AudioPacket& packet : packets_) visualizer_.Feed(packet.samples, packet.frames);
        visualizer_.Frame();
        lock.lock();
        ++frames_;
        next += kFramePeriod;
        // A late frame does not make the next ones hurry to catch up.
        if (next < Clock::now()) next = Clock::now();
        // Halt, or an expired until_, ends the wait early through the predicate.
        wake_.wait_until(lock, next, [this] { return quit_ || until_ <= Clock::now(); });
    }
    if (recording) {
        lock.unlock();
        capture_.SetActive(AudioCapture::Consumer::kPackets, false);
    }
}

}  // namespace kv

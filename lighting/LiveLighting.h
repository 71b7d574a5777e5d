#pragma once
// The music and screen modes at work: the device worker's live step. For the legacy family it
// takes the keys' colours from the music picture or the screen grid, shows them on the
// lighting page's picture while someone looks and streams them to the keyboard on a cable.
// For the current family the keyboard draws the music itself: the recording's 16-bit blocks
// go to the level sender, one level per block, from the recording's thread.
//
// Nothing runs while no music or screen mode is the lighting or no keyboard is there: the
// worker stops the step, which stops recording, the frame loop and the screen sampler.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "device/ILiveColourStep.h"
#include "device/LegacyReports.h"
#include "device/Selections.h"
#include "lighting/KeyMatrixSampler.h"
#include "lighting/LiveModule.h"
#include "lighting/VisualizerImage.h"

namespace kv {

class PageBridge;

class LiveLighting : public ILiveColourStep {
public:
    // Streams one frame of key colours (the legacy family's live frame); true when it went out.
    using Streamer = std::function<bool(const JobSnapshot&, std::span<const KeyColour>)>;
    // One block of 16-bit sound for the current family's level sender (recording thread).
    using LevelSender = std::function<void(std::span<const int16_t>)>;

    LiveLighting(PageBridge& pages, Streamer stream, LevelSender level);
    ~LiveLighting() override;

    bool Step(const JobSnapshot& now) override;
    void Stop() override;

    // Why the music or the screen cannot be followed here; empty when it can.
    std::string MusicUnavailable() const;
    std::string ScreenUnavailable() const;
    // Where the screen mode keeps the desktop portal's restore token (Wayland); set before the
    // screen mode first runs. The store's functions are called on the screen's own threads.
    void SetScreenTokens(PortalSession::TokenStore tokens);
    // Frames the keyboard was sent, for tests and benchmarks.
    uint64_t FramesSent() const { return frames_sent_.load(); }

private:
    // Made on first use, so a program that never follows the music or the screen loads
    // neither the module nor a recording connection nor their threads. Null when the module
    // cannot be loaded.
    IMusicEngine* MusicEngines();
    IScreenEngine* Screen();
    bool StepEngines(const JobSnapshot& now);
    bool StepMusic(const JobSnapshot& now);
    bool StepScreen(const JobSnapshot& now);
    void Show(const JobSnapshot& now);
    void Notice(std::string text);

    PageBridge& pages_;
    Streamer stream_;
    LevelSender level_;
    LiveModule module_;
    mutable std::mutex engines_mutex_;  // the two pointers below, for the status calls
    std::unique_ptr<IMusicEngine> music_;
    std::unique_ptr<IScreenEngine> screen_;
    PortalSession::TokenStore screen_tokens_;
    // Worker thread only.
    VisualizerSettings applied_{};
    bool settings_applied_ = false;
    std::unique_ptr<KeyMatrixSampler> sampler_;
    uint64_t screen_samples_ = 0;
    bool levels_on_ = false;
    std::string notice_;  // the last one the page was given
    std::vector<KeyColour> colours_;
    std::atomic<uint64_t> frames_sent_{0};
};

}  // namespace kv

/*
 * Puts the recording, the visualiser and the frame loop behind IMusicEngine. Recorded blocks go to
 * the level sender, while picture calls pass to the frame loop and the visualiser.
 */
#include "lighting/MusicEngine.h"

namespace kv {

MusicEngine::MusicEngine(LevelSender level) : level_(std::move(level)) {
    // The callback is set before Start and runs on the recording's thread.
    audio_.SetBlockCallback([this](const AudioCapture::Block& block) { level_(block.samples); });
    audio_.Start();
}

MusicEngine::~MusicEngine() = default;

void MusicEngine::SetLevels(bool on, std::chrono::milliseconds period) {
    // The period is updated on every call with on, even while blocks are already flowing. Only a
    // change of state switches the consumer.
    if (on) audio_.SetBlockPeriod(period);
    if (on == levels_) return;
    levels_ = on;
    audio_.SetActive(AudioCapture::Consumer::kBlocks, on);
}

void MusicEngine::Apply(const MusicLayerData& layer) { visualizer_.Apply(layer); }

void MusicEngine::Keep() { frames_.Keep(); }

void MusicEngine::Halt() { frames_.Halt(); }

std::shared_ptr<const VisualizerImage> MusicEngine::Image() const { return visualizer_.Image(); }

std::string MusicEngine::Unavailable() const {
    // Still connecting is not a reason to worry the user.
    const AudioCapture::State state = audio_.GetState();
    if (state != AudioCapture::State::kNoServer && state != AudioCapture::State::kNoOutput) return {};
    return audio_.Reason();
}

}  // namespace kv

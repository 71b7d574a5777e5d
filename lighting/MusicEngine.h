#pragma once
// The music mode's engines of the live module: the recording, the visualiser and the frame
// loop that feeds one to the other. The recording connects when this is made.
#include "lighting/AudioCapture.h"
#include "lighting/IMusicEngine.h"
#include "lighting/MusicFrameLoop.h"
#include "lighting/Visualizer.h"

namespace kv {

class MusicEngine : public IMusicEngine {
public:
    explicit MusicEngine(LevelSender level);
    ~MusicEngine() override;

    void SetLevels(bool on, std::chrono::milliseconds period) override;
    void Apply(const MusicLayerData& layer) override;
    void Keep() override;
    void Halt() override;
    std::shared_ptr<const VisualizerImage> Image() const override;
    std::string Unavailable() const override;

private:
    const LevelSender level_;
    AudioCapture audio_;
    Visualizer visualizer_;
    MusicFrameLoop frames_{visualizer_, audio_};
    bool levels_ = false;  // the live step's thread only
};

}  // namespace kv

#pragma once
// The music mode's engines as the live step drives them: the recording of what the machine
// plays, the visualiser and its frame loop. Built into the live module (see LiveModule).
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "lighting/VisualizerImage.h"
#include "store/MusicLayerData.h"

namespace kv {

class IMusicEngine {
public:
    // One block of 16-bit sound, on the recording's thread.
    using LevelSender = std::function<void(std::span<const int16_t>)>;

    virtual ~IMusicEngine() = default;

    // Blocks of `period` go to the level sender while on (the keyboard draws the effect);
    // called on every live step while it is.
    virtual void SetLevels(bool on, std::chrono::milliseconds period) = 0;
    // The visualiser's settings; any thread.
    virtual void Apply(const MusicLayerData& layer) = 0;
    // Frames keep coming for a moment from now / stop at once, and the recording with them.
    virtual void Keep() = 0;
    virtual void Halt() = 0;
    // The last frame drawn.
    virtual std::shared_ptr<const VisualizerImage> Image() const = 0;
    // Why nothing can be recorded (no sound server, no output); empty while it can or while
    // it is still connecting.
    virtual std::string Unavailable() const = 0;
};

}  // namespace kv

#pragma once
// The worker's idle step while a music or screen mode is the lighting and a keyboard is
// there: colour the picture and stream the frame, or start what sends on its own.
#include "device/JobSnapshot.h"

namespace kv {

class ILiveColourStep {
public:
    virtual ~ILiveColourStep() = default;
    // True to be stepped again at the worker's rhythm; false when nothing changes per step
    // (the worker then sleeps until a job or a changed selection wakes it).
    virtual bool Step(const JobSnapshot& now) = 0;
    // The mode was left or the keyboard went: nothing follows the sound or the screen now.
    virtual void Stop() {}
};

}  // namespace kv

#pragma once
// The worker's idle step while the lighting page shows a music or screen mode on a legacy
// keyboard: colour the picture and stream the frame.
#include "device/JobSnapshot.h"

namespace kv {

class ILiveColourStep {
public:
    virtual ~ILiveColourStep() = default;
    virtual void Step(const JobSnapshot& now) = 0;
};

}  // namespace kv

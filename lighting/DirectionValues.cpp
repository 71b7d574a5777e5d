/*
 * Maps each direction radio to the value it stores in LightData.direction and back again; left and
 * right shift up by one on the current family, so the checked radio is found by comparing with
 * that family's own left value.
 */
#include "lighting/DirectionValues.h"

#include "lighting/LightControls.h"

namespace kv {

using namespace lightctl;

std::optional<int> DirectionValues::Stored(int radioId, int deviceType) {
    // The current family's firmware counts directions from 1.
    const int left = IsCurrentFamily(deviceType) ? 1 : 0;
    switch (radioId) {
        case kLeftRadio: return left;
        case kRightRadio: return left + 1;
        case kTopRadio: return 2;
        case kBottomRadio: return 3;
        default: return std::nullopt;
    }
}

int DirectionValues::CheckedRadio(uint32_t bits, int direction, int deviceType) {
    // Any left/right value other than the family's left value checks the right radio: direction 1
    // on a legacy device (left 0) checks right, and so does 0 on the current family (left 1).
    if (bits & kLeftRight) return direction == *Stored(kLeftRadio, deviceType) ? kLeftRadio : kRightRadio;
    if (bits & kTopBottom) return direction == 2 ? kTopRadio : kBottomRadio;
    return 0;
}

}  // namespace kv

#pragma once
// What a direction radio stores in LightData.direction and which radio a stored value
// checks. The two device families count left/right differently; top and bottom store 2
// and 3 on both.
#include <cstdint>
#include <optional>

namespace kv {

class DirectionValues {
public:
    // The value radio 79 (left), 80 (right), 81 (top) or 82 (bottom) stores; nullopt for
    // any other id.
    static std::optional<int> Stored(int radioId, int deviceType);

    // The radio checked for a stored direction under a mode's bits: left/right when the
    // mode has bit 0x4 (left unless the value is the left value), else top/bottom when it
    // has 0x8 (top only for 2); 0 when the mode has no direction.
    static int CheckedRadio(uint32_t bits, int direction, int deviceType);
};

}  // namespace kv

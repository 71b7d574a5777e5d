#pragma once
// Which lighting-page controls a mode's capability bits show.
#include <cstdint>
#include <set>
#include <vector>

namespace kv {

class CapabilityTable {
public:
    // The controls one capability bit shows on its own. The top/bottom radios yield to the
    // left/right ones: ShownControls leaves them out when both bits are set.
    static std::vector<int> ControlsOf(uint32_t bit, int deviceType);

    // Every control the bits show; the music controls depend on the device family.
    static std::set<int> ShownControls(uint32_t bits, int deviceType);

    // Every control whose visibility the mode decides; the page hides those not shown.
    static const std::vector<int>& ModeControls();
};

}  // namespace kv

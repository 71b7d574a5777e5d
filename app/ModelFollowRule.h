#pragma once
// When the window should move to the keyboard that is plugged in. Most people own one
// keyboard: when the current model has none there and exactly one catalogue model has, that
// one becomes current. It acts only when what is plugged in has changed, so a model chosen by
// hand while its keyboard is away stays until the user plugs or unplugs something.
#include <optional>
#include <vector>

namespace kv {

class ModelFollowRule {
public:
    // `present`: the device types found by a refresh, in any order, repeats allowed. Returns
    // the device type to switch to, or 0 to stay.
    int Next(int current, std::vector<int> present);

private:
    std::optional<std::vector<int>> last_present_;
};

}  // namespace kv

/*
 * Takes `present` by value, sorts and deduplicates it, and proposes a switch only when that set
 * differs from the last call's (the first call always differs), lacks `current` and holds exactly
 * one type.
 */
#include "app/ModelFollowRule.h"

#include <algorithm>

namespace kv {

int ModelFollowRule::Next(int current, std::vector<int> present) {
    std::sort(present.begin(), present.end());
    present.erase(std::unique(present.begin(), present.end()), present.end());
    if (last_present_ == present) return 0;
    last_present_ = present;
    if (std::find(present.begin(), present.end(), current) != present.end()) return 0;
    return present.size() == 1 ? present.front() : 0;
}

}  // namespace kv

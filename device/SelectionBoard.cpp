/*
 * Guards one Selections value: Snapshot copies it, and Publish edits it in place and then runs the
 * hook.
 */
#include "device/SelectionBoard.h"

namespace kv {

Selections SelectionBoard::Snapshot() const {
    std::lock_guard lock(mutex_);
    return value_;
}

void SelectionBoard::Publish(const std::function<void(Selections&)>& change) {
    {
        std::lock_guard lock(mutex_);
        change(value_);
    }
    if (hook_) hook_();
}

}  // namespace kv

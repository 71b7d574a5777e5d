#include "device/RemapTableSlot.h"

namespace kv {

void RemapTableSlot::ApplyRemapTable(int profile, int layer) {
    std::lock_guard lock(mutex_);
    last_profile_ = profile;
    ++applies_;
    if (target_) target_->ApplyRemapTable(profile, layer);
}

void RemapTableSlot::SetTarget(IRemapTable* target) {
    std::lock_guard lock(mutex_);
    target_ = target;
}

}  // namespace kv

/*
 * Records each ApplyRemapTable call and forwards it to the current target under one mutex.
 * SetTarget replays the last call, so a late target catches up.
 */
#include "device/RemapTableSlot.h"

namespace kv {

void RemapTableSlot::ApplyRemapTable(int profile, int layer) {
    std::lock_guard lock(mutex_);
    last_profile_ = profile;
    last_layer_ = layer;
    ++applies_;
    if (target_) target_->ApplyRemapTable(profile, layer);
}

void RemapTableSlot::SetTarget(IRemapTable* target) {
    std::lock_guard lock(mutex_);
    target_ = target;
    if (target_ && applies_ > 0) target_->ApplyRemapTable(last_profile_, last_layer_);
}

}  // namespace kv

/*
 * Tracks one recording connection by a nonzero id, where 0 means none. Each key is routed by
 * whether it goes down during a recording, and a bitset of usages pressed while recording lets
 * their releases follow them.
 */
#include "driver/RecordingGate.h"

namespace kv::vhid {

bool RecordingGate::Start(uint64_t connection) {
    if (recorder_ != 0 && recorder_ != connection) return false;
    recorder_ = connection;
    return true;
}

bool RecordingGate::Stop(uint64_t connection) {
    if (recorder_ == 0 || recorder_ != connection) return false;
    recorder_ = 0;
    return true;
}

uint64_t RecordingGate::End() {
    const uint64_t was = recorder_;
    recorder_ = 0;
    return was;
}

RecordingGate::Route RecordingGate::OnKey(uint16_t usage, bool pressed, bool filter_holds) {
    if (pressed) {
        if (filter_holds || !Recording()) {
            // This press's release belongs to the filter now, whatever the recorder had.
            recorded_down_.reset(usage);
            return Route::kFilter;
        }
        recorded_down_.set(usage);
        return Route::kRecord;
    }
    // A release whose press went to the filter, or was never seen, stays with the filter.
    if (!recorded_down_.test(usage)) return Route::kFilter;
    recorded_down_.reset(usage);
    return Recording() ? Route::kRecord : Route::kDrop;
}

}  // namespace kv::vhid

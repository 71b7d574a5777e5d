#pragma once
// Where the pages call ApplyRemapTable. The driver bridge plugs itself in when it has found the
// driver; until then (and while it is away) calls are only counted, so nothing the pages do
// depends on whether the bridge is there. Calls are serialised: each one restarts the bridge's
// event reader.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "device/IRemapTable.h"

namespace kv {

class RemapTableSlot : public IRemapTable {
public:
    void ApplyRemapTable(int profile, int layer) override;
    // The bridge, or null to detach it. A bridge that arrives after the pages applied a profile
    // gets that profile at once.
    void SetTarget(IRemapTable* target);

    // What the last call handed over, and how many calls there were (tests, the automation).
    uint64_t Applies() const { return applies_.load(); }
    int LastProfile() const { return last_profile_.load(); }

private:
    std::mutex mutex_;
    IRemapTable* target_ = nullptr;
    std::atomic<uint64_t> applies_{0};
    std::atomic<int> last_profile_{0};
    int last_layer_ = 0;
};

}  // namespace kv

#pragma once
// The published selections: the UI thread writes, any thread takes a copy.
#include <functional>
#include <mutex>

#include "device/Selections.h"

namespace kv {

class SelectionBoard {
public:
    Selections Snapshot() const;
    // Changes the published value in one step; the change hook runs after, outside the lock.
    void Publish(const std::function<void(Selections&)>& change);
    // Called after every Publish (e.g. to wake the worker, whose idle step may now run).
    // Set it before other threads publish.
    void SetChangeHook(std::function<void()> hook) { hook_ = std::move(hook); }

private:
    mutable std::mutex mutex_;
    Selections value_;
    std::function<void()> hook_;
};

}  // namespace kv

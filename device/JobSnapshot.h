#pragma once
// Everything a device job reads besides the store and the keyboard, fixed when it starts.
#include <atomic>
#include <memory>

#include "device/Selections.h"
#include "model/KeyboardModel.h"

namespace kv {

struct JobSnapshot {
    Selections selections;
    std::shared_ptr<const KeyboardModel> model = std::make_shared<const KeyboardModel>();
    int device_type = 0;
    int connection_mode = -1;  // 0 cable, 1 and 2 wireless, -1 none
    // Set when the worker is stopping: long jobs end at their next report.
    const std::atomic<bool>* cancel = nullptr;

    bool Cancelled() const { return cancel && cancel->load(); }
    bool Wireless() const { return connection_mode == 1 || connection_mode == 2; }
};

}  // namespace kv

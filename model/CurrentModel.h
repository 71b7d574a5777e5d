#pragma once
// The current keyboard model: immutable, replaced whole. Readers keep the copy they took for
// as long as they need it, so a model change never alters a model someone is reading.
#include <memory>
#include <mutex>

#include "model/KeyboardModel.h"

namespace kv {

class CurrentModel {
public:
    CurrentModel() : model_(std::make_shared<const KeyboardModel>()) {}

    std::shared_ptr<const KeyboardModel> Get() const {
        std::lock_guard lock(mutex_);
        return model_;
    }
    void Set(std::shared_ptr<const KeyboardModel> model) {
        std::lock_guard lock(mutex_);
        model_ = std::move(model);
    }
    int DeviceType() const { return Get()->device_type; }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const KeyboardModel> model_;
};

}  // namespace kv

#pragma once
// A FIFO shared between threads; the lock is held for one append or one removal only.
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace kv {

template <typename T>
class LockedQueue {
public:
    // Called after every push, outside the lock (e.g. to wake the consumer). Set it before
    // other threads push.
    void SetPushHook(std::function<void()> hook) { hook_ = std::move(hook); }

    void Push(T value) {
        {
            std::lock_guard lock(mutex_);
            items_.push_back(std::move(value));
        }
        if (hook_) hook_();
    }
    // Appends unless an equal value is still waiting; false when it was already there.
    bool PushUnlessQueued(T value) {
        {
            std::lock_guard lock(mutex_);
            for (const T& item : items_)
                if (item == value) return false;
            items_.push_back(std::move(value));
        }
        if (hook_) hook_();
        return true;
    }
    std::optional<T> Front() const {
        std::lock_guard lock(mutex_);
        if (items_.empty()) return std::nullopt;
        return items_.front();
    }
    std::optional<T> Pop() {
        std::lock_guard lock(mutex_);
        if (items_.empty()) return std::nullopt;
        T value = std::move(items_.front());
        items_.pop_front();
        return value;
    }
    bool Empty() const {
        std::lock_guard lock(mutex_);
        return items_.empty();
    }
    size_t Size() const {
        std::lock_guard lock(mutex_);
        return items_.size();
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        items_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::deque<T> items_;
    std::function<void()> hook_;
};

}  // namespace kv

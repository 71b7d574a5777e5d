#pragma once
// The thread downloads run on, so a slow server never holds back a device job. Tasks run one
// after another; a task posted while one of the same kind waits or runs is dropped (pressing
// the update button twice downloads once). Destruction cancels a running transfer and waits.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kv {

class UpdateThread {
public:
    UpdateThread();
    ~UpdateThread();
    UpdateThread(const UpdateThread&) = delete;
    UpdateThread& operator=(const UpdateThread&) = delete;

    // False when a task of this kind is already waiting or running.
    bool Post(int kind, std::function<void()> task);
    bool Busy(int kind) const;
    // Turns true when the thread is asked to stop; transfers watch it.
    const std::atomic<bool>& CancelFlag() const { return cancel_; }

private:
    void Run();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::pair<int, std::function<void()>>> tasks_;
    int running_ = -1;
    bool stop_ = false;
    std::atomic<bool> cancel_{false};
    std::thread thread_;
};

}  // namespace kv

/*
 * One worker thread takes tasks from a queue guarded by mutex_. It runs each task with the lock
 * released and keeps the task's kind in running_, so Post and Busy can refuse or report a
 * duplicate meanwhile.
 */
#include "update/UpdateThread.h"

#include <pthread.h>

namespace kv {

// thread_ is the last member, so the thread starts only after the queue and flags are constructed.
UpdateThread::UpdateThread() : thread_([this] { Run(); }) {}

UpdateThread::~UpdateThread() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        tasks_.clear();
    }
    // Queued tasks are dropped; only the running one is told to stop through cancel_, and join
    // waits for it to return.
    cancel_ = true;
    wake_.notify_all();
    thread_.join();
}

bool UpdateThread::Post(int kind, std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (stop_ || running_ == kind) return false;
        for (const auto& [k, t] : tasks_)
            if (k == kind) return false;
        tasks_.emplace_back(kind, std::move(task));
    }
    wake_.notify_one();
    return true;
}

bool UpdateThread::Busy(int kind) const {
    std::lock_guard lock(mutex_);
    if (running_ == kind) return true;
    for (const auto& [k, t] : tasks_)
        if (k == kind) return true;
    return false;
}

void UpdateThread::Run() {
    pthread_setname_np(pthread_self(), "kv-update");
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stop_ || !tasks_.empty(); });
        if (stop_) return;
        auto [kind, task] = std::move(tasks_.front());
        tasks_.pop_front();
        running_ = kind;
        lock.unlock();
        task();
        lock.lock();
        running_ = -1;
    }
}

}  // namespace kv

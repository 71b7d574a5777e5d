/*
 * Runs the derived ThreadStep once or on a steady-clock rhythm on its own thread; Stop, Wake and
 * the body share one mutex and condition variable, with finished_ as the end signal Stop waits on.
 */
#include "device/CThreadBasic.h"

namespace kv {

CThreadBasic::~CThreadBasic() {
    run_ = false;
    cv_.notify_all();
    Join();
}

int CThreadBasic::Start(bool loop, std::chrono::milliseconds period) {
    if (run_.load()) return 0;
    Join();  // a previous run that outlived its Stop wait
    loop_ = loop;
    period_ = period;
    start_tick_ = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(mutex_);
        // Cleared under the lock before the thread starts, so a Stop right after Start waits for
        // this run rather than seeing the last one's end.
        finished_ = false;
    }
    run_ = true;
    thread_ = std::thread(&CThreadBasic::Body, this);
    return 1;
}

bool CThreadBasic::Stop(std::chrono::milliseconds wait) {
    run_ = false;
    std::unique_lock lock(mutex_);
    cv_.notify_all();
    const bool ended = cv_.wait_for(lock, wait, [this] { return finished_; });
    lock.unlock();
    if (ended) Join();
    return ended;
}

void CThreadBasic::Wake() {
    std::lock_guard lock(mutex_);
    wake_ = true;
    cv_.notify_all();
}

void CThreadBasic::Join() {
    // Skips joining from the worker itself, since a thread joining its own thread is an error.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void CThreadBasic::Body() {
    if (!loop_) {
        ThreadStep();
    } else {
        // Deadlines on the steady clock keep the rhythm from drifting by the step's own time.
        auto next = std::chrono::steady_clock::now();
        while (run_.load()) {
            ThreadStep();
            next += NextPeriod();
            const auto now = std::chrono::steady_clock::now();
            // Example: with period 16 ms and a 40 ms step from t0, next is t0+16, already past, so
            // the wait ends at t0+56 and missed steps are not run in a burst.
            if (next < now) next = now + NextPeriod();  // a long job: resume the rhythm from here
            std::unique_lock lock(mutex_);
            cv_.wait_until(lock, next, [this] { return !run_.load() || wake_; });
            if (wake_) {
                wake_ = false;
                next = std::chrono::steady_clock::now();
            }
        }
    }
    std::lock_guard lock(mutex_);
    finished_ = true;
    cv_.notify_all();
}

}  // namespace kv

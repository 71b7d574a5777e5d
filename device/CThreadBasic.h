#pragma once
// A worker that calls its step over and over on its own thread, on a fixed rhythm.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace kv {

class CThreadBasic {
public:
    static constexpr std::chrono::milliseconds kDefaultPeriod{16};

    CThreadBasic() = default;
    CThreadBasic(const CThreadBasic&) = delete;
    CThreadBasic& operator=(const CThreadBasic&) = delete;
    // Derived classes must Stop() in their own destructor: the step is theirs.
    virtual ~CThreadBasic();

    // Starts the thread; 0 (and nothing done) when it is already running.
    int Start(bool loop = true, std::chrono::milliseconds period = kDefaultPeriod);
    // Clears the run flag and waits at most `wait` for the thread to end. False when it
    // had not ended by then; it is then joined by the next Start, Stop or the destructor,
    // so the step never outlives the object.
    bool Stop(std::chrono::milliseconds wait = std::chrono::milliseconds{1000});
    bool IsRunning() const { return run_.load(); }
    // Runs the next step now instead of at the end of the period (new work arrived); the
    // rhythm then continues from that step.
    void Wake();
    std::chrono::steady_clock::time_point StartTick() const { return start_tick_; }
    std::chrono::milliseconds Period() const { return period_; }

protected:
    virtual void ThreadStep() = 0;
    // The pause before the next step; the period unless a derived class knows better.
    virtual std::chrono::milliseconds NextPeriod() const { return period_; }

private:
    void Body();
    void Join();

    std::atomic<bool> run_{false};
    bool loop_ = true;
    std::chrono::milliseconds period_{kDefaultPeriod};
    std::chrono::steady_clock::time_point start_tick_{};

    // Manual-reset end event, and the wake-up for a sleeping body on Stop.
    std::mutex mutex_;
    std::condition_variable cv_;
    bool finished_ = true;
    bool wake_ = false;
    std::thread thread_;
};

}  // namespace kv

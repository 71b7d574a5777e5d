/*
 * Tests kv::CThreadBasic through a subclass whose step counts its runs and can sleep inside each
 * one. The tests cover the value Start returns, looping against a single step, Stop cutting a
 * period short, Wake, and Stop giving up after its bound.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "device/CThreadBasic.h"
#include "tests/support/KbsimProcess.h"

using namespace std::chrono_literals;

namespace {

class CountingThread : public kv::CThreadBasic {
public:
    explicit CountingThread(std::chrono::milliseconds stepTime = 0ms) : step_time_(stepTime) {}
    // The base thread calls ThreadStep on this object, so it is stopped here while the derived
    // members still exist.
    ~CountingThread() override { Stop(); }
    // Atomic because the thread's steps write it while the test reads it.
    std::atomic<int> steps{0};

protected:
    void ThreadStep() override {
        ++steps;
        if (step_time_ > 0ms) std::this_thread::sleep_for(step_time_);
    }

private:
    std::chrono::milliseconds step_time_;
};

}  // namespace

TEST(CThreadBasic, SecondStartWhileRunningDoesNothing) {
    CountingThread t;
    EXPECT_EQ(t.Start(), 1);
    EXPECT_TRUE(t.IsRunning());
    EXPECT_EQ(t.Start(), 0);
    EXPECT_TRUE(t.Stop());
    EXPECT_FALSE(t.IsRunning());
    // It can run again once stopped.
    EXPECT_EQ(t.Start(), 1);
    EXPECT_TRUE(t.Stop());
}

TEST(CThreadBasic, LoopCallsTheStepRepeatedlyUntilStopped) {
    CountingThread t;
    t.Start();
    while (t.steps < 5) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(t.Stop());
    const int after = t.steps;
    // A loop still running would add steps in 50 ms, so an unchanged count shows it ended.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(t.steps, after) << "a step ran after Stop returned";
}

TEST(CThreadBasic, WithoutLoopTheStepRunsOnce) {
    CountingThread t;
    t.Start(false);
    std::this_thread::sleep_for(60ms);
    EXPECT_TRUE(t.Stop());
    EXPECT_EQ(t.steps, 1);
}

TEST(CThreadBasic, StopWakesASleepingBody) {
    CountingThread t;
    // The ten-second period outlasts the 2000 ms bound below, so Stop succeeds only by cutting
    // that wait short.
    t.Start(true, 10s);  // would sleep ten seconds between steps
    while (t.steps < 1) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(t.Stop(2000ms));
}

TEST(CThreadBasic, WakeRunsTheNextStepAtOnce) {
    CountingThread t;
    t.Start(true, 10s);
    while (t.steps < 1) std::this_thread::sleep_for(1ms);
    t.Wake();
    EXPECT_TRUE(kv::test::WaitUntil([&] { return t.steps >= 2; }, 2s)) << "the step waited for its period";
    EXPECT_TRUE(t.Stop());
}

TEST(CThreadBasic, StopGivesUpAfterItsBoundButTheStepIsStillJoined) {
    auto t = std::make_unique<CountingThread>(300ms);
    t->Start();
    while (t->steps < 1) std::this_thread::sleep_for(1ms);
    // The 300 ms step outlasts the 20 ms bound, so Stop returns false with the step still running.
    EXPECT_FALSE(t->Stop(20ms));
    // Destroying the object waits for the running step instead of leaving it behind.
    t.reset();
}

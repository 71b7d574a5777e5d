/*
 * Checks LockedQueue from the two sides the worker uses. Two threads push disjoint ranges while
 * this thread pops, and each range must arrive in its own order with nothing lost. Front must show
 * the head without removing it.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "device/LockedQueue.h"

TEST(LockedQueue, KeepsEachPushersOrderUnderConcurrentPushes) {
    kv::LockedQueue<int> q;
    constexpr int kPerThread = 20000;
    auto pusher = [&q](int base) {
        for (int i = 0; i < kPerThread; ++i) q.Push(base + i);
    };
    std::thread a(pusher, 0), b(pusher, 1'000'000);
    // A consumer removes while they push, as the worker does.
    std::vector<int> seen;
    // Pop returns an empty optional when nothing is queued, so this loop spins until all 40000
    // values have arrived.
    while (seen.size() < 2 * kPerThread) {
        if (auto v = q.Pop()) seen.push_back(*v);
    }
    a.join();
    b.join();
    // lastB starts at 999'999, so the first value from the second pusher, 1'000'000, passes the +1
    // check.
    int lastA = -1, lastB = 999'999;
    for (int v : seen) {
        int& last = v >= 1'000'000 ? lastB : lastA;
        ASSERT_EQ(v, last + 1) << "FIFO order broken";
        last = v;
    }
    EXPECT_TRUE(q.Empty());
    EXPECT_FALSE(q.Pop().has_value());
}

TEST(LockedQueue, FrontLooksWithoutRemoving) {
    kv::LockedQueue<int> q;
    EXPECT_FALSE(q.Front().has_value());
    q.Push(7);
    q.Push(8);
    EXPECT_EQ(q.Front(), 7);
    EXPECT_EQ(q.Size(), 2u);
    EXPECT_EQ(q.Pop(), 7);
    EXPECT_EQ(q.Front(), 8);
}

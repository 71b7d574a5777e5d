// The program's bridge (key filter client, event thread, execution, macro playback) against a
// real driver service and simulated keyboard, without the window: what the thread checker
// runs over.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "device/AssignmentExecutor.h"
#include "device/FilterMonitor.h"
#include "device/LockedQueue.h"
#include "device/MacroPlayer.h"
#include "device/VHidev.h"
#include "store/ProfileStore.h"
#include "tests/driver/VhiddHarness.h"
#include "tests/support/KbsimProcess.h"
#include "tests/support/TempDir.h"

namespace kv::test {
namespace {

// Counts what reaches it.
class CountingProxy : public HidUsbFilter::IMonitorProxy {
public:
    int OnKeyEvent(int, int, bool) override {
        ++events;
        return 0;
    }
    std::atomic<int> events{0};
};

class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.Ready());
        std::filesystem::create_directory(data.path() + "/db");
        ASSERT_TRUE(store.OpenDeviceDatabase(data.path() + "/", "kb"));
        ProfileData p;
        p.name = "P";
        profile = store.AddProfile(p);
        device = std::make_unique<VHidev>(service.Socket());
        ASSERT_TRUE(device->FindVirtualDevice());
        monitor = std::make_unique<HidUsbFilter::FilterMonitor>(store, *device, service.Socket());
        executor = std::make_unique<AssignmentExecutor>(*monitor, *device, macros);
        ASSERT_TRUE(monitor->OpenFilter());
    }
    void TearDown() override {
        monitor.reset();
        device.reset();
    }
    void Assign(int key, int kind, int value) {
        KeyMacroData row;
        row.profile = profile;
        row.key_code = key;
        row.macro_type = kind;
        row.macro_value = value;
        row.macro_desc = "x";
        ASSERT_GT(store.SaveKeyAssignment(row), 0);
    }

    VhiddHarness service;
    TempDir data{"kv-bridge"};
    ProfileStore store;
    int profile = 0;
    LockedQueue<int> macros;
    std::unique_ptr<VHidev> device;
    std::unique_ptr<HidUsbFilter::FilterMonitor> monitor;
    std::unique_ptr<AssignmentExecutor> executor;
};

TEST_F(BridgeTest, EventsReachEachProxyOnceAndKeyFunctionsAreHeldAsLongAsTheKey) {
    Assign(4, 2, 5);   // A types B
    Assign(11, 3, 7);  // a macro key (queued only)
    CountingProxy counter;
    monitor->RegisterProxy(executor.get(), &AssignmentExecutor::OnKeyEvent, 0);
    monitor->RegisterProxy(executor.get(), &AssignmentExecutor::OnKeyEvent, 0);  // a second keeps one
    monitor->RegisterProxy(&counter);
    monitor->RegisterProxy(&counter);
    EXPECT_EQ(monitor->ProxyCount(), 2u);
    monitor->ApplyRemapTable(profile, 0);
    EXPECT_EQ(monitor->TableEntries(), 2u);

    const size_t before = service.Log().size();
    ASSERT_TRUE(service.Key("press", 4));
    auto log = service.LogAfter(before);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().hex, KeyboardHex({5}));
    ASSERT_TRUE(service.Key("release", 4));
    log = service.LogAfter(before + 1);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().hex, KeyboardHex({}));
    ASSERT_TRUE(WaitUntil([&] { return counter.events == 2; }));

    ASSERT_TRUE(service.Key("press", 11));
    ASSERT_TRUE(service.Key("release", 11));
    ASSERT_TRUE(WaitUntil([&] { return counter.events == 4; }));
    EXPECT_EQ(macros.Pop(), std::optional<int>(7)) << "one macro id per press";
    EXPECT_FALSE(macros.Pop());

    // Applying again while keys come in: the thread is stopped and started cleanly.
    std::thread presser([&] {
        for (int i = 0; i < 20; ++i) {
            service.Key("press", 4);
            service.Key("release", 4);
        }
    });
    for (int i = 0; i < 10; ++i) monitor->ApplyRemapTable(profile, 0);
    presser.join();
    monitor->ClearRemapTable();
    EXPECT_FALSE(device->KeyHeld(5)) << "an apply releases what was held";
}

TEST_F(BridgeTest, AStoredCodeBeyondSixteenBitsHoldsNoOtherKeyBack) {
    Assign(0x10004, 2, 5);  // would be A (4) cut to 16 bits
    Assign(6, 2, 7);        // C types D
    monitor->RegisterProxy(executor.get(), &AssignmentExecutor::OnKeyEvent, 0);
    monitor->ApplyRemapTable(profile, 0);
    EXPECT_EQ(monitor->TableEntries(), 1u);
    EXPECT_EQ(monitor->FindKey(4), nullptr);

    const size_t before = service.Log().size();
    ASSERT_TRUE(service.Key("press", 4));
    auto log = service.LogAfter(before);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().source, "passthrough") << "A types as A";
    EXPECT_EQ(log.back().hex, KeyboardHex({4}));
    ASSERT_TRUE(service.Key("release", 4));
    ASSERT_TRUE(service.Key("press", 6));
    log = service.LogAfter(before + 2);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().hex, KeyboardHex({7}));
    ASSERT_TRUE(service.Key("release", 6));
}

TEST_F(BridgeTest, AMacroPlaysItsRoundsAndACancelEndsItWithNothingHeld) {
    const int macro = store.AddMacro("m");
    MacroData data;
    store.GetMacro(macro, data);
    data.play_times = 2;
    store.UpdateMacroSettings(data);
    store.AddMacroRecord({0, macro, 2, 0, 0x41, 0, "A"});
    store.AddMacroRecord({0, macro, 3, 1, 0x41, 0, "A"});
    MacroPlayer player(store, *device);
    const size_t before = service.Log().size();
    player.Play(macro);
    const auto log = service.LogAfter(before, 8);
    int presses = 0;
    for (const LoggedReport& r : log) presses += r.report_id == 1 && r.hex == KeyboardHex({4});
    EXPECT_EQ(presses, 2);

    // A long macro cancelled from another thread (shutdown) ends released.
    const int slow = store.AddMacro("slow");
    store.GetMacro(slow, data);
    data.play_times = 1;
    store.UpdateMacroSettings(data);
    store.AddMacroRecord({0, slow, 2, 0, 0x41, 30000, "A"});
    store.AddMacroRecord({0, slow, 3, 1, 0x41, 0, "A"});
    std::thread play([&] { player.Play(slow); });
    ASSERT_TRUE(WaitUntil([&] { return device->KeyHeld(4); }));
    player.Cancel();
    play.join();
    EXPECT_FALSE(device->KeyHeld(4));
}

}  // namespace
}  // namespace kv::test

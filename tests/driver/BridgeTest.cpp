// The program's bridge (key filter client, event thread, execution, macro playback) against a
// real driver service and simulated keyboard, without the window: what the thread checker
// runs over.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include <signal.h>

#include <mutex>

#include "execution/AssignmentExecutor.h"
#include "execution/FilterMonitor.h"
#include "execution/MacroPlayer.h"
#include "execution/StoredMacros.h"
#include "execution/VHidev.h"
#include "store/ProfileStore.h"
#include "tests/driver/VhiddHarness.h"
#include "tests/support/KbsimProcess.h"
#include "tests/support/TempDir.h"

namespace kv::test {
namespace {

// Counts what reaches it.
class CountingProxy : public HidUsbFilter::IMonitorProxy {
public:
    // Counts each delivered event and returns 0. The counter is atomic because the test reads it
    // while events arrive from another thread.
    int OnKeyEvent(int, int, bool) override {
        ++events;
        return 0;
    }
    std::atomic<int> events{0};
};

// Each test gets a running service, a fresh database in a temporary folder holding profile "P",
// and a player whose action values are collected in actions.
class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.Ready());
        std::filesystem::create_directory(data.path() + "/db");
        ASSERT_TRUE(store.OpenDeviceDatabase(data.path() + "/", "kb"));
        ProfileData p;
        p.name = "P";
        profile = store.AddProfile(p);
        // Built in dependency order: the player drives *device, the monitor's hook hands tables to
        // the player, and the executor calls into the player. OpenFilter runs last, after the hook
        // is set.
        device = std::make_unique<VHidev>(service.Socket());
        ASSERT_TRUE(device->FindVirtualDevice());
        player = std::make_unique<MacroPlayer>(*device, StoredMacros::From(store), AssignmentEngine::DesktopShortcuts{},
                                               [this](const EngineOutput& o) {
                                                   // actions_mutex guards actions, since Actions()
                                                   // reads it from the test thread.
                                                   std::lock_guard lock(actions_mutex);
                                                   actions.push_back(o.value);
                                               });
        monitor = std::make_unique<HidUsbFilter::FilterMonitor>(store, service.Socket());
        monitor->SetKeyMapHook([this](AssignmentEngine::KeyMap map) { player->SetTable(std::move(map)); });
        executor = std::make_unique<AssignmentExecutor>(*player);
        ASSERT_TRUE(monitor->OpenFilter());
    }
    void TearDown() override {
        // The monitor goes first because its hook calls into the player. The player goes next,
        // before the device it refers to.
        monitor.reset();
        player.reset();
        device.reset();
    }
    // Applies and waits until the release that comes with a new table is written, so that
    // what the log shows next is the keys'.
    void Apply() {
        monitor->ApplyRemapTable(profile, 0);
        ASSERT_TRUE(monitor->WaitApplied(std::chrono::seconds(10)));
        ASSERT_TRUE(player->WaitIdle(std::chrono::seconds(10)));
    }
    std::vector<int> Actions() {
        std::lock_guard lock(actions_mutex);
        return actions;
    }
    // The macro has one press of 0x41 carrying delayMs, then its release with no delay, and plays
    // play_times rounds. Returns the macro id.
    int AddMacro(int playTimes, int delayMs) {
        const int macro = store.AddMacro("m");
        MacroData data;
        store.GetMacro(macro, data);
        data.play_times = playTimes;
        store.UpdateMacroSettings(data);
        store.AddMacroRecord({0, macro, 2, 0, 0x41, delayMs, "A"});
        store.AddMacroRecord({0, macro, 3, 1, 0x41, 0, "A"});
        return macro;
    }
    void Assign(int key, int kind, int value) {
        KeyMacroData row;
        row.profile = profile;
        row.key_code = key;
        row.macro_type = kind;
        row.macro_value = value;
        row.macro_desc = "x";
        // SaveKeyAssignment must return a positive id, or the test stops.
        ASSERT_GT(store.SaveKeyAssignment(row), 0);
    }

    VhiddHarness service;
    TempDir data{"kv-bridge"};
    ProfileStore store;
    int profile = 0;
    std::unique_ptr<VHidev> device;
    std::unique_ptr<MacroPlayer> player;
    std::unique_ptr<HidUsbFilter::FilterMonitor> monitor;
    std::unique_ptr<AssignmentExecutor> executor;
    std::mutex actions_mutex;
    std::vector<int> actions;
};

TEST_F(BridgeTest, EventsReachEachProxyOnceAndKeyFunctionsAreHeldAsLongAsTheKey) {
    Assign(4, 2, 5);   // A types B
    Assign(11, 8, 7);  // starts a program: handed to the window
    CountingProxy counter;
    // Registering the same proxy twice keeps one copy, so only the executor and the counter
    // remain.
    monitor->RegisterProxy(executor.get(), &AssignmentExecutor::OnKeyEvent, 0);
    monitor->RegisterProxy(executor.get(), &AssignmentExecutor::OnKeyEvent, 0);  // a second keeps one
    monitor->RegisterProxy(&counter);
    monitor->RegisterProxy(&counter);
    EXPECT_EQ(monitor->ProxyCount(), 2u);
    Apply();
    EXPECT_EQ(monitor->TableEntries(), 2u);

    // The log size is taken before the press so LogAfter shows only what the key produced. The
    // release is read from before + 1 to skip the press report.
    const size_t before = service.Log().size();
    ASSERT_TRUE(service.Key("press", 4));
    auto log = service.LogAfter(before);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().hex, KeyboardHex({5}));
    ASSERT_TRUE(service.Key("release", 4));
    log = service.LogAfter(before + 1);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().hex, KeyboardHex({}));
    // The counter still sees both the press and the release of a remapped key.
    ASSERT_TRUE(WaitUntil([&] { return counter.events == 2; }));

    ASSERT_TRUE(service.Key("press", 11));
    ASSERT_TRUE(service.Key("release", 11));
    ASSERT_TRUE(WaitUntil([&] { return counter.events == 4; }));
    ASSERT_TRUE(player->WaitIdle(std::chrono::seconds(5)));
    // Key 11 (kind 8) produces one action, value 7, on its press and none on its release.
    EXPECT_EQ(Actions(), std::vector<int>{7}) << "one action per press, none on release";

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
    ASSERT_TRUE(monitor->WaitApplied(std::chrono::seconds(10)));
    ASSERT_TRUE(player->WaitIdle(std::chrono::seconds(5)));
    EXPECT_FALSE(device->KeyHeld(5)) << "a clear releases what was held";
}

// The code 0x10004 is not cut to 4. Only key 6 enters the table and key 4 passes through
// unchanged.
TEST_F(BridgeTest, AStoredCodeBeyondSixteenBitsHoldsNoOtherKeyBack) {
    Assign(0x10004, 2, 5);  // would be A (4) cut to 16 bits
    Assign(6, 2, 7);        // C types D
    monitor->RegisterProxy(executor.get(), &AssignmentExecutor::OnKeyEvent, 0);
    Apply();
    EXPECT_EQ(monitor->TableEntries(), 1u);
    EXPECT_FALSE(monitor->HasKey(4));

    const size_t before = service.Log().size();
    ASSERT_TRUE(service.Key("press", 4));
    auto log = service.LogAfter(before);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().source, "passthrough") << "A types as A";
    EXPECT_EQ(log.back().hex, KeyboardHex({4}));
    ASSERT_TRUE(service.Key("release", 4));
    ASSERT_TRUE(service.Key("press", 6));
    // before + 2 skips the press and release reports of key 4.
    log = service.LogAfter(before + 2);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().hex, KeyboardHex({7}));
    ASSERT_TRUE(service.Key("release", 6));
}

TEST_F(BridgeTest, AMacroKeyPlaysItsRoundsAndACancelEndsItWithNothingHeld) {
    // Key 11 plays a two-round macro with no delay. Key 12 plays one round that holds A.
    Assign(11, 3, AddMacro(2, 0));
    Assign(12, 3, AddMacro(1, 30000));  // holds A for 30 s
    monitor->RegisterProxy(executor.get(), &AssignmentExecutor::OnKeyEvent, 0);
    Apply();
    const size_t before = service.Log().size();
    ASSERT_TRUE(service.Key("press", 11));
    ASSERT_TRUE(service.Key("release", 11));
    const auto presses = [&] {
        int n = 0;
        // Counts keyboard reports (id 1) with only usage 4 down, one per round.
        for (const LoggedReport& r : service.LogAfter(before)) n += r.report_id == 1 && r.hex == KeyboardHex({4});
        return n;
    };
    EXPECT_TRUE(WaitUntil([&] { return presses() == 2 && player->Idle(); }));
    // A further 100 ms lets a stray third round show before the count is checked again.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(presses(), 2) << "two rounds, one play per press";

    // A long macro cancelled from another thread (quit, profile switch) ends released.
    ASSERT_TRUE(service.Key("press", 12));
    ASSERT_TRUE(service.Key("release", 12));
    // Cancel is sent only once A is down, so it hits a macro in the middle of its 30 s hold.
    ASSERT_TRUE(WaitUntil([&] { return device->KeyHeld(4); }));
    player->Cancel();
    ASSERT_TRUE(player->WaitIdle(std::chrono::seconds(5)));
    EXPECT_FALSE(device->KeyHeld(4));
}

TEST_F(BridgeTest, AStoppedServiceCostsTheCallerNothingAndGetsTheTableWhenItAnswers) {
    Assign(4, 2, 5);
    monitor->RegisterProxy(executor.get(), &AssignmentExecutor::OnKeyEvent, 0);
    Apply();
    // SIGSTOP freezes the service, so it cannot read the filter's requests until SIGCONT.
    ASSERT_EQ(::kill(service.Pid(), SIGSTOP), 0);
    // Editing assignments while the service is stopped: every apply returns at once.
    const auto start = std::chrono::steady_clock::now();
    // Each pass adds a key from 5 to 9, applies and cancels. All five passes must return within a
    // second.
    for (int key = 5; key < 10; ++key) {
        Assign(key, 2, 5);
        monitor->ApplyRemapTable(profile, 0);
        player->Cancel();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_FALSE(monitor->WaitApplied(std::chrono::milliseconds(200))) << "the service cannot have it yet";
    ASSERT_EQ(::kill(service.Pid(), SIGCONT), 0);
    // Once resumed, the last table has 6 entries: key 4 and keys 5 to 9.
    ASSERT_TRUE(
        WaitUntil([&] { return monitor->WaitApplied(std::chrono::milliseconds(100)) && monitor->TableEntries() == 6; },
                  std::chrono::seconds(20)));
    // Key 9, added while it was stopped, is carried out once it answers.
    ASSERT_TRUE(WaitUntil(
        [&] {
            const size_t before = service.Log().size();
            service.Key("press", 9);
            service.Key("release", 9);
            for (const LoggedReport& r : service.LogAfter(before, 2))
                if (r.source == "program" && r.hex == KeyboardHex({5})) return true;
            return false;
        },
        std::chrono::seconds(20)));
}

}  // namespace
}  // namespace kv::test

// The worker's job table, stepped by hand against a simulated keyboard.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "device/DeviceWorker.h"
#include "device/HidKeyboard.h"
#include "device/SimHidApi.h"
#include "tests/support/KbsimProcess.h"
#include "tests/support/ShippedCatalogue.h"
#include "tests/support/TempDir.h"
#include "tests/worker/RecordingWindow.h"

namespace kv {
namespace {

using test::KbsimProcess;

class DeviceWorkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        keyboard = std::make_unique<HidKeyboard>(std::make_unique<SimHidApi>(dir.path()));
        SoftwareConfig config;
        ASSERT_TRUE(test::ReadShippedCatalogue(config, *keyboard));
        presence = std::make_unique<DevicePresence>(*keyboard, jobs, window);
        presence->SetModeList(config.ModeList());

        DeviceCommands commands;
        auto count = [this](const char* name) { return [this, name] { ++ran[name]; }; };
        commands.upload_key_assignments = count("upload_key_assignments");
        commands.upload_key_map = count("upload_key_map");
        commands.apply_lighting = count("apply_lighting");
        commands.apply_lighting_legacy = count("apply_lighting_legacy");
        commands.upload_key_colours = count("upload_key_colours");
        commands.reset_keyboard = count("reset_keyboard");
        commands.reset_keyboard_legacy = count("reset_keyboard_legacy");
        worker = std::make_unique<DeviceWorker>(*presence, jobs, macros, wait_slot, window, commands);
        worker->SetCurrentDeviceType(201);
    }

    // Steps until the queue is empty (each step takes one job).
    void Drain() {
        for (int i = 0; i < 100 && !jobs.Empty(); ++i) worker->Step();
    }

    test::TempDir dir{"kv-worker"};
    std::unique_ptr<HidKeyboard> keyboard;
    LockedQueue<int> jobs, macros;
    WaitDialogSlot wait_slot;
    test::RecordingWindow window;
    std::unique_ptr<DevicePresence> presence;
    std::unique_ptr<DeviceWorker> worker;
    std::map<std::string, int> ran;
};

TEST_F(DeviceWorkerTest, JobsThatNeedTheKeyboardAreDroppedWhileItIsAbsent) {
    for (int job : {4, 5, 6, 7, 8, 10, 13, 14, 15}) jobs.Push(job);
    macros.Push(42);
    Drain();
    EXPECT_EQ(worker->JobsDropped(), 9u);
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(window.disables, 0) << "the window is only disabled around a job that runs";
    EXPECT_EQ(window.firmware_checks + window.profiles_applied + window.software_downloads, 0);
    // A dropped job ends its step before the macro queue; the next idle step plays it.
    EXPECT_EQ(macros.Size(), 1u);
    worker->Step();
    EXPECT_EQ(window.macros_played, std::vector<int>{42});
}

TEST_F(DeviceWorkerTest, DetectionAndTheSoftwareCheckRunWhateverThePresence) {
    jobs.Push(12);
    jobs.Push(1);
    jobs.Push(1);  // the first detection runs once per run
    Drain();
    EXPECT_EQ(window.software_checks, 1);
    EXPECT_EQ(window.music_started, 1);
    EXPECT_EQ(window.shown.size(), 1u);
    EXPECT_FALSE(window.LastShown().present);
}

TEST_F(DeviceWorkerTest, EachJobRunsTheCommandSetOfTheCurrentFamily) {
    KbsimProcess sim(dir.path(), 201, 0);
    ASSERT_TRUE(sim.Ready());
    jobs.Push(2);
    worker->Step();  // refresh: queues 13 and 5
    ASSERT_TRUE(presence->State().matched);
    Drain();
    EXPECT_EQ(window.firmware_checks, 1);
    EXPECT_EQ(window.profiles_applied, 1);

    struct Case {
        int deviceType;
        std::map<std::string, int> expected;  // for jobs 6, 7, 8, 10 in turn
    };
    const Case cases[] = {
        {201, {{"upload_key_assignments", 1}, {"apply_lighting", 1}, {"upload_key_colours", 1}, {"reset_keyboard", 1}}},
        {299, {{"upload_key_assignments", 1}, {"apply_lighting", 1}, {"upload_key_colours", 1}, {"reset_keyboard", 1}}},
        {200,
         {{"upload_key_map", 1},
          {"apply_lighting_legacy", 1},
          {"upload_key_colours", 1},
          {"reset_keyboard_legacy", 1}}},
        {100,
         {{"upload_key_map", 1},
          {"apply_lighting_legacy", 1},
          {"upload_key_colours", 1},
          {"reset_keyboard_legacy", 1}}},
        // Above both families only the colours go out.
        {300, {{"upload_key_colours", 1}}},
    };
    for (const Case& c : cases) {
        ran.clear();
        worker->SetCurrentDeviceType(c.deviceType);
        for (int job : {6, 7, 8, 10}) jobs.Push(job);
        Drain();
        EXPECT_EQ(ran, c.expected) << "device type " << c.deviceType;
    }
    EXPECT_TRUE(window.enabled) << "enabled again after every job";
    EXPECT_EQ(worker->JobsDropped(), 0u);
}

TEST_F(DeviceWorkerTest, JobFourIsAcceptedAndDoesNothing) {
    KbsimProcess sim(dir.path(), 201, 0);
    ASSERT_TRUE(sim.Ready());
    jobs.Push(2);
    worker->Step();
    jobs.Clear();
    const std::string before = sim.Log();
    jobs.Push(4);
    worker->Step();
    EXPECT_TRUE(jobs.Empty());
    EXPECT_EQ(worker->JobsDropped(), 0u);
    EXPECT_EQ(window.disables, 1);
    EXPECT_TRUE(window.enabled);
    EXPECT_EQ(sim.Log(), before) << "job 4 sent something to the keyboard";
}

TEST_F(DeviceWorkerTest, AJobThatEndsBeforeItsWaitDialogIsUpStillClosesIt) {
    KbsimProcess sim(dir.path(), 201, 0);
    ASSERT_TRUE(sim.Ready());
    jobs.Push(2);
    worker->Step();
    jobs.Clear();
    struct Dialog : IWaitDialog {
        int dismissed = 0;
        void Dismiss() override { ++dismissed; }
    } late, early;
    // The UI arms the slot and queues job 7; the worker is done before the dialog exists.
    wait_slot.Arm();
    jobs.Push(7);
    worker->Step();
    EXPECT_FALSE(wait_slot.Attach(&late));
    // And with the dialog up first, the worker dismisses it.
    wait_slot.Arm();
    ASSERT_TRUE(wait_slot.Attach(&early));
    jobs.Push(8);
    worker->Step();
    EXPECT_EQ(early.dismissed, 1);
}

TEST_F(DeviceWorkerTest, TheIdleStepStreamsColoursOnlyForALegacyKeyboardInMusicOrScreenMode) {
    KbsimProcess sim(dir.path(), 100, 0);
    ASSERT_TRUE(sim.Ready());
    worker->SetCurrentDeviceType(100);
    jobs.Push(2);
    worker->Step();
    jobs.Clear();
    struct Case {
        int deviceType, tab;
        uint32_t flags;
        bool visible;
        bool streams;
    };
    const Case cases[] = {
        {100, 3, 0x200, true, true},  {100, 3, 0x400, true, true},   {100, 3, 0x100, true, false},
        {100, 1, 0x200, true, false}, {100, 3, 0x200, false, false}, {201, 3, 0x200, true, false},
    };
    for (const Case& c : cases) {
        window.live_steps = 0;
        worker->SetCurrentDeviceType(c.deviceType);
        window.tab = c.tab;
        window.light_flags = c.flags;
        window.visible = c.visible;
        worker->Step();
        EXPECT_EQ(window.live_steps == 1, c.streams)
            << "type " << c.deviceType << " tab " << c.tab << " flags " << c.flags << " visible " << c.visible;
    }
}

TEST_F(DeviceWorkerTest, TheThreadStepsOnItsOwnAndStopsCleanly) {
    ASSERT_EQ(worker->Start(), 1);
    jobs.Push(12);
    macros.Push(7);
    ASSERT_TRUE(test::WaitUntil([&] { return window.software_checks == 1 && !window.MacrosPlayed().empty(); }));
    EXPECT_TRUE(worker->Stop());
}

}  // namespace
}  // namespace kv

// The worker's job table, stepped by hand against a simulated keyboard.
#include <gtest/gtest.h>

#include <array>
#include <future>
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

// Sets up one keyboard on a simulator folder, its presence and a worker. The tests call the
// worker's Step by hand unless they Start its thread.
class DeviceWorkerTest : public ::testing::Test {
protected:
    // Order matters: the catalogue is read into the keyboard before presence takes its mode list,
    // and a model of type 201 is set before the worker is built, so a model is in place before any
    // job can run.
    void SetUp() override {
        keyboard = std::make_unique<HidKeyboard>(std::make_unique<SimHidApi>(dir.path()));
        SoftwareConfig config;
        ASSERT_TRUE(test::ReadShippedCatalogue(config, *keyboard));
        presence = std::make_unique<DevicePresence>(*keyboard, jobs, window);
        presence->SetModeList(config.ModeList());
        SetDeviceType(201);
        worker = std::make_unique<DeviceWorker>(*presence, jobs, window, board, model);
        worker->SetLiveStep(&live);
        // Each Publish on the board calls this hook, waking the worker so that it steps again
        // after the selections change.
        board.SetChangeHook([this] { worker->Wake(); });  // as the program wires it

        // Each job records what its family ran, as the program registers the command sets.
        auto count = [this](const char* name) { return [this, name](const JobSnapshot&) { ++ran[name]; }; };
        JobTable& table = worker->Table();
        // Jobs 6, 7 and 10 go through ByFamily, so the counter that runs depends on the current
        // model's device type. Job 8 has a single counter and runs for every type.
        table.Register(6, ByFamily(count("upload_key_assignments"), count("upload_key_map")));
        table.Register(7, ByFamily(count("apply_lighting"), count("apply_lighting_legacy")));
        table.Register(8, count("upload_key_colours"));
        table.Register(10, ByFamily(count("reset_keyboard"), count("reset_keyboard_legacy")));
        // These codes only count their runs, indexed by job code. Any code not registered in SetUp
        // (9, 11, 16, 0, -3) has no handler.
        for (int job : {4, 5, 12, 13, 14, 15})
            table.Register(job, [this, job](const JobSnapshot&) { ++by_job[static_cast<size_t>(job)]; });
    }

    // Replaces the shared model. A job that already holds the previous model keeps it, as
    // AJobKeepsTheSelectionsAndModelItStartedWith checks.
    void SetDeviceType(int type) {
        KeyboardModel m;
        m.device_type = type;
        model.Set(std::make_shared<const KeyboardModel>(m));
    }

    // Steps until the queue is empty (each step takes one job).
    void Drain() {
        // Capped at 100 steps so that a job which keeps queuing more work cannot hang the test.
        for (int i = 0; i < 100 && !jobs.Empty(); ++i) worker->Step();
    }

    // Job 2 is the refresh. One step runs it and matches the simulated keyboard, and the jobs it
    // queued (13 and 5) are cleared so each test starts from an empty queue.
    void Plug(KbsimProcess& sim) {
        ASSERT_TRUE(sim.Ready());
        jobs.Push(2);
        worker->Step();
        jobs.Clear();
        ASSERT_TRUE(presence->State().matched);
    }

    // Stands in for the live colour step. It counts calls, and again is what each Step returns.
    struct LiveStep : ILiveColourStep {
        std::atomic<int> steps{0};
        std::atomic<int> stops{0};
        bool again = true;
        bool Step(const JobSnapshot&) override {
            ++steps;
            return again;
        }
        void Stop() override { ++stops; }
    };

    test::TempDir dir{"kv-worker"};
    std::unique_ptr<HidKeyboard> keyboard;
    LockedQueue<int> jobs;
    SelectionBoard board;
    CurrentModel model;
    test::RecordingWindow window;
    LiveStep live;
    std::unique_ptr<DevicePresence> presence;
    std::unique_ptr<DeviceWorker> worker;
    std::map<std::string, int> ran;
    std::array<std::atomic<int>, JobTable::kLastJob + 1> by_job{};  // read while the worker thread runs
};

// No simulator runs, so the keyboard is absent. All nine jobs pushed here need it, and each is
// counted as dropped without its handler being called.
TEST_F(DeviceWorkerTest, JobsThatNeedTheKeyboardAreDroppedWhileItIsAbsent) {
    for (int job : {4, 5, 6, 7, 8, 10, 13, 14, 15}) jobs.Push(job);
    Drain();
    EXPECT_EQ(worker->JobsDropped(), 9u);
    EXPECT_TRUE(ran.empty());
    for (int job : {4, 5, 13, 14, 15}) EXPECT_EQ(by_job[job], 0) << job;
    EXPECT_EQ(window.disables, 0) << "the window is only disabled around a job that runs";
    // The wait dialog of a dropped 6, 7, 8 or 10 does not stay up.
    EXPECT_EQ(window.wait_dialogs_closed, 4);
}

// Jobs 12 and 1 run with no keyboard. The second 1 adds nothing, so exactly one state is shown,
// marked not present.
TEST_F(DeviceWorkerTest, DetectionAndTheSoftwareCheckRunWhateverThePresence) {
    jobs.Push(12);
    jobs.Push(1);
    jobs.Push(1);  // the first detection runs once per run
    Drain();
    EXPECT_EQ(by_job[12], 1);
    EXPECT_EQ(window.ShownCount(), 1u);
    EXPECT_FALSE(window.LastShown().present);
}

TEST_F(DeviceWorkerTest, EachJobRunsTheCommandSetOfTheCurrentFamily) {
    KbsimProcess sim(dir.path(), 201, 0);
    ASSERT_TRUE(sim.Ready());
    jobs.Push(2);
    worker->Step();  // refresh: queues 13 and 5
    ASSERT_TRUE(presence->State().matched);
    Drain();
    EXPECT_EQ(by_job[13], 1);
    EXPECT_EQ(by_job[5], 1);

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
    // Each case pushes the same four jobs. The family follows the type set just before: 201 and
    // 299 take the first command set, 200 and 100 the legacy one, and 300 neither, so only job 8,
    // registered without ByFamily, counts.
    for (const Case& c : cases) {
        ran.clear();
        SetDeviceType(c.deviceType);
        for (int job : {6, 7, 8, 10}) jobs.Push(job);
        Drain();
        EXPECT_EQ(ran, c.expected) << "device type " << c.deviceType;
    }
    EXPECT_TRUE(window.enabled) << "enabled again after every job";
    // Each of the four jobs closes its wait dialog in each of the five cases: 4 × 5 = 20.
    EXPECT_EQ(window.wait_dialogs_closed, 4 * 5);
    EXPECT_EQ(worker->JobsDropped(), 0u);
}

TEST_F(DeviceWorkerTest, JobFourIsAcceptedAndSendsNothing) {
    KbsimProcess sim(dir.path(), 201, 0);
    Plug(sim);
    const std::string before = sim.Log();
    jobs.Push(4);
    worker->Step();
    EXPECT_TRUE(jobs.Empty());
    EXPECT_EQ(worker->JobsDropped(), 0u);
    // One disable shows the job ran, since the window is disabled only around a job that runs.
    EXPECT_EQ(window.disables, 1);
    EXPECT_TRUE(window.enabled);
    EXPECT_EQ(sim.Log(), before) << "job 4 sent something to the keyboard";
}

TEST_F(DeviceWorkerTest, AnUnknownJobCodeIsTakenOffAndForgotten) {
    KbsimProcess sim(dir.path(), 201, 0);
    Plug(sim);
    // None of these codes is registered, so each is popped without calling a handler.
    for (int job : {9, 11, 16, 0, -3}) jobs.Push(job);
    Drain();
    EXPECT_TRUE(jobs.Empty());
    EXPECT_TRUE(ran.empty());
}

// The live step runs for a music or screen mode whatever page is in front and whether the
// window is shown; it is stopped once when the mode is left.
TEST_F(DeviceWorkerTest, TheIdleStepRunsWhileAMusicOrScreenModeIsTheLighting) {
    KbsimProcess sim(dir.path(), 100, 0);
    SetDeviceType(100);
    Plug(sim);
    struct Case {
        int tab;
        uint32_t flags;
        bool visible;
        bool steps;
        int stops;  // Stop calls so far
    };
    // Flags 0x200 and 0x400 make the step run whatever the tab or visibility; 0x100 and 0 do not.
    // The first of those raises stops to 1 and the second leaves it at 1, so leaving stops the
    // step once. The last case runs the step again.
    const Case cases[] = {
        {3, 0x200, true, true, 0},  {3, 0x400, true, true, 0},  {1, 0x200, true, true, 0},  {3, 0x200, false, true, 0},
        {3, 0x100, true, false, 1}, {3, 0x000, true, false, 1}, {1, 0x400, false, true, 1},
    };
    for (const Case& c : cases) {
        // Reset for each case so that steps == 1 means this one Step call ran the live step.
        live.steps = 0;
        board.Publish([&](Selections& s) {
            s.tab = c.tab;
            s.light_mode_flags = c.flags;
            s.window_visible = c.visible;
        });
        worker->Step();
        EXPECT_EQ(live.steps == 1, c.steps) << "tab " << c.tab << " flags " << c.flags << " visible " << c.visible;
        EXPECT_EQ(live.stops, c.stops) << "tab " << c.tab << " flags " << c.flags;
    }
    // Unplugged: stopped as well.
    ASSERT_TRUE(sim.Unplug());
    // After the unplug, job 3 is queued and two steps are taken. The stop count goes from 1 to 2
    // because the last case left the live step running.
    jobs.Push(3);
    worker->Step();
    worker->Step();
    EXPECT_EQ(live.stops, 2);
}

TEST_F(DeviceWorkerTest, TheThreadStepsOnItsOwnAndStopsCleanly) {
    // Start returns 1 once the thread is running, and from then on the thread takes jobs itself.
    ASSERT_EQ(worker->Start(), 1);
    jobs.Push(12);
    ASSERT_TRUE(test::WaitUntil([&] { return by_job[12] == 1; }));
    EXPECT_TRUE(worker->Stop());
}

TEST_F(DeviceWorkerTest, AJobKeepsTheSelectionsAndModelItStartedWith) {
    KbsimProcess sim(dir.path(), 201, 0);
    Plug(sim);
    // Published before the job is pushed, so profile 1 is what the job's snapshot holds.
    board.Publish([](Selections& s) { s.profile = 1; });
    std::promise<void> started;
    std::promise<void> release;
    std::vector<std::pair<int, int>> seen;  // profile, device type: at the start and at the end
    // Replaces the counting handler for job 6. It blocks between its two readings so the test can
    // change things in between.
    worker->Table().Register(6, [&](const JobSnapshot& job) {
        seen.emplace_back(job.selections.profile, job.model->device_type);
        started.set_value();
        release.get_future().wait();
        seen.emplace_back(job.selections.profile, job.model->device_type);
    });
    ASSERT_EQ(worker->Start(), 1);
    jobs.Push(6);
    started.get_future().wait();
    // While the job waits, both the selections and the model change. The expected pairs show the
    // job still sees profile 1 and type 201 at its end.
    board.Publish([](Selections& s) { s.profile = 2; });
    SetDeviceType(299);
    release.set_value();
    // Job 6 closes its wait dialog when it finishes, so this is the sign that it is done. Stop
    // then ends the thread before seen is read.
    ASSERT_TRUE(test::WaitUntil([&] { return window.wait_dialogs_closed == 1; }));
    EXPECT_TRUE(worker->Stop());
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1, 201}, {1, 201}}));
}

TEST_F(DeviceWorkerTest, PausingWaitsForTheRunningJobAndHoldsTheNext) {
    KbsimProcess sim(dir.path(), 201, 0);
    Plug(sim);
    std::mutex mutex;
    std::vector<std::string> order;
    auto note = [&](const std::string& what) {
        std::lock_guard lock(mutex);
        order.push_back(what);
    };
    std::promise<void> started;
    std::promise<void> release;
    bool first = true;
    // Only the first run blocks, through the exchange on first; the second job 7 runs straight
    // through.
    worker->Table().Register(7, [&](const JobSnapshot&) {
        note("job begins");
        if (std::exchange(first, false)) {
            started.set_value();
            release.get_future().wait();
        }
        note("job ends");
    });
    ASSERT_EQ(worker->Start(), 1);
    jobs.Push(7);
    started.get_future().wait();
    auto pauser = std::async(std::launch::async, [&] {
        // Pause returns only after the running job ends ("job ends" comes before "paused"). The
        // returned object holds the pause until it leaves scope after "resumed", and only then can
        // the job pushed meantime begin.
        auto paused = worker->Pause();
        note("paused");
        jobs.Push(7);  // queued while paused: it must wait for the pause to end
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        note("resumed");
    });
    release.set_value();
    pauser.get();
    // Two closed wait dialogs mean both jobs 7 have finished.
    ASSERT_TRUE(test::WaitUntil([&] { return window.wait_dialogs_closed == 2; }));
    EXPECT_TRUE(worker->Stop());
    EXPECT_EQ(order,
              (std::vector<std::string>{"job begins", "job ends", "paused", "resumed", "job begins", "job ends"}));
}

TEST_F(DeviceWorkerTest, StoppingCancelsALongJobAtItsNextReport) {
    std::atomic<int> reports{0};
    // Left uncancelled, the loop would run 4000 × 16 ms, about 64 s.
    worker->Table().Register(12, [&](const JobSnapshot& job) {
        // A long upload: one "report" every 16 ms for about a minute, unless cancelled.
        for (int i = 0; i < 4000 && !job.Cancelled(); ++i) {
            ++reports;
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
    });
    ASSERT_EQ(worker->Start(), 1);
    jobs.Push(12);
    ASSERT_TRUE(test::WaitUntil([&] { return reports > 0; }));
    worker.reset();  // the destructor cancels and waits
    // Fewer than 4000 reports show the loop ended on Cancelled, not on its count.
    EXPECT_LT(reports.load(), 4000);
}

}  // namespace
}  // namespace kv

// Hundreds of plugs and unplugs of the simulated keyboard while the device worker runs jobs
// against it, wired as the program wires it: folder watch -> presence, worker thread, real
// command sets over a fresh store.
#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "device/DevicePresence.h"
#include "device/DeviceWorker.h"
#include "device/HidKeyboard.h"
#include "device/KeyboardCommands.h"
#include "device/LegacyCommands.h"
#include "device/SimHidApi.h"
#include "model/CurrentModel.h"
#include "platform/DeviceNotifier.h"
#include "store/ProfileStore.h"
#include "tests/support/KbsimControl.h"
#include "tests/support/KbsimProcess.h"
#include "tests/support/ShippedCatalogue.h"
#include "tests/support/TempDir.h"
#include "tests/worker/RecordingWindow.h"
#include "wire/SimProtocol.h"

namespace kv {
namespace {

using namespace std::chrono_literals;
using test::WaitUntil;

constexpr int kInterfaces = 4;  // entries a simulated keyboard shows while plugged

// What the descriptors of this process point at, so that a leak names itself.
std::multiset<std::string> OpenDescriptors() {
    std::multiset<std::string> out;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return out;
    const int own = ::dirfd(dir);
    while (dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.' || std::atoi(e->d_name) == own) continue;
        char target[512] = {};
        const ssize_t n = ::readlink((std::string("/proc/self/fd/") + e->d_name).c_str(), target, sizeof target - 1);
        std::string what = n > 0 ? std::string(target, static_cast<size_t>(n)) : "?";
        // Socket and pipe inode numbers differ between runs of the same kind of object.
        if (what.rfind("socket:", 0) == 0)
            what = "socket";
        else if (what.rfind("pipe:", 0) == 0)
            what = "pipe";
        out.insert(what);
    }
    ::closedir(dir);
    return out;
}

size_t ThreadCount() {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)e;
        ++n;
    }
    return n;
}

std::string Describe(const std::multiset<std::string>& fds) {
    std::string s;
    for (const auto& f : fds) s += "\n  " + f;
    return s;
}

// "No job ran against an absent keyboard": every command-set call and every keyboard step of
// the window (firmware check, profile reload, downloads) happens while presence says present
// and matched and the keyboard has a command interface.
class Gate {
public:
    Gate(DevicePresence& presence, HidKeyboard& keyboard) : presence_(presence), keyboard_(keyboard) {}

    void Check(const std::string& what) {
        const DeviceState state = presence_.State();
        const bool commandInterface = keyboard_.CommandInterface() != nullptr;
        std::lock_guard lock(mutex_);
        ++calls_[what];
        if (!state.present || !state.matched || !commandInterface)
            violations_.push_back(what + " with present=" + std::to_string(state.present) +
                                  " matched=" + std::to_string(state.matched) +
                                  " command interface=" + std::to_string(commandInterface));
    }
    std::function<void()> Guard(std::string what, std::function<void()> run) {
        return [this, what = std::move(what), run = std::move(run)] {
            Check(what);
            run();
        };
    }
    std::map<std::string, int> Calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    int TotalCalls() {
        int n = 0;
        for (const auto& [what, count] : Calls()) n += count;
        return n;
    }
    std::vector<std::string> Violations() {
        std::lock_guard lock(mutex_);
        return violations_;
    }

private:
    DevicePresence& presence_;
    HidKeyboard& keyboard_;
    std::mutex mutex_;
    std::map<std::string, int> calls_;
    std::vector<std::string> violations_;
};

// Everything the main window owns for the device, in the program's order; members go in
// reverse, so the notifier stops first and the worker before the command sets.
struct Program {
    explicit Program(const std::string& simDir, const std::string& dataDir)
        : keyboard(std::make_unique<SimHidApi>(simDir)),
          commands(keyboard, store, pages),
          legacy(keyboard, store, pages),
          presence(keyboard, jobs, window),
          gate(presence, keyboard) {
        test::ReadShippedCatalogue(config, keyboard);
        presence.SetModeList(config.ModeList());

        std::filesystem::create_directories(dataDir + "/db");
        store.OpenDeviceDatabase(dataDir + "/", "soak");
        ProfileData profile;
        profile.name = "Profile 1";
        store.AddProfile(profile);
        LightData light;
        light.profile = 1;
        light.mode = 1;
        light.brightness = 4;
        light.speed = 3;
        light.color_value = 0x00FF00;
        store.AddLightData(light);
        KeyMacroData remap;
        remap.profile = 1;
        remap.key_code = 0x04;
        remap.macro_type = 2;
        remap.macro_value = 0x05;
        store.SaveKeyAssignment(remap);
        KeyboardModel m;
        m.device_type = 201;
        m.light_slots = {{0x04, 5}, {0x05, 0}};
        model.Set(std::make_shared<const KeyboardModel>(m));

        // The command sets as the program registers them, each call passing the gate.
        worker = std::make_unique<DeviceWorker>(presence, jobs, window, pages.Board(), model);
        JobTable& table = worker->Table();
        auto guarded = [this](const char* what, std::function<void(const JobSnapshot&)> run) {
            return
                [this, what, run = std::move(run)](const JobSnapshot& job) { gate.Guard(what, [&] { run(job); })(); };
        };
        table.Register(
            DeviceWorker::kUploadAssignments,
            ByFamily(guarded("upload key assignments", [this](auto& j) { commands.UploadKeyAssignments(j); }),
                     guarded("upload key map", [this](auto& j) { legacy.UploadKeyMap(j); })));
        table.Register(DeviceWorker::kApplyLighting,
                       ByFamily(guarded("apply lighting", [this](auto& j) { commands.ApplyLighting(j); }),
                                guarded("apply lighting legacy", [this](auto& j) { legacy.ApplyLightingLegacy(j); })));
        table.Register(DeviceWorker::kUploadKeyColours,
                       guarded("upload key colours", [this](auto& j) { legacy.UploadKeyColours(j); }));
        table.Register(DeviceWorker::kResetKeyboard,
                       ByFamily(guarded("reset keyboard", [this](auto& j) { commands.ResetKeyboard(j); }),
                                guarded("reset keyboard legacy", [this](auto& j) { legacy.ResetKeyboardLegacy(j); })));
        for (auto [job, what] : {std::pair{DeviceWorker::kApplyProfile, "apply profile"},
                                 std::pair{DeviceWorker::kFirmwareCheck, "firmware check"},
                                 std::pair{DeviceWorker::kSoftwareDownload, "software download"},
                                 std::pair{DeviceWorker::kFirmwareDownload, "firmware download"}})
            table.Register(job, guarded(what, [](auto&) {}));
        table.Register(DeviceWorker::kSoftwareCheck, [this](const JobSnapshot&) { ++software_checks; });
        worker->Start();

        notifier = std::make_unique<DeviceNotifier>([this](int event, const std::string& path) {
            (event == DeviceNotifier::kArrival ? arrivals : removals)++;
            presence.OnDeviceChange(event, path);  // as the UI side does
        });
        notifier->WatchUdev();  // no hidraw events here, but its descriptors count
        watching = notifier->WatchFolder(simDir, [simDir](const std::string& entry) {
            return sim::DevicePathForEntryName(simDir, entry).value_or(std::string());
        }) && notifier->Start();
    }

    // Waits until every job queued so far, and every job those queue, has run: a software
    // check runs last in the FIFO and queues nothing itself.
    bool Drain(std::chrono::milliseconds limit = 30s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const int before = software_checks;
            jobs.Push(DeviceWorker::kSoftwareCheck);
            if (!WaitUntil(
                    [&] { return software_checks > before; },
                    std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())))
                return false;
            if (jobs.Empty()) return true;
        }
    }

    bool EventsDelivered(int plugs, int unplugs) {
        return WaitUntil([&] { return arrivals == kInterfaces * plugs && removals == kInterfaces * unplugs; }, 10s);
    }

    bool ModePresent() {
        for (const auto& m : presence.ModeList())
            if (m.present) return true;
        return false;
    }

    SoftwareConfig config;
    HidKeyboard keyboard;
    ProfileStore store;
    CurrentModel model;
    PageBridge pages;
    KeyboardCommands commands;
    LegacyCommands legacy;
    LockedQueue<int> jobs;
    test::RecordingWindow window;
    DevicePresence presence;
    Gate gate;
    std::atomic<int> software_checks{0};
    std::unique_ptr<DeviceWorker> worker;
    std::atomic<int> arrivals{0}, removals{0};
    std::unique_ptr<DeviceNotifier> notifier;
    bool watching = false;
};

TEST(WorkerSoak, TwoHundredPlugCyclesLeaveNoLeakAndTheRightStateAndNoJobRunsWithoutAKeyboard) {
    const std::multiset<std::string> fdsBefore = OpenDescriptors();
    // A sanitizer (ThreadSanitizer) starts a helper thread of its own with the first thread
    // the process makes and keeps it; make that happen before counting.
    std::thread([] {}).join();
    const size_t threadsBefore = ThreadCount();
    {
        test::TempDir simDir{"kv-soak-sim"};
        test::TempDir dataDir{"kv-soak-data"};
        test::KbsimProcess sim(simDir.path(), 201, 0, "kb0", {"--unplugged"});
        ASSERT_TRUE(sim.Ready());
        test::KbsimControl control(simDir.path());
        Program program(simDir.path(), dataDir.path());
        ASSERT_TRUE(program.watching);
        int plugs = 0, unplugs = 0;
        const auto started = std::chrono::steady_clock::now();

        // Fast: no waiting between plug and unplug, a varying gap between cycles so that
        // refreshes find the keyboard in either state and removals race them.
        for (int i = 0; i < 100; ++i) {
            ASSERT_TRUE(control.Plug());
            ++plugs;
            if (i % 10 == 0) {
                program.jobs.Push(DeviceWorker::kApplyLighting);
                program.jobs.Push(DeviceWorker::kUploadAssignments);
            }
            ASSERT_TRUE(control.Unplug());
            ++unplugs;
            std::this_thread::sleep_for(std::chrono::milliseconds((i % 4) * 8));
        }
        ASSERT_TRUE(program.EventsDelivered(plugs, unplugs));
        ASSERT_TRUE(program.Drain());
        DeviceState state = program.presence.State();
        EXPECT_FALSE(state.present || state.matched) << "unplugged at the end of the fast cycles";

        const auto fastDone = std::chrono::steady_clock::now();

        // Slow: each plug and unplug waits until presence has seen it. Every other cycle lets
        // its jobs run before the unplug; the others unplug while they are still queued.
        const int ranBeforeSlow = program.gate.Calls()["apply lighting"];
        for (int i = 0; i < 100; ++i) {
            ASSERT_TRUE(control.Plug());
            ++plugs;
            ASSERT_TRUE(WaitUntil([&] { return program.presence.Present() && program.presence.Matched(); }, 10s))
                << "slow cycle " << i << ": plug not seen";
            program.jobs.Push(DeviceWorker::kApplyLighting);
            if (i % 10 == 0) program.jobs.Push(DeviceWorker::kUploadAssignments);
            if (i % 20 == 4) program.jobs.Push(DeviceWorker::kUploadKeyColours);
            if (i % 20 == 14) program.jobs.Push(DeviceWorker::kResetKeyboard);
            if (i % 2 == 0) {
                ASSERT_TRUE(program.Drain());
            }
            ASSERT_TRUE(control.Unplug());
            ++unplugs;
            ASSERT_TRUE(WaitUntil([&] { return !program.presence.Present(); }, 10s))
                << "slow cycle " << i << ": unplug not seen";
        }
        ASSERT_TRUE(control.Plug());
        ++plugs;
        ASSERT_TRUE(program.EventsDelivered(plugs, unplugs));
        ASSERT_TRUE(program.Drain());
        state = program.presence.State();
        EXPECT_TRUE(state.present && state.matched) << "plugged at the end of the slow cycles";
        EXPECT_EQ(state.connection_mode, 0);
        EXPECT_TRUE(program.ModePresent());

        ASSERT_TRUE(control.Unplug());
        ++unplugs;
        ASSERT_TRUE(program.EventsDelivered(plugs, unplugs));
        ASSERT_TRUE(program.Drain());
        state = program.presence.State();
        EXPECT_FALSE(state.present || state.matched) << "unplugged at the end";
        EXPECT_GE(program.gate.Calls()["apply lighting"] - ranBeforeSlow, 50)
            << "the drained cycles ran their lighting job";

        // With the keyboard gone, nothing that needs it runs and nothing reaches it.
        const auto seq = control.LastLogSeq();
        ASSERT_TRUE(seq.has_value());
        const uint64_t dropped = program.worker->JobsDropped();
        const int calls = program.gate.TotalCalls();
        const int disables = program.window.disables;
        for (int job : {6, 7, 8, 10}) program.jobs.Push(job);
        ASSERT_TRUE(program.Drain());
        EXPECT_EQ(program.worker->JobsDropped(), dropped + 4);
        EXPECT_EQ(program.gate.TotalCalls(), calls);
        EXPECT_EQ(program.window.disables, disables);
        EXPECT_EQ(control.LastLogSeq(), seq);
        EXPECT_EQ(control.Send("log " + std::to_string(*seq)).out, "");

        const std::vector<std::string> violations = program.gate.Violations();
        EXPECT_TRUE(violations.empty()) << violations.size() << " jobs ran without a keyboard, first: "
                                        << (violations.empty() ? "" : violations.front());
        EXPECT_TRUE(program.window.enabled) << "the window is enabled again after the last job";
        std::string summary;
        for (const auto& [what, count] : program.gate.Calls()) summary += " " + what + "=" + std::to_string(count);
        const auto seconds = [](auto d) { return std::chrono::duration<double>(d).count(); };
        std::printf(
            "soak: fast cycles %.1f s, slow cycles %.1f s; %d plugs, %d unplugs, jobs run %llu, dropped %llu;%s\n",
            seconds(fastDone - started), seconds(std::chrono::steady_clock::now() - fastDone), plugs, unplugs,
            static_cast<unsigned long long>(program.worker->JobsRun()),
            static_cast<unsigned long long>(program.worker->JobsDropped()), summary.c_str());
    }
    const std::multiset<std::string> fdsAfter = OpenDescriptors();
    EXPECT_EQ(fdsAfter, fdsBefore) << "before:" << Describe(fdsBefore) << "\nafter:" << Describe(fdsAfter);
    EXPECT_EQ(ThreadCount(), threadsBefore);
}

}  // namespace
}  // namespace kv

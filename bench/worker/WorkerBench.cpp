// The device worker's own costs, with a simulated keyboard attached:
//  - idle: the worker thread's CPU time over a stretch with no jobs, as a share of one core,
//    beside a bare thread that only sleeps on the same 16 ms rhythm in the same stretch;
//  - push to report: the delay from pushing the lighting job to the keyboard receiving its
//    report, taken from the simulator's log on the shared monotonic clock.
// Prints figures and asserts nothing. --benchmark_min_time=... (as the smoke run passes) or
// KEYVANE_BENCH_SMOKE=1 shortens both.
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "device/DevicePresence.h"
#include "device/DeviceWorker.h"
#include "device/HidKeyboard.h"
#include "device/KeyboardCommands.h"
#include "device/LegacyCommands.h"
#include "device/SimHidApi.h"
#include "model/KeyboardModel.h"
#include "store/ProfileStore.h"
#include "tests/support/FixedDeviceHost.h"
#include "tests/support/KbsimControl.h"
#include "tests/support/KbsimProcess.h"
#include "tests/support/ShippedCatalogue.h"
#include "tests/support/TempDir.h"

namespace {

using namespace std::chrono_literals;

int64_t MonotonicMicros() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1000000 + ts.tv_nsec / 1000;
}

double CpuSeconds(clockid_t clock) {
    timespec ts{};
    if (clock_gettime(clock, &ts) != 0) return 0;
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The main window as the worker sees it while nothing happens: visible, on the first tab.
// The idle step asks whether it is visible; that call, on the worker thread, names the
// thread's CPU clock.
class IdleWindow : public kv::IDeviceWindow {
public:
    void MarkAllKeyboardsAbsent() override {}
    void MarkKeyboardPresent(int) override {}
    void ShowDeviceState(const kv::DeviceState&) override {}
    void EnableWindow(bool) override {}
    bool IsWindowVisible() const override {
        std::call_once(clock_once_, [this] {
            clockid_t id;
            if (pthread_getcpuclockid(pthread_self(), &id) == 0) worker_clock_ = id;
            clock_known_ = true;
        });
        ++idle_steps_;
        return true;
    }
    int CurrentTab() const override { return 0; }
    uint32_t CurrentLightModeFlags() const override { return 0; }
    void ApplyProfile() override {}
    void StartMusicEngine() override {}
    void CheckSoftwareVersion() override { ++software_checks_; }
    void CheckFirmwareVersion() override {}
    void DownloadSoftware() override {}
    void DownloadFirmware() override {}
    void LiveColourStep() override {}
    void PlayMacro(int) override {}

    bool ClockKnown() const { return clock_known_; }
    clockid_t WorkerClock() const { return worker_clock_; }
    uint64_t IdleSteps() const { return idle_steps_; }
    int SoftwareChecks() const { return software_checks_; }

private:
    mutable std::once_flag clock_once_;
    mutable std::atomic<bool> clock_known_{false};
    mutable clockid_t worker_clock_ = CLOCK_THREAD_CPUTIME_ID;
    mutable std::atomic<uint64_t> idle_steps_{0};
    std::atomic<int> software_checks_{0};
};

struct Percentiles {
    double median = 0, p99 = 0, min = 0, max = 0;
};

Percentiles Summarise(std::vector<double> v) {
    Percentiles p;
    if (v.empty()) return p;
    std::sort(v.begin(), v.end());
    const auto rank = [&](double q) { return v[std::min(v.size() - 1, static_cast<size_t>(q * v.size()))]; };
    p.median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    p.p99 = rank(0.99);
    p.min = v.front();
    p.max = v.back();
    return p;
}

// The log lines of cable lighting reports after seq: their arrival times in microseconds.
std::vector<int64_t> LightingArrivals(const std::string& log) {
    std::vector<int64_t> out;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        uint64_t seq = 0;
        int64_t t = 0;
        int iface = -1;
        std::string op, status;
        if (!(in >> seq >> t >> iface >> op >> status)) continue;
        const auto hash = line.find(" # ");
        if (op == "set-feature" && status == "ok" && hash != std::string::npos && line.substr(hash + 3) == "lighting")
            out.push_back(t);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    bool smoke = std::getenv("KEYVANE_BENCH_SMOKE") != nullptr;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--benchmark_min_time", 20) == 0) smoke = true;
    const double idleSeconds = smoke ? 0.5 : 30.0;
    const int pushes = smoke ? 5 : 100;

    const kv::test::TempDir simFolder("kv-bench-worker-sim");
    const kv::test::TempDir dataFolder("kv-bench-worker-data");
    const std::string simDir = simFolder.path();
    std::filesystem::create_directories(dataFolder.path() + "/db");
    int rc = 0;
    {
        kv::test::KbsimProcess sim(simDir, 201, 0);
        const kv::test::KbsimControl control(simDir);
        if (!sim.Ready()) {
            std::fprintf(stderr, "bench_worker: the keyboard simulator did not start\n");
            rc = 1;
        } else {
            kv::HidKeyboard keyboard(std::make_unique<kv::SimHidApi>(simDir));
            kv::SoftwareConfig config;
            kv::test::ReadShippedCatalogue(config, keyboard);

            kv::ProfileStore store;
            store.OpenDeviceDatabase(dataFolder.path() + "/", "bench");
            kv::ProfileData profile;
            profile.name = "Profile 1";
            store.AddProfile(profile);
            kv::LightData light;
            light.profile = 1;
            light.mode = 1;
            light.brightness = 4;
            light.speed = 3;
            light.color_value = 0x00FF00;
            store.AddLightData(light);
            kv::KeyboardModel model;
            kv::test::FixedDeviceHost host(201, 0);
            kv::KeyboardCommands commands(keyboard, store, host);
            kv::LegacyCommands legacy(keyboard, store, model, host);

            kv::LockedQueue<int> jobs, macros;
            kv::WaitDialogSlot waitSlot;
            IdleWindow window;
            kv::DevicePresence presence(keyboard, jobs, window);
            presence.SetModeList(config.ModeList());
            kv::DeviceCommands bound;
            bound.upload_key_assignments = [&] { commands.UploadKeyAssignments(); };
            bound.upload_key_map = [&] { legacy.UploadKeyMap(); };
            bound.apply_lighting = [&] { commands.ApplyLighting(); };
            bound.apply_lighting_legacy = [&] { legacy.ApplyLightingLegacy(); };
            bound.upload_key_colours = [&] { legacy.UploadKeyColours(); };
            bound.reset_keyboard = [&] { commands.ResetKeyboard(); };
            bound.reset_keyboard_legacy = [&] { legacy.ResetKeyboardLegacy(); };
            kv::DeviceWorker worker(presence, jobs, macros, waitSlot, window, std::move(bound));
            worker.SetCurrentDeviceType(201);
            // As the program wires it: a push wakes the worker for its next step at once.
            jobs.SetPushHook([&] { worker.Wake(); });
            worker.Start();

            // As the main window starts: the software check, then the first detection.
            jobs.Push(kv::DeviceWorker::kSoftwareCheck);
            jobs.Push(kv::DeviceWorker::kFirstDetection);
            const bool ready =
                kv::test::WaitUntil([&] { return presence.Matched() && jobs.Empty() && window.ClockKnown(); }, 10s);
            if (!ready) {
                std::fprintf(stderr, "bench_worker: the simulated keyboard was not found\n");
                rc = 1;
            } else {
                std::this_thread::sleep_for(200ms);  // past the first detection's follow-up jobs

                // (a) Idle cost, beside a bare thread on the same rhythm.
                std::atomic<bool> bareRun{true};
                std::atomic<double> bareCpu{0};
                std::thread bare([&] {
                    const double c0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
                    auto next = std::chrono::steady_clock::now();
                    while (bareRun) {
                        next += kv::CThreadBasic::kDefaultPeriod;
                        std::this_thread::sleep_until(next);
                    }
                    bareCpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - c0;
                });
                const uint64_t steps0 = window.IdleSteps();
                const double cpu0 = CpuSeconds(window.WorkerClock());
                const auto wall0 = std::chrono::steady_clock::now();
                std::this_thread::sleep_for(std::chrono::duration<double>(idleSeconds));
                const double cpu1 = CpuSeconds(window.WorkerClock());
                const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
                const uint64_t steps = window.IdleSteps() - steps0;
                bareRun = false;
                bare.join();
                const double workerPct = 100.0 * (cpu1 - cpu0) / wall;
                const double barePct = 100.0 * bareCpu / wall;
                std::printf("worker idle, %.1f s with the keyboard attached and no jobs:\n", wall);
                std::printf("  worker thread CPU   %8.3f ms  = %.4f %% of one core (target < 0.2 %%)\n",
                            (cpu1 - cpu0) * 1e3, workerPct);
                std::printf("  idle steps          %8llu     (%.1f per s; %.1f us CPU per step)\n",
                            static_cast<unsigned long long>(steps), steps / wall,
                            steps ? (cpu1 - cpu0) * 1e6 / steps : 0.0);
                std::printf("  bare 16 ms sleeper  %8.3f ms  = %.4f %% of one core; worker / bare = %.2f\n",
                            bareCpu * 1e3, barePct, barePct > 0 ? workerPct / barePct : 0.0);

                // (b) Push of job 7 to its report reaching the keyboard.
                const uint64_t seq0 = control.LastLogSeq().value_or(0);
                std::mt19937 rng(7);
                std::uniform_int_distribution<int> phase(0, 15999);
                std::vector<int64_t> pushedAt;
                for (int i = 0; i < pushes; ++i) {
                    // Land at every phase of the worker's rhythm.
                    std::this_thread::sleep_for(std::chrono::microseconds(phase(rng)));
                    const uint64_t ran = worker.JobsRun();
                    pushedAt.push_back(MonotonicMicros());
                    jobs.Push(kv::DeviceWorker::kApplyLighting);
                    if (!kv::test::WaitUntil([&] { return worker.JobsRun() > ran; }, 5s)) break;
                    // The job's pause after it, and one step for the rhythm to resume.
                    std::this_thread::sleep_for(kv::DeviceWorker::kAfterJobPause + 20ms);
                }
                const std::vector<int64_t> arrived = LightingArrivals(control.Send("log " + std::to_string(seq0)).out);
                std::vector<double> delays;
                for (size_t i = 0; i < std::min(arrived.size(), pushedAt.size()); ++i)
                    delays.push_back(static_cast<double>(arrived[i] - pushedAt[i]) / 1000.0);
                const Percentiles p = Summarise(delays);
                std::printf("job 7 (cable lighting, 16 ms leading pause), push -> report at the keyboard, %zu of %d:\n",
                            delays.size(), pushes);
                std::printf(
                    "  median %.2f ms   p99 %.2f ms   min %.2f ms   max %.2f ms  (target <= 32 ms: one 16 ms "
                    "step + the 16 ms pause)\n",
                    p.median, p.p99, p.min, p.max);
                if (delays.size() != static_cast<size_t>(pushes))
                    std::printf("  (reports found %zu, pushes %zu: some did not arrive)\n", arrived.size(),
                                pushedAt.size());
                if (!delays.empty() && (p.min < 0 || p.max > 10000))
                    std::printf("  (the simulator's log times do not look like this process's monotonic clock)\n");
            }
            worker.Stop();
        }
    }
    return rc;
}

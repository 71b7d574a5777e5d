// The device worker's own costs, with a simulated keyboard attached:
//  - idle: the worker thread's CPU time and wake-ups over a stretch with no jobs, beside a
//    bare thread that only sleeps on a 16 ms rhythm in the same stretch;
//  - push to report: the delay from pushing the lighting job to the keyboard receiving its
//    report, taken from the simulator's log on the shared monotonic clock;
//  - the same while a macro plays (a key held for 30 s through the driver service): macros
//    play on their own thread, so lighting must not wait behind one.
// Prints figures and asserts nothing. --benchmark_min_time=... (as the smoke run passes) or
// KEYVANE_BENCH_SMOKE=1 shortens both.
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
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
#include "device/PageBridge.h"
#include "device/SimHidApi.h"
#include "execution/MacroPlayer.h"
#include "execution/StoredMacros.h"
#include "execution/VHidev.h"
#include "model/CurrentModel.h"
#include "store/ProfileStore.h"
#include "tests/support/KbsimControl.h"
#include "tests/support/KbsimProcess.h"
#include "tests/support/ShippedCatalogue.h"
#include "tests/support/Spawn.h"
#include "tests/support/TempDir.h"

namespace {

using namespace std::chrono_literals;

// CLOCK_MONOTONIC in microseconds, the clock the simulator's log times are compared against. For
// example, 3 s and 250000 ns gives 3000250.
int64_t MonotonicMicros() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1000000 + ts.tv_nsec / 1000;
}

double CpuSeconds(clockid_t clock) {
    timespec ts{};
    // A failed clock read counts as 0 seconds.
    if (clock_gettime(clock, &ts) != 0) return 0;
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The main window as the worker sees it: nothing to show.
class IdleWindow : public kv::IDeviceWindow {
public:
    void MarkAllKeyboardsAbsent() override {}
    void MarkKeyboardPresent(int) override {}
    void ShowDeviceState(const kv::DeviceState&) override {}
    void EnableWindow(bool) override {}
    void CloseWaitDialog() override {}
};

// The worker thread as seen from outside: its CPU clock and its kernel thread id, taken by a
// job that runs on it.
struct WorkerThread {
    // Set last, after clock and tid. main reads those two only after seeing known as true, and the
    // atomic store makes them visible by then.
    std::atomic<bool> known{false};
    // Until the job replaces it, this names the calling thread's own clock.
    clockid_t clock = CLOCK_THREAD_CPUTIME_ID;
    pid_t tid = 0;
};

// Context switches of one thread of this process so far: each is a wake-up.
long ContextSwitches(pid_t tid) {
    // Sums the voluntary and involuntary switch counts of one thread. A file that cannot be opened
    // gives 0.
    std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
    long total = 0;
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
            total += std::stol(line.substr(line.find(':') + 1));
    }
    return total;
}

struct Percentiles {
    double median = 0, p99 = 0, min = 0, max = 0;
};

Percentiles Summarise(std::vector<double> v) {
    Percentiles p;
    if (v.empty()) return p;
    std::sort(v.begin(), v.end());
    const auto rank = [&](double q) { return v[std::min(v.size() - 1, static_cast<size_t>(q * v.size()))]; };
    // With an even count, the mean of the two middle values.
    p.median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    p.p99 = rank(0.99);
    p.min = v.front();
    p.max = v.back();
    return p;
}

// The log lines of cable lighting reports after seq: their arrival times in microseconds.
std::vector<int64_t> LightingArrivals(const std::string& log) {
    // Reads lines of sequence, time, interface, operation and status, skipping any that do not
    // parse. A line counts only when the operation is set-feature, the status is ok and the text
    // after " # " is exactly lighting. Times are returned in log order.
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
    // Either the environment variable or any argument starting with --benchmark_min_time turns on
    // the short run.
    bool smoke = std::getenv("KEYVANE_BENCH_SMOKE") != nullptr;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--benchmark_min_time", 20) == 0) smoke = true;
    // A short run means 0.5 s idle instead of 30 s, and 5 pushes instead of 100.
    const double idleSeconds = smoke ? 0.5 : 30.0;
    const int pushes = smoke ? 5 : 100;

    const kv::test::TempDir simFolder("kv-bench-worker-sim");
    const kv::test::TempDir dataFolder("kv-bench-worker-data");
    const std::string simDir = simFolder.path();
    std::filesystem::create_directories(dataFolder.path() + "/db");
    // Stays 0 unless the simulator or the keyboard fails to come up.
    int rc = 0;
    {
        // The simulator takes the same 201 that the model's device_type gets below.
        kv::test::KbsimProcess sim(simDir, 201, 0);
        const kv::test::KbsimControl control(simDir);
        if (!sim.Ready()) {
            std::fprintf(stderr, "bench_worker: the keyboard simulator did not start\n");
            rc = 1;
        } else {
            kv::HidKeyboard keyboard(std::make_unique<kv::SimHidApi>(simDir));
            kv::SoftwareConfig config;
            kv::test::ReadShippedCatalogue(config, keyboard);

            // Profile 1 with light mode 1. The selection board is given the same mode, so the
            // lighting job finds stored data to send.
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
            kv::CurrentModel model;
            kv::KeyboardModel m;
            m.device_type = 201;
            model.Set(std::make_shared<const kv::KeyboardModel>(m));
            kv::PageBridge pages;
            pages.Board().Publish([](kv::Selections& s) { s.light_mode = 1; });  // the mode stored above
            kv::KeyboardCommands commands(keyboard, store, pages);

            // One queue, shared by presence and the worker: main pushes job numbers onto it, and
            // the worker takes them off.
            kv::LockedQueue<int> jobs;
            IdleWindow window;
            kv::DevicePresence presence(keyboard, jobs, window);
            presence.SetModeList(config.ModeList());
            kv::DeviceWorker worker(presence, jobs, window, pages.Board(), model);
            worker.Table().Register(kv::DeviceWorker::kApplyLighting,
                                    [&](const kv::JobSnapshot& job) { commands.ApplyLighting(job); });
            WorkerThread thread;
            // A job that only records the clock and kernel id of the thread it runs on, which is
            // how the worker thread's CPU time and wake-ups can be read from outside.
            worker.Table().Register(kv::DeviceWorker::kSoftwareCheck, [&](const kv::JobSnapshot&) {
                pthread_getcpuclockid(pthread_self(), &thread.clock);
                thread.tid = static_cast<pid_t>(::gettid());
                thread.known = true;
            });
            worker.Start();

            // As the main window starts: the software check, then the first detection.
            jobs.Push(kv::DeviceWorker::kSoftwareCheck);
            jobs.Push(kv::DeviceWorker::kFirstDetection);
            // Ready once the keyboard is matched, the queue is drained and the thread is known.
            // Waits at most 10 s.
            const bool ready =
                kv::test::WaitUntil([&] { return presence.Matched() && jobs.Empty() && thread.known; }, 10s);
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
                    // Written after the loop ends; read only after join.
                    bareCpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - c0;
                });
                // Counters before the idle stretch; they are read again after it so that only that
                // stretch is counted.
                const long wakes0 = ContextSwitches(thread.tid);
                const double cpu0 = CpuSeconds(thread.clock);
                const auto wall0 = std::chrono::steady_clock::now();
                std::this_thread::sleep_for(std::chrono::duration<double>(idleSeconds));
                const double cpu1 = CpuSeconds(thread.clock);
                const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
                const long wakes = ContextSwitches(thread.tid) - wakes0;
                bareRun = false;
                bare.join();
                // Percent of one core: 0.015 s of CPU over 30 s of wall time gives 0.05 %.
                const double workerPct = 100.0 * (cpu1 - cpu0) / wall;
                const double barePct = 100.0 * bareCpu / wall;
                std::printf("worker idle, %.1f s with the keyboard attached and no jobs:\n", wall);
                std::printf("  worker thread CPU   %8.3f ms  = %.4f %% of one core (target < 0.2 %%)\n",
                            (cpu1 - cpu0) * 1e3, workerPct);
                std::printf("  worker wake-ups     %8ld     (%.2f per s; it sleeps until work arrives)\n", wakes,
                            wakes / wall);
                // The ratio is 0 when the bare thread's share rounds to nothing.
                std::printf("  bare 16 ms sleeper  %8.3f ms  = %.4f %% of one core; worker / bare = %.2f\n",
                            bareCpu * 1e3, barePct, barePct > 0 ? workerPct / barePct : 0.0);

                // (b) Push of job 7 to its report reaching the keyboard, (c) the same while a
                // macro plays.
                const auto measure = [&](const char* what) {
                    // Only log lines after this sequence are fetched later, so earlier reports are
                    // not paired with these pushes.
                    const uint64_t seq0 = control.LastLogSeq().value_or(0);
                    // The fixed seed gives both measurements the same sequence of offsets within
                    // the 16 ms rhythm.
                    std::mt19937 rng(7);
                    std::uniform_int_distribution<int> phase(0, 15999);
                    std::vector<int64_t> pushedAt;
                    for (int i = 0; i < pushes; ++i) {
                        // Land at every phase of the worker's rhythm.
                        std::this_thread::sleep_for(std::chrono::microseconds(phase(rng)));
                        // The worker's count of jobs run, read before the push, so the wait below
                        // ends on this job.
                        const uint64_t ran = worker.JobsRun();
                        // The time is taken just before the push, so the delay includes the queue
                        // and the job's leading pause.
                        pushedAt.push_back(MonotonicMicros());
                        jobs.Push(kv::DeviceWorker::kApplyLighting);
                        // On a 5 s timeout, pushing stops; the pushes made so far are still
                        // paired.
                        if (!kv::test::WaitUntil([&] { return worker.JobsRun() > ran; }, 5s)) break;
                        // The job's pause after it, and one step for the rhythm to resume.
                        std::this_thread::sleep_for(kv::DeviceWorker::kAfterJobPause + 20ms);
                    }
                    const std::vector<int64_t> arrived =
                        LightingArrivals(control.Send("log " + std::to_string(seq0)).out);
                    std::vector<double> delays;
                    // The nth report is paired with the nth push. Extra entries on either side are
                    // dropped.
                    for (size_t i = 0; i < std::min(arrived.size(), pushedAt.size()); ++i)
                        delays.push_back(static_cast<double>(arrived[i] - pushedAt[i]) / 1000.0);
                    const Percentiles p = Summarise(delays);
                    std::printf(
                        "job 7 (cable lighting, 16 ms leading pause), push -> report at the keyboard, %s, "
                        "%zu of %d:\n",
                        what, delays.size(), pushes);
                    std::printf("  median %.2f ms   p99 %.2f ms   min %.2f ms   max %.2f ms\n", p.median, p.p99, p.min,
                                p.max);
                    if (delays.size() != static_cast<size_t>(pushes))
                        std::printf("  (reports found %zu, pushes %zu: some did not arrive)\n", arrived.size(),
                                    pushedAt.size());
                    // A negative delay or one above 10 s means the two timestamps do not share a
                    // clock.
                    if (!delays.empty() && (p.min < 0 || p.max > 10000))
                        std::printf("  (the simulator's log times do not look like this process's monotonic clock)\n");
                    return p.median;
                };
                const double idle = measure("nothing else playing");
                std::printf("  target <= 32 ms: one 16 ms step + the 16 ms pause\n");

                // The socket lives in the simulator's temporary folder.
                const std::string socket = simDir + "/bench-vhidflt";
                pid_t vhidd = kv::test::SpawnQuiet({std::string(KEYVANE_BIN_DIR) + "/vhidd", "--backend", "sim",
                                                    "--simulator", simDir, "--socket", socket});
                kv::VHidev device(socket);
                // Waits up to 10 s for the virtual device before any macro is stored.
                if (vhidd > 0 && kv::test::WaitUntil([&] { return device.FindVirtualDevice(); }, 10s)) {
                    // A macro of two records: the first has third field 2 and value 30000, the
                    // second has third field 3 and value 0.
                    const int macro = store.AddMacro("long");
                    store.AddMacroRecord({0, macro, 2, 0, 0x41, 30000, "A"});
                    store.AddMacroRecord({0, macro, 3, 1, 0x41, 0, "A"});
                    kv::MacroPlayer player(device, kv::StoredMacros::From(store), {}, {});
                    // Binds key 11 to the stored macro. Pressing and releasing it starts playback
                    // on the player's thread.
                    kv::KeyMacroData row;
                    row.key_code = 11;
                    row.macro_type = 3;
                    row.macro_value = macro;
                    player.SetTable({{11, row}});
                    player.OnKey(11, true);
                    player.OnKey(11, false);
                    // The macro counts as started once the device reports key 4 held. Only then is
                    // the second measurement taken.
                    if (kv::test::WaitUntil([&] { return device.KeyHeld(4); }, 5s)) {
                        const double playing = measure("while a 30 s macro plays");
                        std::printf(
                            "  while playing / idle = %.2f (target: lighting within 100 ms; macros play on "
                            "their own thread)\n",
                            idle > 0 ? playing / idle : 0.0);
                        // Reports whether the key is still held, that is, whether the pushes
                        // overlapped the playing macro.
                        std::printf("  the macro still plays after the last job: %s\n",
                                    device.KeyHeld(4) ? "yes" : "no");
                    } else {
                        std::printf("  (the macro did not start: no figure while playing)\n");
                    }
                } else {
                    std::printf("  (vhidd did not answer: no figure while a macro plays)\n");
                }
                kv::test::EndProcess(vhidd);
            }
            // Stops the worker thread before the block ends, since its jobs hold references to
            // commands, the store and the other objects that are destroyed there.
            worker.Stop();
        }
    }
    // 1 when the simulator or the keyboard did not come up, otherwise 0.
    return rc;
}

// Added latency of the driver pair: a physical key event in the simulator to the input report
// the virtual device emits, read from both sides' own monotonic timestamps (the simulator's
// key event line and vhidd's report log), so the bench's own polling does not count.
//  - pass-through: a key not in the table, simulator -> vhidd -> report;
//  - remapped: a table key carried out by the program's bridge in this process (event thread,
//    executor, virtual device), simulator -> vhidd -> program -> vhidd -> report.
// Beside them, a bare AF_UNIX round trip between two processes in the same run: the floor any
// hop between processes costs here. Prints figures and asserts nothing. --benchmark_min_time=...
// (as the smoke run passes) or KEYVANE_BENCH_SMOKE=1 shortens it.
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "driver/ServiceProbe.h"
#include "execution/AssignmentExecutor.h"
#include "execution/FilterMonitor.h"
#include "execution/MacroPlayer.h"
#include "execution/VHidev.h"
#include "store/ProfileStore.h"
#include "tests/support/KbsimControl.h"
#include "tests/support/KbsimProcess.h"
#include "tests/support/Spawn.h"
#include "tests/support/TempDir.h"

namespace {

using kv::test::KbsimControl;

constexpr int kPassedUsage = 5;  // B, not in the table
constexpr int kTableUsage = 4;   // A, assigned to type C
constexpr int kAssignedUsage = 6;

int64_t MonotonicMicros() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1000000 + ts.tv_nsec / 1000;
}

struct Percentiles {
    double median = 0, p99 = 0, max = 0;
};

Percentiles Summarise(std::vector<double> v) {
    Percentiles p;
    if (v.empty()) return p;
    std::sort(v.begin(), v.end());
    p.median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    p.p99 = v[std::min(v.size() - 1, static_cast<size_t>(0.99 * static_cast<double>(v.size())))];
    p.max = v.back();
    return p;
}

// Follows vhidd's report log: each call hands back the next whole line's time and source,
// sleeping on inotify between writes.
class LogFollower {
public:
    explicit LogFollower(const std::string& path) : path_(path) {
        notify_ = inotify_init1(IN_CLOEXEC);
        if (notify_ >= 0) inotify_add_watch(notify_, path.c_str(), IN_MODIFY);
        in_.open(path);
        in_.seekg(0, std::ios::end);
    }
    ~LogFollower() {
        if (notify_ >= 0) ::close(notify_);
    }
    LogFollower(const LogFollower&) = delete;
    LogFollower& operator=(const LogFollower&) = delete;

    struct Line {
        int64_t t_us = 0;
        std::string source;
        std::string hex;
    };
    std::optional<Line> Next(int timeout_ms) {
        const int64_t deadline = MonotonicMicros() + int64_t{timeout_ms} * 1000;
        for (;;) {
            std::string line;
            if (std::getline(in_, line) && in_.good()) {
                std::istringstream words(partial_ + line);
                partial_.clear();
                Line out;
                uint64_t seq = 0;
                int id = 0;
                if (words >> seq >> out.t_us >> out.source >> id >> out.hex) return out;
                continue;
            }
            // A line not yet ended waits for the rest.
            if (in_.eof()) partial_ += line;
            in_.clear();
            const int64_t left = deadline - MonotonicMicros();
            if (left <= 0 || notify_ < 0) return std::nullopt;
            pollfd p{notify_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left / 1000) + 1) > 0) {
                char events[4096];
                (void)!::read(notify_, events, sizeof events);
            }
        }
    }

private:
    std::string path_;
    int notify_ = -1;
    std::ifstream in_;
    std::string partial_;
};

// The time of the key event the simulator reports for a press or release.
std::optional<int64_t> PhysicalKey(const KbsimControl& control, bool press, int usage) {
    const auto r = control.Send(std::string(press ? "press " : "release ") + std::to_string(usage));
    if (r.code != 0) return std::nullopt;
    std::istringstream words(r.out);
    uint64_t seq = 0;
    int64_t t_us = 0;
    if (!(words >> seq >> t_us)) return std::nullopt;
    return t_us;
}

// Presses and releases `usage` until `events` key events have each produced one report.
std::vector<double> Measure(const KbsimControl& control, LogFollower& log, int usage, int events, const char* source) {
    std::vector<double> added;
    added.reserve(static_cast<size_t>(events));
    for (int i = 0; i < events; ++i) {
        const auto pressed = PhysicalKey(control, i % 2 == 0, usage);
        if (!pressed) break;
        const auto line = log.Next(2000);
        if (!line) break;
        if (line->source != source) continue;
        added.push_back(static_cast<double>(line->t_us - *pressed));
    }
    return added;
}

// Microseconds of round trips between this process and an echoing child over AF_UNIX.
std::vector<double> BareRoundTrips(int n) {
    int sv[2];
    std::vector<double> out;
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return out;
    const pid_t child = fork();
    if (child == 0) {
        ::close(sv[0]);
        char buf[64];
        for (;;) {
            const ssize_t got = ::read(sv[1], buf, sizeof buf);
            if (got <= 0 || ::write(sv[1], buf, static_cast<size_t>(got)) != got) _exit(0);
        }
    }
    ::close(sv[1]);
    out.reserve(static_cast<size_t>(n));
    char msg[32] = {}, reply[64];
    for (int i = 0; i < n && child > 0; ++i) {
        const int64_t t0 = MonotonicMicros();
        if (::write(sv[0], msg, sizeof msg) != sizeof msg) break;
        size_t got = 0;
        while (got < sizeof msg) {
            const ssize_t r = ::read(sv[0], reply, sizeof reply);
            if (r <= 0) break;
            got += static_cast<size_t>(r);
        }
        out.push_back(static_cast<double>(MonotonicMicros() - t0));
    }
    ::close(sv[0]);
    if (child > 0) waitpid(child, nullptr, 0);
    return out;
}

void Print(const char* what, const std::vector<double>& v, int asked, double bare_median) {
    const Percentiles p = Summarise(v);
    std::printf("  %-34s %6zu of %6d  median %7.1f us  p99 %7.1f us  max %8.1f us", what, v.size(), asked, p.median,
                p.p99, p.max);
    if (bare_median > 0) std::printf("  median / bare %.1f", p.median / bare_median);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    bool smoke = std::getenv("KEYVANE_BENCH_SMOKE") != nullptr;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--benchmark_min_time", 20) == 0) smoke = true;
    const int events = smoke ? 200 : 10000;

    kv::test::TempDir dir("kv-bench-driver");
    const std::string sim = dir.path() + "/sim", socket = dir.path() + "/run/vhidflt",
                      log = dir.path() + "/run/reports.log";
    std::filesystem::create_directory(sim);
    std::filesystem::create_directory(dir.path() + "/db");
    kv::test::KbsimProcess kbsim(sim, 201, 0);
    if (!kbsim.Ready()) {
        std::fprintf(stderr, "bench_driver: the keyboard simulator did not start\n");
        return 1;
    }
    pid_t vhidd = kv::test::SpawnQuiet({std::string(KEYVANE_BIN_DIR) + "/vhidd", "--backend", "sim", "--simulator", sim,
                                        "--socket", socket, "--report-log", log});
    if (vhidd <= 0 || !kv::test::WaitUntil(
                          [&] { return kv::vhid::ServiceProbe::Probe(socket) == kv::vhid::ServiceProbe::kAnswers; })) {
        std::fprintf(stderr, "bench_driver: vhidd did not answer on %s\n", socket.c_str());
        kv::test::EndProcess(vhidd);
        return 1;
    }

    int rc = 0;
    {
        // The program's side: one profile where A types C, applied through the bridge.
        kv::ProfileStore store;
        store.OpenDeviceDatabase(dir.path() + "/", "kb");
        kv::ProfileData profile;
        profile.name = "bench";
        const int id = store.AddProfile(profile);
        kv::KeyMacroData row;
        row.profile = id;
        row.key_code = kTableUsage;
        row.macro_type = 2;
        row.macro_value = kAssignedUsage;
        row.macro_desc = "C";
        store.SaveKeyAssignment(row);
        kv::VHidev device(socket);
        kv::MacroPlayer player(device, {}, {}, {});
        kv::HidUsbFilter::FilterMonitor monitor(store, socket);
        monitor.SetKeyMapHook([&player](kv::AssignmentEngine::KeyMap map) { player.SetTable(std::move(map)); });
        kv::AssignmentExecutor executor(player);
        if (!device.FindVirtualDevice() || !monitor.OpenFilter()) {
            std::fprintf(stderr, "bench_driver: the program could not reach the driver service\n");
            rc = 1;
        } else {
            monitor.RegisterProxy(&executor, &kv::AssignmentExecutor::OnKeyEvent, 0);
            monitor.ApplyRemapTable(id, 0);
            monitor.WaitApplied(std::chrono::seconds(5));

            const KbsimControl control(sim);
            LogFollower follower(log);
            const std::vector<double> bare = BareRoundTrips(events);
            const std::vector<double> passed = Measure(control, follower, kPassedUsage, events, "passthrough");
            const std::vector<double> remapped = Measure(control, follower, kTableUsage, events, "program");
            const double bare_median = Summarise(bare).median;
            std::printf("physical key event -> virtual input report, %d events each (microseconds added):\n", events);
            Print("bare AF_UNIX round trip", bare, events, 0);
            Print("pass-through key (service only)", passed, events, bare_median);
            Print("remapped key (service + program)", remapped, events, bare_median);
            std::printf("  target: p99 under 200 us added\n");
            if (passed.size() < static_cast<size_t>(events) || remapped.size() < static_cast<size_t>(events))
                std::printf("  (some events produced no report within 2 s)\n");
        }
        monitor.ClearRemapTable();
        monitor.WaitApplied(std::chrono::seconds(5));
    }
    kv::test::EndProcess(vhidd);
    return rc;
}

// What following the screen costs, on a 1920x1080 Xvfb of its own:
//  - the reduction of one 1920x1080 picture to 18 x 6, beside a plain per-pixel reduction to
//    480 x 270 and on to 18 x 6 timed in the same run;
//  - ScreenLight asked for a sample every 16 ms for N seconds while a helper process repaints
//    the whole screen every 100 ms, every 16 ms, or never: samples a second, this process's
//    CPU and the X server's (from /proc/<pid>/stat), beside `ffmpeg -f x11grab` at 30 frames
//    a second scaling to 18 x 6 against the same server for the same time, and the X server
//    with only the repaints. Shares are CPU time over wall time (100 % = one core).
// Prints figures and asserts nothing. --seconds N (default 20) sets each run's length; the
// smoke run passes --seconds 1. Run as `bench_screen --repaint :N MS` it is the repainting
// helper.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lighting/ScreenGrid.h"
#include "lighting/ScreenLight.h"
#include "tests/support/XvfbServer.h"

#include <X11/Xlib.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Keeps the timed reductions from being optimised away.
volatile uint32_t g_sink = 0;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double CpuClock(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// User plus system time of another process so far, in seconds.
double CpuOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; fields >> field && i <= 15; ++i)
        if (i == 14 || i == 15) ticks += std::stod(field);
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Standard output and error to /dev/null when quiet.
pid_t Spawn(std::vector<std::string> args, bool quiet) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void End(pid_t pid, int signal = SIGTERM) {
    if (pid <= 0) return;
    kill(pid, signal);
    waitpid(pid, nullptr, 0);
}

// The helper: a window over the whole screen, its colour flipped every `period_ms`.
int Repaint(const char* display, int period_ms) {
    Display* x = XOpenDisplay(display);
    if (!x) return 1;
    const int screen = DefaultScreen(x);
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = 0x203040;
    const Window w = XCreateWindow(x, RootWindow(x, screen), 0, 0, DisplayWidth(x, screen), DisplayHeight(x, screen), 0,
                                   CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XMapWindow(x, w);
    XSync(x, False);
    auto next = Clock::now();
    for (unsigned long flip = 0;; ++flip) {
        next += std::chrono::milliseconds(period_ms);
        std::this_thread::sleep_until(next);
        XSetWindowBackground(x, w, flip % 2 ? 0x203040 : 0xC08020);
        XClearWindow(x, w);
        XSync(x, False);
    }
}

// ScreenGrid::Reduce against the plain way, on the same noise picture.
void ReductionFigures(int rounds) {
    std::vector<uint8_t> bytes(static_cast<size_t>(kWidth) * kHeight * 4);
    std::mt19937 random(3);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    kv::ScreenImage image{bytes.data(), kWidth, kHeight, kWidth * 4};
    kv::ScreenGrid grid;
    uint32_t sink = 0;
    // CPU time, not wall time: the machine may be shared.
    double start = CpuClock(CLOCK_THREAD_CPUTIME_ID);
    for (int i = 0; i < rounds; ++i) sink += grid.Reduce(image)[i % 108];
    const double ours = (CpuClock(CLOCK_THREAD_CPUTIME_ID) - start) / rounds;

    // Per pixel: its three channels into the 480 x 270 pixel it falls in, then the means.
    std::vector<uint32_t> mid(480 * 270 * 3);
    start = CpuClock(CLOCK_THREAD_CPUTIME_ID);
    for (int i = 0; i < rounds; ++i) {
        std::fill(mid.begin(), mid.end(), 0);
        for (int y = 0; y < kHeight; ++y) {
            const uint8_t* row = bytes.data() + static_cast<size_t>(y) * kWidth * 4;
            uint32_t* line = &mid[(y * 270 / kHeight) * 480 * 3];
            for (int x = 0; x < kWidth; ++x) {
                uint32_t* m = line + (x * 480 / kWidth) * 3;
                m[0] += row[4 * x + 2];
                m[1] += row[4 * x + 1];
                m[2] += row[4 * x];
            }
        }
        uint32_t thumb[18 * 6 * 3] = {};
        for (int y = 0; y < 270; ++y)
            for (int x = 0; x < 480; ++x)
                for (int c = 0; c < 3; ++c)
                    thumb[((y / 45) * 18 + x * 18 / 480) * 3 + c] += mid[(y * 480 + x) * 3 + c] / 16;
        sink += thumb[i % (18 * 6 * 3)];
    }
    const double plain = (CpuClock(CLOCK_THREAD_CPUTIME_ID) - start) / rounds;
    g_sink = sink;
    std::printf("reduction %dx%d -> 18x6: %.3f ms of CPU a picture; plain per-pixel reduction %.3f ms; ratio %.3f\n",
                kWidth, kHeight, ours * 1e3, plain * 1e3, ours / plain);
}

struct Share {
    double rate = 0;     // samples or frames a second
    double process = 0;  // the reader's CPU share
    double sampler = 0;  // of which ScreenLight's thread (the rest asks every 16 ms)
    double x = 0;        // the X server's
    double Total() const { return process + x; }
};

class Bench {
public:
    Bench(int seconds, std::string self) : seconds_(seconds), self_(std::move(self)) {}
    bool Ready() const { return !server_.Display().empty(); }

    // Repaints every `period_ms` (0: never) and nothing else.
    Share RepaintsOnly(int period_ms) {
        const pid_t painter = StartPainter(period_ms);
        std::this_thread::sleep_for(1s);
        const double x0 = CpuOf(server_.Pid());
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(seconds_));
        const double wall = Seconds(Clock::now() - t0);
        Share s;
        s.x = (CpuOf(server_.Pid()) - x0) / wall;
        End(painter);
        return s;
    }

    Share Light(int period_ms, double* requests_rate) {
        const pid_t painter = StartPainter(period_ms);
        kv::ScreenLight light(server_.Display());
        light.Start(18, 6);
        light.SetActive(true);
        if (!light.Available()) std::printf("  ScreenLight: %s\n", light.Unavailable().c_str());
        // The device worker's rhythm; a second to settle first.
        auto next = Clock::now();
        auto ask_until = [&](Clock::time_point end) {
            while ((next += 16ms) < end) {
                std::this_thread::sleep_until(next);
                light.RequestSample();
            }
        };
        ask_until(Clock::now() + 1s);
        const uint64_t samples0 = light.Samples(), served0 = light.RequestsServed();
        const double cpu0 = CpuClock(CLOCK_PROCESS_CPUTIME_ID), asker0 = CpuClock(CLOCK_THREAD_CPUTIME_ID);
        const double x0 = CpuOf(server_.Pid());
        const auto t0 = Clock::now();
        ask_until(t0 + std::chrono::seconds(seconds_));
        const double wall = Seconds(Clock::now() - t0);
        Share s;
        s.process = (CpuClock(CLOCK_PROCESS_CPUTIME_ID) - cpu0) / wall;
        s.sampler = s.process - (CpuClock(CLOCK_THREAD_CPUTIME_ID) - asker0) / wall;
        s.x = (CpuOf(server_.Pid()) - x0) / wall;
        s.rate = static_cast<double>(light.Samples() - samples0) / wall;
        *requests_rate = static_cast<double>(light.RequestsServed() - served0) / wall;
        End(painter);
        return s;
    }

    // ffmpeg's x11grab at 30 frames a second, scaled to 18 x 6 by area; rate 0 without ffmpeg.
    Share Ffmpeg(int period_ms) {
        const std::string progress = "/tmp/bench_screen_ffmpeg_" + std::to_string(getpid());
        const pid_t painter = StartPainter(period_ms);
        const pid_t ffmpeg =
            Spawn({"ffmpeg", "-nostdin", "-loglevel", "error", "-progress", progress, "-f", "x11grab", "-framerate",
                   "30", "-video_size", std::to_string(kWidth) + "x" + std::to_string(kHeight), "-i", server_.Display(),
                   "-vf", "scale=18:6:flags=area", "-f", "null", "-"},
                  true);
        Share s;
        std::this_thread::sleep_for(1s);
        int status = 0;
        if (ffmpeg <= 0 || waitpid(ffmpeg, &status, WNOHANG) != 0) {
            End(painter);
            return s;
        }
        const long frames0 = Frames(progress);
        const double cpu0 = CpuOf(ffmpeg), x0 = CpuOf(server_.Pid());
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(seconds_));
        const double wall = Seconds(Clock::now() - t0);
        s.process = (CpuOf(ffmpeg) - cpu0) / wall;
        s.x = (CpuOf(server_.Pid()) - x0) / wall;
        // ffmpeg writes its progress every half second.
        s.rate = static_cast<double>(Frames(progress) - frames0) / wall;
        End(ffmpeg, SIGINT);
        End(painter);
        std::remove(progress.c_str());
        return s;
    }

private:
    pid_t StartPainter(int period_ms) {
        if (period_ms <= 0) return -1;
        const pid_t pid = Spawn({self_, "--repaint", server_.Display(), std::to_string(period_ms)}, true);
        std::this_thread::sleep_for(200ms);  // its window is up
        return pid;
    }

    static long Frames(const std::string& progress) {
        std::ifstream in(progress);
        long frames = 0;
        for (std::string line; std::getline(in, line);)
            if (line.rfind("frame=", 0) == 0) frames = std::atol(line.c_str() + 6);
        return frames;
    }

    int seconds_;
    std::string self_;
    kv::test::XvfbServer server_{std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24"};
};

void Report(const char* title, int period_ms, Bench& bench) {
    std::printf("%s:\n", title);
    if (period_ms > 0) {
        const Share only = bench.RepaintsOnly(period_ms);
        std::printf("  repaints only                                                                 X %5.1f %%\n",
                    only.x * 100);
    }
    double requests = 0;
    const Share light = bench.Light(period_ms, &requests);
    std::printf(
        "  ScreenLight %5.1f samples/s (%4.1f requests/s)  process %5.1f %% (sampler %5.1f %%)  X %5.1f %%  sum %5.1f "
        "%%\n",
        light.rate, requests, light.process * 100, light.sampler * 100, light.x * 100, light.Total() * 100);
    const Share ffmpeg = bench.Ffmpeg(period_ms);
    if (ffmpeg.rate == 0) {
        std::printf("  ffmpeg did not run (apt-get install ffmpeg): no baseline\n");
        return;
    }
    std::printf(
        "  ffmpeg      %5.1f frames/s                      process %5.1f %%                   X %5.1f %%  sum %5.1f "
        "%%\n",
        ffmpeg.rate, ffmpeg.process * 100, ffmpeg.x * 100, ffmpeg.Total() * 100);
    std::printf("  ratio (ScreenLight + X) / (ffmpeg + X) = %.3f\n", light.Total() / ffmpeg.Total());
    if (light.rate > 0)
        std::printf("  a sample costs %.2f ms of CPU with the X server's part, an ffmpeg frame %.2f ms\n",
                    light.Total() / light.rate * 1e3, ffmpeg.Total() / ffmpeg.rate * 1e3);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--repaint") == 0) return Repaint(argv[2], std::atoi(argv[3]));
    int seconds = 20;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::max(1, std::atoi(argv[i + 1]));

    ReductionFigures(seconds >= 20 ? 200 : 20);
    Bench bench(seconds, "/proc/self/exe");
    if (!bench.Ready()) {
        std::printf("Xvfb did not start: no live figures\n");
        return 0;
    }
    std::printf("1920x1080 Xvfb, a sample asked for every 16 ms, %d s a run:\n", seconds);
    Report("the screen changes every 100 ms", 100, bench);
    Report("the screen changes every 16 ms", 16, bench);
    Report("a still screen", 0, bench);
    return 0;
}

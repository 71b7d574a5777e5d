// The sound capture's own cost. A private PulseAudio server plays a 1 kHz tone into a null
// sink; AudioCapture records its monitor into consumers that only count, first with both
// consumers active (packets, and 16-bit blocks every 33 ms), then with the level sender's
// blocks alone (66 ms). Printed: this process's CPU share (CPU time / wall time), the capture
// thread's, packets and blocks per second, and the server's share meanwhile. Then, when
// Debian's cava is installed, cava records the same monitor as long (pulse input, raw output
// to /dev/null, 66 frames/s) and its share is printed beside, with the server's. cava's
// figure includes its FFT and output; ours is the capture alone. The runs follow each other,
// so each server figure belongs to one of them.
// Prints figures and asserts nothing. --benchmark_min_time=... (as the smoke run passes) or
// KEYVANE_BENCH_SMOKE=1 shortens each run from 20 s to 1 s.
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#include "lighting/AudioCapture.h"
#include "tests/support/CavaProcess.h"
#include "tests/support/CpuTime.h"
#include "tests/support/KbsimProcess.h"
#include "tests/support/PulseServer.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

double SelfCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& tv) { return static_cast<double>(tv.tv_sec) + tv.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Share(std::optional<double> before, std::optional<double> after, double wall) {
    if (!before || !after || wall <= 0) return -1;
    return 100.0 * (*after - *before) / wall;
}

// One capture into counting consumers for `run`: packets when `packets`, and blocks at
// `period`. False when no sound arrived.
bool MeasureCapture(const kv::test::PulseServer& server, bool packets, std::chrono::milliseconds period,
                    Clock::duration run) {
    std::atomic<long> packetCount{0}, frames{0}, blocks{0};
    kv::AudioCapture capture;
    capture.SetPacketCallback([&](std::span<const float>, int n, int, int) {
        ++packetCount;
        frames += n;
    });
    capture.SetBlockCallback([&](const kv::AudioCapture::Block&) { ++blocks; });
    capture.SetBlockPeriod(period);
    capture.Start();
    capture.SetActive(kv::AudioCapture::Consumer::kPackets, packets);
    capture.SetActive(kv::AudioCapture::Consumer::kBlocks, true);
    if (!kv::test::WaitUntil([&] { return (!packets || packetCount > 0) && blocks > 0; }, 10s)) {
        std::fprintf(stderr, "bench_audio: no sound arrived (%s)\n", capture.Reason().c_str());
        return false;
    }
    std::this_thread::sleep_for(500ms);  // past the stream's start

    const long p0 = packetCount, f0 = frames, b0 = blocks;
    const double self0 = SelfCpuSeconds();
    const auto thread0 = kv::test::ThreadCpuSeconds("kv-audio");
    const auto server0 = kv::test::ProcessCpuSeconds(server.Pid());
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(run);
    const double wall = Seconds(Clock::now() - t0);
    const double self = 100.0 * (SelfCpuSeconds() - self0) / wall;
    const double thread = Share(thread0, kv::test::ThreadCpuSeconds("kv-audio"), wall);
    const double serverShare = Share(server0, kv::test::ProcessCpuSeconds(server.Pid()), wall);
    const long np = packetCount - p0, nf = frames - f0, nb = blocks - b0;

    std::printf("AudioCapture, %.1f s of a 1 kHz tone, %s%d ms blocks into counting consumers:\n", wall,
                packets ? "packets and " : "", static_cast<int>(period.count()));
    std::printf("  process CPU          %7.3f %% of one core (CPU time / wall time)\n", self);
    std::printf("  capture thread CPU   %7.3f %%\n", thread);
    if (packets)
        std::printf("  packets              %7.1f per s  (%.1f frames each)\n", np / wall,
                    np ? static_cast<double>(nf) / static_cast<double>(np) : 0.0);
    std::printf("  blocks               %7.1f per s  (%.1f expected)\n", nb / wall, 1000.0 / period.count());
    std::printf("  pulseaudio meanwhile %7.3f %%\n", serverShare);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bool smoke = std::getenv("KEYVANE_BENCH_SMOKE") != nullptr;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--benchmark_min_time", 20) == 0) smoke = true;
    const auto run = smoke ? 1s : 20s;

    kv::test::PulseServer server({"kv_a"});
    if (!server.Start() || !server.PlayTone("kv_a", 1000)) {
        std::fprintf(stderr, "bench_audio: the private PulseAudio server did not start\n");
        return 1;
    }
    // Before any thread of libpulse runs.
    ::setenv("PULSE_SERVER", server.Address().c_str(), 1);
    ::setenv("HOME", server.Home().c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", server.RuntimeDir().c_str(), 1);

    if (!MeasureCapture(server, true, 33ms, run) || !MeasureCapture(server, false, 66ms, run)) return 1;

    if (!kv::test::CavaProcess::Installed()) {
        std::printf("cava: not installed (apt-get install cava), no comparison\n");
        return 0;
    }
    kv::test::CavaProcess cava(server, "kv_a.monitor", 66);
    std::this_thread::sleep_for(1s);  // past its start
    if (!cava.Running()) {
        std::printf("cava: it ended at once, no comparison\n");
        return 0;
    }
    const auto cava0 = kv::test::ProcessCpuSeconds(cava.Pid());
    const auto server0 = kv::test::ProcessCpuSeconds(server.Pid());
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(run);
    const double wall = Seconds(Clock::now() - t0);
    const double cavaShare = Share(cava0, kv::test::ProcessCpuSeconds(cava.Pid()), wall);
    const double serverShare = Share(server0, kv::test::ProcessCpuSeconds(server.Pid()), wall);
    std::printf("cava, %.1f s on the same monitor, pulse input, raw output to /dev/null at 66 frames/s:\n", wall);
    std::printf("  cava CPU             %7.3f %% of one core (from /proc/<pid>/stat; its FFT and output included)\n",
                cavaShare);
    std::printf("  pulseaudio meanwhile %7.3f %%\n", serverShare);
    return 0;
}

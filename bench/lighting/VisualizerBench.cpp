// The music visualiser's frame as the frame loop runs it: one 15 ms packet of a 48 kHz
// stereo tone fed, then Frame(). Per foreground and background mode (0: black, 13: a
// gradient, 15: the default wave, 17: the radial hues, the heaviest table) it prints frames
// per second on one core, the share of a 15 ms frame period one frame takes, and the heap
// allocations per frame once running (the published pictures are recycled, so 0 is
// expected). Figures are printed, nothing is asserted.
#include <benchmark/benchmark.h>

#include <time.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <numbers>
#include <vector>

#include "lighting/Visualizer.h"

namespace {

std::atomic<long> allocations{0};

}  // namespace

// Counts every allocation of the program; the benchmark reads the count around its loop.
// GCC takes the free() in these replacements for a mismatch with new; they are the pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

constexpr int kRate = 48000;
constexpr int kFramesPerPacket = kRate * 15 / 1000;  // one 15 ms frame period of sound
constexpr double kPeriodSeconds = 0.015;

// CPU time of this thread: the cost on one core, whatever else the machine runs.
double ThreadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::vector<float> StereoTone(double hertz, double level) {
    std::vector<float> values(2 * kFramesPerPacket);
    for (int f = 0; f < kFramesPerPacket; ++f) {
        const auto v = static_cast<float>(level * std::sin(2 * std::numbers::pi * hertz * f / kRate));
        values[2 * f] = values[2 * f + 1] = v;
    }
    return values;
}

void BM_Frame(benchmark::State& state) {
    kv::Visualizer visualizer;
    kv::MusicLayerData layer;
    layer.foremode = static_cast<int>(state.range(0));
    layer.backmode = static_cast<int>(state.range(1));
    layer.fore_amplitude = 270;
    layer.backb_right = 60;
    visualizer.Apply(layer);
    const auto tone = StereoTone(440.0, 0.05);
    // Warm up: both pictures drawn and recycled once.
    for (int i = 0; i < 4; ++i) {
        visualizer.Feed(tone, kFramesPerPacket);
        visualizer.Frame();
    }
    const long before = allocations.load();
    const double start = ThreadSeconds();
    for (auto _ : state) {
        visualizer.Feed(tone, kFramesPerPacket);
        visualizer.Frame();
    }
    const double perFrame = (ThreadSeconds() - start) / static_cast<double>(state.iterations());
    state.counters["allocs_per_frame"] = static_cast<double>(allocations.load() - before) / state.iterations();
    state.counters["frames_per_s"] = 1.0 / perFrame;
    state.counters["pct_of_15ms"] = perFrame / kPeriodSeconds * 100;
    benchmark::DoNotOptimize(visualizer.Image());
}
BENCHMARK(BM_Frame)
    ->ArgNames({"foremode", "backmode"})
    ->Args({15, 0})
    ->Args({13, 0})
    ->Args({17, 0})
    ->Args({17, 17})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

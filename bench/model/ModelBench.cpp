// Language lookups read their file afresh every time; this measures one lookup, one
// ApplyLanguageTexts-sized batch (300 lookups) and, as the baseline, reading the file alone.
// Layout parsing is measured beside it. Figures are printed, nothing is asserted.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/LanguageTexts.h"
#include "model/FileBytes.h"
#include "model/LayoutDescription.h"
#include "ui/TextIds.h"

namespace {

// Lookups per batch and the length of the fixture's batch_ array. Entry i of the batch is
// referenced id i % n, where n is the number of referenced ids. With n = 120, entries 120 to 239
// repeat the list from its start.
constexpr int kBatch = 300;

// A language file of the shipped size: every referenced number plus mode and spare texts,
// each a sentence of Portuguese with accents.
class Fixture {
public:
    // Writes a language file under a temporary folder named after the process id, so two runs at
    // once do not share or delete each other's file. The file is a UTF-8 byte order mark, one
    // section header and CRLF-terminated lines: the referenced ids first, then 600 to 649, then
    // 800 to 899.
    Fixture() {
        dir_ = std::filesystem::temp_directory_path() / ("kv_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_ / "language");
        // The file sits at the same path File() returns; the lookups get only Dir() and the number
        // 1046.
        std::ofstream out(dir_ / "language" / "1046.lan", std::ios::binary);
        out << "\xEF\xBB\xBF[KB.DIALOG]\r\n";
        for (int id : kv::text::kReferencedTextIds) Line(out, id);
        for (int id = 600; id < 650; ++id) Line(out, id);
        for (int id = 800; id < 900; ++id) Line(out, id);
        // Closes before reading the size so that the buffered lines are counted.
        out.close();
        size_ = std::filesystem::file_size(dir_ / "language" / "1046.lan");
        // Fills the ids once, here, so the timed loops only index an array.
        for (int i = 0; i < kBatch; ++i) {
            const int n = static_cast<int>(std::size(kv::text::kReferencedTextIds));
            batch_[i] = kv::text::kReferencedTextIds[i % n];
        }
    }
    // The fixture lives in a function-local static, so this runs at program exit and removes the
    // folder with everything in it.
    ~Fixture() { std::filesystem::remove_all(dir_); }

    std::string Dir() const { return dir_.string(); }
    std::string File() const { return (dir_ / "language" / "1046.lan").string(); }
    uintmax_t Size() const { return size_; }
    const int* Batch() const { return batch_; }

private:
    static void Line(std::ofstream& out, int id) {
        out << id << "=Configuração número " << id << ": ajuste a iluminação e as macros do teclado\r\n";
    }

    std::filesystem::path dir_;
    uintmax_t size_ = 0;
    int batch_[kBatch] = {};
};

// The file is written on first use and shared by every benchmark and by main.
Fixture& Data() {
    static Fixture fixture;
    return fixture;
}

// Baseline: only the read that each lookup also does. file_bytes lets the time be set against the
// file's size.
void BM_ReadLanguageFile(benchmark::State& state) {
    const std::string path = Data().File();
    for (auto _ : state) benchmark::DoNotOptimize(kv::ReadFileBytes(path));
    state.counters["file_bytes"] = static_cast<double>(Data().Size());
}
BENCHMARK(BM_ReadLanguageFile)->Unit(benchmark::kMicrosecond);

void BM_GetText(benchmark::State& state) {
    kv::LanguageTexts texts(Data().Dir(), 1046);
    // The last referenced id, written last in the file's first block.
    const int last = kv::text::kReferencedTextIds[std::size(kv::text::kReferencedTextIds) - 1];
    for (auto _ : state) benchmark::DoNotOptimize(texts.GetText(kv::kDialogSection, last));
}
BENCHMARK(BM_GetText)->Unit(benchmark::kMicrosecond);

void BM_GetTextMissingKey(benchmark::State& state) {
    kv::LanguageTexts texts(Data().Dir(), 1046);
    // 99999 is outside both ranges the fixture writes, so this times the lookup that finds
    // nothing.
    for (auto _ : state) benchmark::DoNotOptimize(texts.GetText(kv::kDialogSection, 99999));
}
BENCHMARK(BM_GetTextMissingKey)->Unit(benchmark::kMicrosecond);

// One ApplyLanguageTexts: 300 lookups, each re-reading the file. Target: under 50 ms.
void BM_ApplyLanguageTextsBatch(benchmark::State& state) {
    kv::LanguageTexts texts(Data().Dir(), 1046);
    const int* batch = Data().Batch();
    for (auto _ : state) {
        size_t total = 0;
        // Adding up the sizes makes each lookup's result count toward a value the optimiser must
        // keep.
        for (int i = 0; i < kBatch; ++i) total += texts.GetText(kv::kDialogSection, batch[i]).size();
        benchmark::DoNotOptimize(total);
    }
    state.counters["lookups"] = kBatch;
}
BENCHMARK(BM_ApplyLanguageTextsBatch)->Unit(benchmark::kMillisecond);

// The same batch over the shipped Portuguese file.
void BM_ApplyLanguageTextsBatchShipped(benchmark::State& state) {
    // KEYVANE_SOURCE_DIR comes from the build; the data folder is read in place.
    const std::string dataDir = std::string(KEYVANE_SOURCE_DIR) + "/data";
    kv::LanguageTexts texts(dataDir, 1046);
    // An empty default profile name is taken to mean no shipped file was found, so the run is
    // skipped rather than timing failed lookups.
    if (texts.GetText(kv::kDialogSection, kv::text::kDefaultProfileName).empty()) {
        state.SkipWithError("no shipped language file found");
        return;
    }
    // Same ids as the fixture batch. Calling Data() also writes the fixture file if it was not
    // written yet.
    const int* batch = Data().Batch();
    for (auto _ : state) {
        size_t total = 0;
        for (int i = 0; i < kBatch; ++i) total += texts.GetText(kv::kDialogSection, batch[i]).size();
        benchmark::DoNotOptimize(total);
    }
    state.counters["lookups"] = kBatch;
}
BENCHMARK(BM_ApplyLanguageTextsBatchShipped)->Unit(benchmark::kMillisecond);

void BM_ParseShippedLayouts(benchmark::State& state) {
    // Every file in data/layouts is read once, before timing. Entries whose read yields nothing
    // are left out, so the timed loop parses only bytes already in memory.
    const std::filesystem::path folder = std::filesystem::path(KEYVANE_SOURCE_DIR) / "data" / "layouts";
    std::vector<std::string> files;
    if (std::filesystem::is_directory(folder)) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (auto bytes = kv::ReadFileBytes(entry.path().string())) files.push_back(std::move(*bytes));
        }
    }
    if (files.empty()) {
        state.SkipWithError("no shipped layouts found");
        return;
    }
    for (auto _ : state) {
        for (const std::string& bytes : files) benchmark::DoNotOptimize(kv::ParseLayout(bytes));
    }
    state.counters["files"] = static_cast<double>(files.size());
}
BENCHMARK(BM_ParseShippedLayouts)->Unit(benchmark::kMicrosecond);

}  // namespace

// Median time of fn over runs, in milliseconds.
template <typename Fn>
double MedianMs(int runs, Fn fn) {
    // Sorts the times and takes index size/2. With 7 runs that is index 3, the fourth of seven,
    // the true middle. With an even count it takes the upper of the two middle values.
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        fn();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Runs the registered benchmarks first, then times one batch against its bare reads outside the
// framework.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // An unknown flag stops the program with status 1 before anything runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The batch against its baseline (the same 300 file reads without the lookup), same run.
    kv::LanguageTexts texts(Data().Dir(), 1046);
    const std::string path = Data().File();
    size_t sink = 0;
    // Seven runs of 300 lookups each. sink adds up the sizes so no call can be dropped.
    const double batch = MedianMs(7, [&] {
        for (int i = 0; i < kBatch; ++i) sink += texts.GetText(kv::kDialogSection, Data().Batch()[i]).size();
    });
    const double reads = MedianMs(7, [&] {
        for (int i = 0; i < kBatch; ++i) sink += kv::ReadFileBytes(path)->size();
    });
    // The ratio shows what lookups add over reading alone: 12 ms against 10 ms prints 1.20. It is
    // 0 when the reads took no measurable time.
    std::printf(
        "ApplyLanguageTexts batch: %d lookups in %.2f ms (target under 50 ms: %s); "
        "300 bare file reads %.2f ms; batch / reads = %.2f\n",
        kBatch, batch, batch < 50.0 ? "met" : "NOT met", reads, reads > 0 ? batch / reads : 0.0);
    benchmark::DoNotOptimize(sink);
    return 0;
}

// Store operations the pages run, each timed with the crash-safe setting (WAL,
// synchronous NORMAL) and with the old one (rollback journal, synchronous OFF) in
// the same run. Prints the medians and their ratio at the end.
#include "store/ProfileStore.h"

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

namespace {

using kv::ProfileStore;
using kv::SQLiteDB;

// Used as suffixes in the benchmark names and, again, to find the medians for the closing table;
// the two uses have to spell them the same way.
constexpr const char* kWal = "wal_normal";
constexpr const char* kOff = "sync_off";

// A store on a fresh file in its own temporary data root.
class BenchStore {
public:
    // The store is built with the durability before the body runs. mkdtemp makes a unique folder,
    // and the db subfolder is created before the database is opened under the root, which is
    // passed with a trailing slash. Any failure throws, so no benchmark runs on a half-made store.
    explicit BenchStore(SQLiteDB::Durability durability) : store(durability) {
        std::string pattern = (std::filesystem::temp_directory_path() / "kvbenchXXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        root_ = pattern + "/";
        std::filesystem::create_directory(root_ + "db");
        if (!store.OpenDeviceDatabase(root_, "bench")) throw std::runtime_error("cannot open the bench database");
    }
    // Closes the store before deleting its folder. The error_code overload keeps remove_all from
    // throwing out of a destructor.
    ~BenchStore() {
        store.Close();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    ProfileStore store;

private:
    std::string root_;
};

// Register passes argument 0 for WAL with synchronous NORMAL and 1 for synchronous OFF.
SQLiteDB::Durability DurabilityOf(const benchmark::State& state) {
    return state.range(0) == 0 ? SQLiteDB::Durability::WalNormal : SQLiteDB::Durability::SynchronousOff;
}

// One assignment row for key_code. value is stored in the row and also names it, as in "Key 7".
kv::KeyMacroData Assignment(int key_code, int value) {
    return {0, 1, 0, key_code, 0, "", 2, value, 0, 0, "Key " + std::to_string(value)};
}

void LoadProfileAssignments(benchmark::State& state) {
    BenchStore b(DurabilityOf(state));
    // Seeds 110 rows before timing, so each load returns a full set. Any other count marks the run
    // as failed.
    for (int key = 1; key <= 110; ++key) b.store.SaveKeyAssignment(Assignment(key, key));
    std::vector<kv::KeyMacroData> list;
    for (auto _ : state) {
        if (b.store.LoadKeyAssignments(1, 0, list) != 110) state.SkipWithError("load returned the wrong count");
        benchmark::DoNotOptimize(list.data());
    }
}

void SaveOneAssignment(benchmark::State& state) {
    BenchStore b(DurabilityOf(state));
    for (int key = 1; key <= 110; ++key) b.store.SaveKeyAssignment(Assignment(key, key));
    // The first save uses value 1001, which goes to key 1 + 1001 % 110 = 12. Keys cycle through 1
    // to 110, so every save lands on a key already seeded.
    int value = 1000;
    for (auto _ : state) {
        ++value;
        if (b.store.SaveKeyAssignment(Assignment(1 + value % 110, value)) == 0) state.SkipWithError("save failed");
    }
}

void SaveMacroEvents(benchmark::State& state) {
    BenchStore b(DurabilityOf(state));
    const int macro = b.store.AddMacro("Bench");
    std::vector<kv::MacroRecord> events;
    // 1000 events whose third field alternates between 2 and 3 and whose fifth cycles through 26
    // consecutive values. Each iteration replaces the macro's whole event list.
    for (int i = 0; i < 1000; ++i) events.push_back({0, macro, 2 + i % 2, i, 0x41 + i % 26, 10, "A"});
    for (auto _ : state) {
        if (!b.store.ReplaceMacroRecords(macro, events)) state.SkipWithError("replace failed");
    }
}

void SaveKeyColours(benchmark::State& state) {
    BenchStore b(DurabilityOf(state));
    std::vector<kv::KeyLightData> rows;
    for (int key = 1; key <= 110; ++key) rows.push_back({0, 1, 128, key, 0x00102030 + key});
    for (auto _ : state) {
        // Clearing before each save keeps the table at 110 rows instead of letting it grow across
        // iterations.
        b.store.ClearKeyLights();
        b.store.SaveKeyLights(rows);
    }
}

// Keeps the console output and collects each median for the closing table.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    // Colour only when standard output is a terminal.
    SummaryReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    // Keeps only the median aggregate of runs without errors, converted to microseconds and keyed
    // by the full benchmark name, then hands the runs on for the usual console output.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.aggregate_name == "median" && !run.error_occurred)
                medians_[run.run_name.function_name] = run.GetAdjustedRealTime() * Scale(run.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }

    // Prints the table after the console's own output. The ratio is wal over off, for example 120
    // against 40 prints 3.00, and it is 0 when the off median is missing.
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nMedians (microseconds)\n%-28s %12s %12s %8s\n", "operation", kWal, kOff, "ratio");
        for (const char* op :
             {"load_110_key_assignments", "save_one_assignment", "save_1000_macro_events", "save_110_key_colours"}) {
            const double wal = Median(op, kWal), off = Median(op, kOff);
            std::printf("%-28s %12.1f %12.1f %8.2f\n", op, wal, off, off > 0 ? wal / off : 0.0);
        }
        std::fflush(stdout);
    }

private:
    // Converts to microseconds: 2500 ns times 1e-3 gives 2.5. Seconds fall to the default factor
    // of 1e6.
    static double Scale(benchmark::TimeUnit unit) {
        switch (unit) {
            case benchmark::kNanosecond: return 1e-3;
            case benchmark::kMicrosecond: return 1.0;
            case benchmark::kMillisecond: return 1e3;
            default: return 1e6;
        }
    }
    double Median(const std::string& op, const char* mode) const {
        // The key is rebuilt the same way Register builds the name. A missing run reads as 0.
        const auto it = medians_.find(op + "/" + mode);
        return it == medians_.end() ? 0.0 : it->second;
    }

    std::map<std::string, double> medians_;
};

// Two benchmarks per operation, one per durability. Nine repetitions with aggregates only, so the
// reporter sees the median; real time rather than CPU time, since the store may wait on the disk.
void Register(const char* name, void (*fn)(benchmark::State&)) {
    for (int mode : {0, 1}) {
        benchmark::RegisterBenchmark((std::string(name) + "/" + (mode == 0 ? kWal : kOff)).c_str(), fn)
            ->Arg(mode)
            ->Repetitions(9)
            ->ReportAggregatesOnly(true)
            ->UseRealTime()
            ->Unit(benchmark::kMicrosecond);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Registration comes before Initialize so that filter flags can select these names.
    Register("load_110_key_assignments", LoadProfileAssignments);
    Register("save_one_assignment", SaveOneAssignment);
    Register("save_1000_macro_events", SaveMacroEvents);
    Register("save_110_key_colours", SaveKeyColours);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

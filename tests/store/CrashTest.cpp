// A writer process killed at random moments never leaves a damaged file or loses
// an operation it had finished.
#include "StoreTestSupport.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <map>
#include <random>
#include <sstream>
#include <thread>

namespace kv::test {
namespace {

// Path of the child writer program, built next to the tests; each test checks it is executable
// before it forks anything.
const std::string kWriter = std::string(KEYVANE_BIN_DIR) + "/store_crash_writer";

// Appends what the pipe holds within the timeout; false at end of file or on timeout.
bool ReadSome(int fd, std::string& buffer, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    // A timeout or a poll error gives up at once, so a writer that stays silent for timeoutMs ends
    // the caller's read loop.
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    char chunk[4096];
    // One read takes whatever is waiting, up to 4096 bytes; callers loop to collect more. At end
    // of file read returns 0 and the function reports false.
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<size_t>(n));
    return true;
}

// Accumulates across all 50 runs, because every writer continues on the same database. Each later
// line for the same key or macro overwrites the earlier one, so the maps hold the newest number
// reported.
struct Reported {
    std::map<int, long> keyValue;    // key code -> last value reported saved
    std::map<int, long> macroGen;    // macro id -> last event generation reported saved
    std::map<int, long> addedMacro;  // macro id -> sequence in its name
    int operations = 0;

    void Parse(const std::string& text) {
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string op;
            long a = 0, b = 0;
            // Each line is "op a b". The "open" line has no numbers and no known op, so it is
            // skipped and not counted.
            fields >> op >> a >> b;
            if (op == "K")
                keyValue[static_cast<int>(a)] = b;
            else if (op == "M")
                macroGen[static_cast<int>(a)] = b;
            else if (op == "A")
                addedMacro[static_cast<int>(a)] = b;
            else
                continue;
            // Counts only K, M and A lines, each one an operation whose success the writer
            // reported before it died.
            ++operations;
        }
    }
};

struct Killed {
    std::string output;
    int status = 0;
    // Set only when the "open" line actually arrived on the pipe.
    bool started = false;  // it reported "open"
    bool killed = false;   // it was still running when killed
};

// Starts the writer, waits until it reports "open", lets it run for delayUs and kills it.
Killed RunWriterAndKill(const std::string& root, const std::string& mode, int delayUs) {
    Killed result;
    int fds[2];
    // If the pipe cannot be made, started stays false, and the test's assertion reports it.
    if (pipe(fds) != 0) return result;
    const pid_t pid = fork();
    // The child keeps only the pipe's write end and passes its descriptor number as an argument,
    // together with the root, the name "kb" and the mode, which is either the first sequence
    // number or "create".
    if (pid == 0) {
        close(fds[0]);
        execl(kWriter.c_str(), kWriter.c_str(), root.c_str(), "kb", std::to_string(fds[1]).c_str(), mode.c_str(),
              static_cast<char*>(nullptr));
        // Reached only if exec fails. The parent then never sees "open", and the status is a
        // normal exit rather than SIGKILL.
        _exit(127);
    }
    // The parent must drop its own write end. Otherwise the pipe never reaches end of file after
    // the child dies, and the drain below would always wait out its timeout.
    close(fds[1]);
    std::string& output = result.output;
    // Waits up to 10 seconds per read for "open", so the random delay is counted from the moment
    // the writer has its database ready.
    while (output.find("open\n") == std::string::npos && ReadSome(fds[0], output, 10000)) {
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
    // SIGKILL cannot be caught, so the writer gets no chance to finish or roll back whatever it is
    // in the middle of. waitpid reaps the child and fills in the status.
    kill(pid, SIGKILL);
    waitpid(pid, &result.status, 0);
    // Drains the lines written before the kill. Each of them names an operation that had already
    // returned success.
    while (ReadSome(fds[0], output, 1000)) {
    }
    close(fds[0]);
    result.started = output.find("open\n") != std::string::npos;
    // True only for death by SIGKILL. A writer that returned on its own, for example because it
    // failed to open the file, fails the test.
    result.killed = WIFSIGNALED(result.status) && WTERMSIG(result.status) == SIGKILL;
    return result;
}

void CheckEverythingReportedIsThere(const std::string& root, const Reported& reported) {
    ProfileStore store;
    // A fresh store opens the file as the next start of the program would, after the kill.
    ASSERT_TRUE(store.OpenDeviceDatabase(root, "kb"));
    EXPECT_EQ(IntegrityCheck(ProfileStore::DatabasePath(root, "kb")), "ok");

    std::vector<KeyMacroData> keys;
    store.LoadKeyAssignments(1, 0, keys);
    std::map<int, int> rowsPerKey;
    for (const KeyMacroData& k : keys) ++rowsPerKey[k.key_code];
    // Every key must have exactly one row. A save interrupted by the kill must not leave a
    // duplicate behind.
    for (const auto& [key, rows] : rowsPerKey) EXPECT_EQ(rows, 1) << "key " << key;
    for (const auto& [key, value] : reported.keyValue) {
        KeyMacroData k;
        ASSERT_TRUE(store.GetKeyAssignment(1, 0, key, k)) << "key " << key << " lost its row";
        // The stored value may be newer than the last reported one, because the writer can finish
        // a save and die before it writes its report line. Later runs also start with higher
        // numbers.
        EXPECT_GE(k.macro_value, value) << "key " << key;
        // The description must carry the stored value's own number, which shows that value and
        // description come from the same write.
        EXPECT_EQ(k.macro_desc, "k" + std::to_string(k.macro_value));
    }

    std::vector<MacroRecord> events;
    for (const auto& [macro, generation] : reported.macroGen) {
        const int n = store.LoadMacroRecords(macro, events);
        ASSERT_GT(n, 0) << "macro " << macro << " lost its events";
        // The writer gives every event of one replace the value seq and makes 1 + seq % 17 of
        // them. For example, g = 20 requires 4 events with record_index 0 to 3. A half-applied
        // replace would break the count, the values or the order.
        const int g = events[0].value;
        EXPECT_GE(g, generation);
        EXPECT_EQ(n, 1 + g % 17) << "macro " << macro;
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(events[i].value, g);
            EXPECT_EQ(events[i].record_index, i);
        }
    }

    for (const auto& [id, seq] : reported.addedMacro) {
        MacroData m;
        ASSERT_TRUE(store.GetMacro(id, m)) << "macro " << id << " lost";
        // Macros added by the writer are named "c" followed by the sequence number that was
        // reported with their id.
        EXPECT_EQ(m.name, "c" + std::to_string(seq));
    }
}

TEST(StoreCrash, KilledWriterNeverLosesWhatItReportedDone) {
    ASSERT_EQ(access(kWriter.c_str(), X_OK), 0) << kWriter;
    TempDataRoot dir;
    {
        ProfileStore store;
        ASSERT_TRUE(store.OpenDeviceDatabase(dir.Root(), "kb"));
        // Macros 1 to 3 must exist before the writer starts, because it replaces events for macro
        // 1 + seq % 3.
        for (int i = 1; i <= 3; ++i) ASSERT_EQ(store.AddMacro("M" + std::to_string(i)), i);
    }

    const unsigned seed = std::random_device{}();
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> delayUs(0, 60000);
    // Records the seed and adds it to every failure message, so that a failing series of kill
    // moments can be replayed with a fixed seed.
    RecordProperty("seed", static_cast<int>(seed));
    SCOPED_TRACE("seed " + std::to_string(seed));

    Reported reported;
    for (int run = 0; run < 50; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        // Each run starts a million numbers above the previous one, for example run 2 at 2000001.
        // Every value it writes is therefore larger than anything earlier runs reported, and the
        // GE checks hold across runs.
        const Killed writer = RunWriterAndKill(dir.Root(), std::to_string(1 + run * 1000000L), delayUs(rng));
        ASSERT_TRUE(writer.started) << "writer did not start: " << writer.status;
        ASSERT_TRUE(writer.killed) << "writer ended by itself: " << writer.status;
        reported.Parse(writer.output);
        CheckEverythingReportedIsThere(dir.Root(), reported);
        // An ASSERT inside the helper only returns from the helper, so the loop has to stop here
        // itself.
        if (HasFatalFailure()) return;
    }
    // Shows that the kills landed while real work was going on: more than 100 reported operations
    // overall, and events replaced for all three macros.
    EXPECT_GT(reported.operations, 100);
    EXPECT_EQ(reported.macroGen.size(), 3u);
    std::cout << "writer finished " << reported.operations << " operations over 50 kills\n";
}

// What the kill left, judged on a copy so that looking does not change the original.
enum class Left { NoFile, NoTables, Complete, Other };

Left Classify(const std::string& dbPath, const std::string& scratch) {
    // Exists only if the kill came before the first open created the file.
    if (!FileExists(dbPath)) return Left::NoFile;
    const std::string copy = scratch + "/copy.db";
    // Removes the previous copy, including any -shm, so that no stale companion pairs up with the
    // new copy.
    for (const char* suffix : {"", "-wal", "-shm"}) std::remove((copy + suffix).c_str());
    // Copies the main file and its -wal but never the -shm. Opening the copy may replay or
    // checkpoint the WAL, and that happens only on the copy.
    for (const char* suffix : {"", "-wal"})
        if (FileExists(dbPath + suffix)) WriteFile(copy + suffix, ReadFile(dbPath + suffix));
    const Rows tables = Query(copy, "SELECT count(*) FROM sqlite_master WHERE type = 'table'");
    // A file can exist and still hold no table, if the kill landed after it was created but before
    // the schema was committed.
    if (tables == Rows{{"0"}}) return Left::NoTables;
    // The nine tables and sqlite_sequence.
    if (tables == Rows{{"10"}}) return Left::Complete;
    // Also covers a failed query, whose result row matches neither count.
    return Left::Other;
}

// One write into every table, each through the store and each reported successful.
void EveryTableTakesAWrite(ProfileStore& store, const std::string& dbPath) {
    EXPECT_GT(store.AddProfile({0, "P", "", 0, 0}), 0);
    EXPECT_GT(store.SaveKeyAssignment({0, 1, 0, 4, 0, "", 2, 5, 0, 0, "B"}), 0);
    EXPECT_GT(store.AddKeyOtherData("d", "/usr/bin/true", 6), 0);
    const int macro = store.AddMacro("M");
    EXPECT_GT(macro, 0);
    EXPECT_GT(store.AddMacroRecord({0, macro, 2, 0, 30, 100, "A"}), 0);
    EXPECT_GT(store.AddLightData({0, 1, "1", 1, 4, 2, 0, 0, 0, 0xff, 0, 0, 1}), 0);
    EXPECT_EQ(store.SaveKeyLights({{0, 1, 128, 4, 0xff}}), 1);
    EXPECT_GT(store.AddMusicLayer("L", 1), 0);
    store.WriteDefaultConfig();
    // WriteDefaultConfig writes 11 rows, so exactly 11 means the config table was empty before
    // this call.
    EXPECT_EQ(Query(dbPath, "SELECT count(*) FROM t_configdata"), Rows{{"11"}});
}

TEST(StoreCrash, KilledDuringFirstCreationLeavesANewOrACompleteFile) {
    ASSERT_EQ(access(kWriter.c_str(), X_OK), 0) << kWriter;
    kv::test::TempDir scratch("kvstore-copy");
    const unsigned seed = std::random_device{}();
    std::mt19937 rng(seed);
    // One creation takes tens of milliseconds (its syncs); the kills fall all over a few.
    std::uniform_int_distribution<int> delayUs(0, 150000);
    RecordProperty("seed", static_cast<int>(seed));
    SCOPED_TRACE("seed " + std::to_string(seed));

    // Tallies the outcomes, which are printed at the end to show how the kills were spread.
    std::map<Left, int> seen;
    constexpr int kRuns = 80;
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        // Each run gets a fresh root. The writer repeatedly deletes, creates and closes the file,
        // so each kill lands somewhere inside one of those cycles.
        TempDataRoot dir;
        const Killed writer = RunWriterAndKill(dir.Root(), "create", delayUs(rng));
        ASSERT_TRUE(writer.started) << "writer did not start: " << writer.status;
        ASSERT_TRUE(writer.killed) << "writer ended by itself: " << writer.status;

        // Classified before the store opens the file, because the open would create or finish the
        // schema and hide what the kill left.
        const Left left = Classify(dir.DbPath(), scratch.path());
        ++seen[left];
        EXPECT_NE(left, Left::Other) << "a half-made schema";

        ProfileStore store;
        ASSERT_TRUE(store.OpenDeviceDatabase(dir.Root(), "kb"));
        // 17 is the full count of nine tables and eight indexes, as listed in DatabaseTest.
        EXPECT_EQ(Query(dir.DbPath(), "SELECT count(*) FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'"),
                  Rows{{"17"}});
        EXPECT_EQ(IntegrityCheck(dir.DbPath()), "ok");
        EveryTableTakesAWrite(store, dir.DbPath());
        // Stops after the first run with any failure, fatal or not.
        if (HasFailure()) return;
    }
    std::cout << "after " << kRuns << " kills: no file " << seen[Left::NoFile] << ", file without tables "
              << seen[Left::NoTables] << ", complete file " << seen[Left::Complete] << "\n";
}

}  // namespace
}  // namespace kv::test

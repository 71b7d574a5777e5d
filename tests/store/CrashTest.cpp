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

const std::string kWriter = std::string(KEYVANE_BIN_DIR) + "/store_crash_writer";

// Appends what the pipe holds within the timeout; false at end of file or on timeout.
bool ReadSome(int fd, std::string& buffer, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    char chunk[4096];
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<size_t>(n));
    return true;
}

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
            fields >> op >> a >> b;
            if (op == "K")
                keyValue[static_cast<int>(a)] = b;
            else if (op == "M")
                macroGen[static_cast<int>(a)] = b;
            else if (op == "A")
                addedMacro[static_cast<int>(a)] = b;
            else
                continue;
            ++operations;
        }
    }
};

std::string IntegrityCheck(ProfileStore& store) {
    std::string result;
    store.Execute(
        "PRAGMA integrity_check",
        [](void* arg, int, char** values, char**) {
            *static_cast<std::string*>(arg) += values[0] ? values[0] : "NULL";
            return 0;
        },
        &result);
    return result;
}

void CheckEverythingReportedIsThere(const std::string& root, const Reported& reported) {
    ProfileStore store;
    ASSERT_TRUE(store.OpenDeviceDatabase(root, "kb"));
    EXPECT_EQ(IntegrityCheck(store), "ok");

    std::vector<KeyMacroData> keys;
    store.LoadKeyAssignments(1, 0, keys);
    std::map<int, int> rowsPerKey;
    for (const KeyMacroData& k : keys) ++rowsPerKey[k.key_code];
    for (const auto& [key, rows] : rowsPerKey) EXPECT_EQ(rows, 1) << "key " << key;
    for (const auto& [key, value] : reported.keyValue) {
        KeyMacroData k;
        ASSERT_TRUE(store.GetKeyAssignment(1, 0, key, k)) << "key " << key << " lost its row";
        EXPECT_GE(k.macro_value, value) << "key " << key;
        EXPECT_EQ(k.macro_desc, "k" + std::to_string(k.macro_value));
    }

    std::vector<MacroRecord> events;
    for (const auto& [macro, generation] : reported.macroGen) {
        const int n = store.LoadMacroRecords(macro, events);
        ASSERT_GT(n, 0) << "macro " << macro << " lost its events";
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
        EXPECT_EQ(m.name, "c" + std::to_string(seq));
    }
}

TEST(StoreCrash, KilledWriterNeverLosesWhatItReportedDone) {
    ASSERT_EQ(access(kWriter.c_str(), X_OK), 0) << kWriter;
    TempDataRoot dir;
    {
        ProfileStore store;
        ASSERT_TRUE(store.OpenDeviceDatabase(dir.Root(), "kb"));
        for (int i = 1; i <= 3; ++i) ASSERT_EQ(store.AddMacro("M" + std::to_string(i)), i);
    }

    const unsigned seed = std::random_device{}();
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> delayUs(0, 60000);
    RecordProperty("seed", static_cast<int>(seed));
    SCOPED_TRACE("seed " + std::to_string(seed));

    Reported reported;
    for (int run = 0; run < 50; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const std::string first = std::to_string(1 + run * 1000000L);
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            execl(kWriter.c_str(), kWriter.c_str(), dir.Root().c_str(), "kb", std::to_string(fds[1]).c_str(),
                  first.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);

        std::string output;
        while (output.find("open\n") == std::string::npos && ReadSome(fds[0], output, 10000)) {
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        while (ReadSome(fds[0], output, 1000)) {
        }
        close(fds[0]);

        ASSERT_NE(output.find("open\n"), std::string::npos) << "writer did not start: " << status;
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "writer ended by itself: " << status;
        reported.Parse(output);
        CheckEverythingReportedIsThere(dir.Root(), reported);
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(reported.operations, 100);
    EXPECT_EQ(reported.macroGen.size(), 3u);
    std::cout << "writer finished " << reported.operations << " operations over 50 kills\n";
}

}  // namespace
}  // namespace kv::test

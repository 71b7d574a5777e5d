// keyvane-kbsim as people and tests run it: a separate process in a temp folder.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "device/SimHidApi.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/Spawn.h"
#include "tests/support/TempDir.h"
#include "tools/kbsim/SimCatalogue.h"
#include "wire/SimProtocol.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// Both paths come from build-time defines, so the tests use the built tool and the fixture
// catalogue.
const std::string kKbsim = std::string(KEYVANE_BIN_DIR) + "/keyvane-kbsim";
const std::string kConfig = std::string(KEYVANE_SOURCE_DIR) + "/tests/kbsim/fixtures/config.xml";

using Result = test::ToolResult;

// The tool with these arguments, run to its end.
Result RunTool(std::vector<std::string> args) {
    // Prepends the simulator binary, so callers pass only its arguments.
    args.insert(args.begin(), kKbsim);
    return test::RunTool(args);
}

// A running simulator process, ended when the object goes.
class Process {
public:
    // Starts the simulator in the background; pid_ stays as SpawnQuiet returned it.
    explicit Process(std::vector<std::string> args) {
        args.insert(args.begin(), kKbsim);
        pid_ = test::SpawnQuiet(args);
    }
    ~Process() { test::EndProcess(pid_); }
    pid_t pid() const { return pid_; }
    // Blocks until the process ends and clears pid_ once it is reaped. Returns the exit code, or
    // -1 if the process did not exit normally.
    int Wait() {
        int status = 0;
        if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_) pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
};

// Polls up to 500 times, 10 ms apart, so it gives up after about 5 s.
bool WaitFor(const std::function<bool()>& ok) {
    for (int i = 0; i < 500; ++i) {
        if (ok()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class KbsimCliTest : public ::testing::Test {
protected:
    // Each test gets its own temp folder as the simulator folder.
    void SetUp() override {
        temp = std::make_unique<test::TempDir>("kbsim-cli");
        dir = temp->path();
    }
    // Starts a simulator in this folder with the fixture catalogue. It waits until a ping to the
    // keyboard answers, using the name given by --name or kb0. A trailing --name with no value is
    // ignored by the loop bound.
    std::unique_ptr<Process> Start(std::vector<std::string> extra) {
        std::vector<std::string> args{"--simulator", dir, "--config", kConfig};
        args.insert(args.end(), extra.begin(), extra.end());
        auto p = std::make_unique<Process>(args);
        std::string name = "kb0";
        for (size_t i = 0; i + 1 < extra.size(); ++i)
            if (extra[i] == "--name") name = extra[i + 1];
        EXPECT_TRUE(WaitFor([&] { return RunTool({"--simulator", dir, "--name", name, "ping"}).code == 0; }));
        return p;
    }
    // Counts the interfaces the folder lists right now; it is 0 while unplugged.
    size_t Interfaces() {
        SimHidApi api(dir);
        return api.EnumerateAll().size();
    }

    std::unique_ptr<test::TempDir> temp;
    std::string dir;
};

TEST(KbsimCli, HelpNamesTheCommands) {
    Result r = RunTool({"--help"});
    EXPECT_EQ(r.code, 0);
    for (const char* word :
         {"--simulator", "--model", "--mode", "--name", "state", "plug", "unplug", "press", "release", "fail-writes",
          "fail-features", "fail-read", "delay-reply", "log", "KEYVANE_SIMULATOR"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

// Every line must exit non-zero and print its text. KEYVANE_SIMULATOR is unset so the folder comes
// only from the arguments.
TEST_F(KbsimCliTest, BadCommandLinesAreRefusedClearly) {
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--simulator", dir, "--model", "201"}, "--mode"},
        {{"--simulator", dir, "--config", kConfig, "--model", "555", "--mode", "0"}, "no model 555"},
        {{"--simulator", dir, "--config", dir + "/none.xml", "--model", "201", "--mode", "0"}, "cannot read"},
        {{"--simulator", dir, "--model", "201", "--mode", "7"}, "--mode takes"},
        {{"--simulator", dir, "--name", "a/b", "state"}, "--name takes"},
        {{"--simulator", dir, "state"}, "no keyboard named kb0"},
        {{"--bogus"}, "unknown option"},
    };
    test::ScopedEnv no_folder("KEYVANE_SIMULATOR", std::nullopt);
    for (const auto& [args, text] : cases) {
        Result r = RunTool(args);
        EXPECT_NE(r.code, 0) << text;
        EXPECT_NE(r.out.find(text), std::string::npos) << r.out;
    }
}

TEST_F(KbsimCliTest, RunPlugUnplugAndReadTheState) {
    // --firmware 0207 is read as hex: the state shows 519 (0x0207). Mode 1 gives product 2312,
    // which is 0x0908 in the list line.
    auto p = Start({"--model", "201", "--mode", "1", "--firmware", "0207"});
    EXPECT_EQ(Interfaces(), 4u);
    Result state = RunTool({"--simulator", dir, "state"});
    ASSERT_EQ(state.code, 0) << state.out;
    for (const char* field : {"\"plugged\":true", "\"device_type\":201", "\"mode\":1", "\"product_id\":2312",
                              "\"firmware_version\":519", "\"slot_table\":[", "\"key_slots\":[", "\"macro_slots\":[",
                              "\"lighting\":null", "\"legacy\":{", "\"live\":{", "\"music\":{"})
        EXPECT_NE(state.out.find(field), std::string::npos) << field;

    EXPECT_EQ(RunTool({"--simulator", dir, "unplug"}).code, 0);
    EXPECT_EQ(Interfaces(), 0u);
    EXPECT_NE(RunTool({"--simulator", dir, "state"}).out.find("\"plugged\":false"), std::string::npos);
    EXPECT_EQ(RunTool({"--simulator", dir, "plug"}).code, 0);
    EXPECT_EQ(Interfaces(), 4u);

    Result listed = RunTool({"--simulator", dir, "list"});
    EXPECT_EQ(listed.out, "kb0 model 201 mode 1 1EA7:0908 plugged\n");

    // Signals do the same.
    ::kill(p->pid(), SIGUSR2);
    EXPECT_TRUE(WaitFor([&] { return Interfaces() == 0; }));
    ::kill(p->pid(), SIGUSR1);
    EXPECT_TRUE(WaitFor([&] { return Interfaces() == 4; }));

    // The folder is left clean when the simulator ends.
    EXPECT_EQ(RunTool({"--simulator", dir, "quit"}).code, 0);
    // After quit the process exits 0 and removes what it made in the folder.
    EXPECT_EQ(p->Wait(), 0);
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(KbsimCliTest, ShowWindowRunsBesideTheSockets) {
    // The offscreen platform lets --show open its window without a display.
    test::ScopedEnv offscreen("QT_QPA_PLATFORM", "offscreen");
    auto p = Start({"--model", "201", "--mode", "0", "--show"});
    EXPECT_EQ(Interfaces(), 4u);
    EXPECT_EQ(RunTool({"--simulator", dir, "unplug"}).code, 0);
    EXPECT_EQ(RunTool({"--simulator", dir, "quit"}).code, 0);
    EXPECT_EQ(p->Wait(), 0);
}

TEST_F(KbsimCliTest, RealBusBehavioursAreOptionsOfTheRun) {
    // --multi-usage lists 7 entries instead of 4. --deny-open makes opens fail with AccessDenied
    // and counts them in the state, and the deny-open off command lifts it.
    auto p = Start({"--model", "201", "--mode", "0", "--multi-usage", "--deny-open", "--interface-gap", "1"});
    SimHidApi api(dir);
    auto list = api.EnumerateAll();
    EXPECT_EQ(list.size(), 7u) << "nodes 0 and 2 are listed once per usage";
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(api.OpenPath(list.back().path), nullptr);
    EXPECT_EQ(api.LastOpenError(), OpenError::AccessDenied);
    EXPECT_NE(RunTool({"--simulator", dir, "state"}).out.find("\"deny_open\":true,\"refused_opens\":1"),
              std::string::npos);
    EXPECT_EQ(RunTool({"--simulator", dir, "deny-open", "off"}).code, 0);
    EXPECT_NE(api.OpenPath(list.back().path), nullptr);
    // A non-numeric gap value is refused.
    EXPECT_NE(RunTool({"--simulator", dir, "--interface-gap", "x", "--model", "201", "--mode", "0"}).code, 0);
}

TEST_F(KbsimCliTest, DefaultCatalogueIsTheOneBesideTheProgram) {
    // Without --config, the catalogue beside the binary is used; ping without --name reaches kb0.
    auto p = std::make_unique<Process>(std::vector<std::string>{"--simulator", dir, "--model", "201", "--mode", "2"});
    ASSERT_TRUE(WaitFor([&] { return RunTool({"--simulator", dir, "ping"}).code == 0; }));
    auto list = SimHidApi(dir).EnumerateAll();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_NE(list[0].path.find(":1.0/0003:4B56:2012."), std::string::npos) << list[0].path;
    // The firmware the model's layout names.
    auto version = SimCatalogue::LayoutFirmwareVersion(std::string(KEYVANE_BIN_DIR) + "/layouts/kv201.xml");
    ASSERT_TRUE(version);
    EXPECT_EQ(list[0].release, *version);
}

TEST_F(KbsimCliTest, ReportsKeysAndFaultsThroughTheControlSocket) {
    // With KEYVANE_SIMULATOR set, later commands can leave out --simulator. --unplugged starts
    // with no interfaces.
    test::ScopedEnv folder("KEYVANE_SIMULATOR", dir);
    auto p = Start({"--model", "100", "--mode", "0", "--name", "old", "--unplugged"});
    EXPECT_EQ(Interfaces(), 0u);
    EXPECT_EQ(RunTool({"--name", "old", "plug"}).code, 0);

    SimHidApi api(dir);
    auto list = api.EnumerateAll();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[1].product_id, 0x0100);
    auto dev = api.OpenPath(list[1].path);
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(RunTool({"--name", "old", "fail-writes", "1"}).code, 0);
    // A 65-byte output report 00 88 00 03. The first write fails from fail-writes 1, the second
    // succeeds and sets lighting mode 3.
    std::vector<uint8_t> mode(65, 0);
    mode[1] = 0x88;
    mode[3] = 3;
    EXPECT_EQ(dev->Write(mode), -1);
    EXPECT_EQ(dev->Write(mode), 65);
    Result log = RunTool({"--name", "old", "log"});
    EXPECT_NE(log.out.find(" 1 write failed 00 88 00 03"), std::string::npos) << log.out;
    EXPECT_NE(log.out.find(" 1 write ok 00 88 00 03"), std::string::npos) << log.out;
    EXPECT_NE(RunTool({"--name", "old", "state"}).out.find("\"lighting_mode\":3"), std::string::npos);

    // Key codes are taken in decimal or hex; 70000 is refused.
    EXPECT_EQ(RunTool({"--name", "old", "press", "4"}).code, 0);
    EXPECT_EQ(RunTool({"--name", "old", "release", "0x04"}).code, 0);
    Result keys = RunTool({"--name", "old", "keys"});
    EXPECT_NE(keys.out.find("press 4\n"), std::string::npos) << keys.out;
    EXPECT_NE(keys.out.find("release 4\n"), std::string::npos) << keys.out;
    EXPECT_NE(RunTool({"--name", "old", "press", "70000"}).code, 0);
    EXPECT_NE(RunTool({"--name", "old", "fail-reads", "1"}).code, 0) << "unknown commands fail";
}

}  // namespace
}  // namespace kv

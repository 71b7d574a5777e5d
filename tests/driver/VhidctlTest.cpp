// vhidctl with the device console tool's command lines, against the simulator and without it.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "driver/ServiceProbe.h"
#include "tests/driver/VhiddHarness.h"
#include "tests/driver/WireClient.h"
#include "tests/support/KbsimControl.h"
#include "tests/support/KbsimProcess.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/Spawn.h"
#include "tests/support/TempDir.h"

namespace kv::test {
namespace {

using vhid::ServiceProbe;

// Each test gets its own temp folder, with XDG_RUNTIME_DIR pointed at its "run" folder. The
// simulator and report-log variables are held in ScopedEnv for the test's lifetime.
class Vhidctl : public ::testing::Test {
protected:
    Vhidctl()
        : runtime_(dir_.path() + "/run"),
          env_("XDG_RUNTIME_DIR", runtime_),
          sim_env_("KEYVANE_SIMULATOR", {}),
          log_env_("KEYVANE_VHIDD_REPORT_LOG", {}) {
        ::mkdir(runtime_.c_str(), 0700);
    }
    // Runs remove against the test's simulator folder and ignores the result.
    ~Vhidctl() override {
        // A service left by a failed test is stopped all the same.
        RunTool({VhiddHarness::Vhidctl(), "--simulator", dir_.path() + "/sim", "remove", "root\\vhidev"});
    }
    // The service's socket under the runtime folder. Its pid file is the same path plus ".pid".
    std::string Socket() const { return runtime_ + "/keyvane/vhidflt"; }
    ToolResult Install(const std::string& sim) const {
        // The .inf path is passed with its quotes, as one argument.
        return RunTool({VhiddHarness::Vhidctl(), "--simulator", sim, "install", "\"/opt/pkg/driver/vhidflt.inf\"",
                        "root\\vhidev"});
    }
    // Gives 0 when the pid file is missing or unreadable.
    long ServicePid() const {
        std::ifstream in(Socket() + ".pid");
        long pid = 0;
        in >> pid;
        return pid;
    }

    // Declared first: members initialise in declaration order, and runtime_ and the destructor use
    // this path.
    TempDir dir_{"kv-vhidctl"};
    std::string runtime_;
    ScopedEnv env_;
    ScopedEnv sim_env_;
    ScopedEnv log_env_;
};

std::string Contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(Vhidctl, TheServiceWritesNoKeyAnywhereByDefault) {
    const std::string sim = dir_.path() + "/sim";
    KbsimProcess kbsim(sim, 201, 0);
    ASSERT_TRUE(kbsim.Ready());
    ASSERT_EQ(Install(sim).code, 0);
    // A program's table, a key it types, a table key and a key passed through.
    WireClient program(Socket());
    ASSERT_TRUE(program.SetTable({0x04}));
    std::vector<uint8_t> report(vhid::kOutputReportBytes, 0);
    report[0] = vhid::kOutputReportId;
    report[1] = vhid::kKeyboard;
    // Usage 0x1D: index 2 skips the id and channel bytes, and 1 + 0x1D / 8 = 4 more skip to the
    // map byte, so byte 6, bit 5.
    report[2 + 1 + 0x1D / 8] = 1 << (0x1D % 8);
    const auto written = program.Request(vhid::kWriteReport, report);
    ASSERT_TRUE(written && written->status == 0);
    WireClient reader(Socket());
    const KbsimControl keys(sim);
    // Presses and releases 0x04, which is in the program's table, and 0x05 and 0x06, which are
    // not.
    for (int usage : {0x04, 0x05, 0x06})
        for (const char* what : {"press ", "release "}) ASSERT_EQ(keys.Send(what + std::to_string(usage)).code, 0);
    const auto event = reader.WaitEvent();
    // The table key reaching the reader shows that the keys passed through the service.
    ASSERT_TRUE(event && event->key_code == 0x04) << "the keys went through the service";

    // Everything in the service's folders: its socket and pid file, its short log, and the
    // simulator's entries; no report log, and no key in any of them.
    std::vector<std::string> files;
    // Every regular file under both the runtime and simulator folders is read in full.
    for (const std::string& folder : {runtime_, sim})
        for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
            if (!e.is_regular_file()) continue;
            files.push_back(e.path().filename().string());
            const std::string text = Contents(e.path());
            for (const std::vector<int>& keys : std::vector<std::vector<int>>{{0x1D}, {0x05}, {0x06}})
                EXPECT_EQ(text.find(KeyboardHex(keys)), std::string::npos) << e.path();
            // The simulator's interface entries name a device release and usages; vhidd's own
            // lines name no key event.
            if (e.path().extension() == ".hid-if") continue;
            for (const char* word : {"press", "release", "usage", "passthrough"})
                EXPECT_EQ(text.find(word), std::string::npos) << word << " in " << e.path();
        }
    // No report log is written, and exactly one short service log is.
    EXPECT_EQ(std::count(files.begin(), files.end(), "vhidd-reports.log"), 0);
    EXPECT_EQ(std::count(files.begin(), files.end(), "vhidd.log"), 1);
}

TEST_F(Vhidctl, AServiceLeftBehindEndsByItself) {
    // No simulator runs: once no program is connected for the idle time, it ends.
    const std::string socket = runtime_ + "/idle/vhidflt";
    // The simulator folder "none" is never created, and --idle-exit 1 sets the idle time.
    pid_t pid = SpawnQuiet({VhiddHarness::Vhidd(), "--backend", "sim", "--simulator", dir_.path() + "/none", "--socket",
                            socket, "--idle-exit", "1"});
    ASSERT_TRUE(WaitUntil([&] { return ServiceProbe::Probe(socket) == ServiceProbe::kAnswers; }));
    // Reaps the child once it has exited. Setting pid to -1 stops a second waitpid, and EndProcess
    // then gets -1.
    auto gone = [&] {
        if (pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == pid) pid = -1;
        return pid < 0;
    };
    {
        WireClient program(socket);
        ASSERT_TRUE(program.Connected());
        // Waits well past the idle time while the connection is open.
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        EXPECT_FALSE(gone()) << "a connected program keeps it";
    }
    // Once the program's connection closes at the end of the block, the service must exit within 4
    // s and remove its socket.
    EXPECT_TRUE(WaitUntil(gone, std::chrono::seconds(4)));
    EXPECT_NE(::access(socket.c_str(), F_OK), 0);
    EndProcess(pid);
}

TEST_F(Vhidctl, InstallStartsTheSimServiceAndRemoveStopsIt) {
    const std::string sim = dir_.path() + "/sim";
    KbsimProcess kbsim(sim, 201, 0);
    ASSERT_TRUE(kbsim.Ready());
    auto r = Install(sim);
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(ServiceProbe::Probe(Socket()), ServiceProbe::kAnswers);
    // Above 1 rules out the 0 that ServicePid gives for an unreadable pid file.
    const long pid = ServicePid();
    ASSERT_GT(pid, 1);
    // The install also leaves the device's entry in the simulator folder.
    EXPECT_EQ(::access((sim + "/vhidev.hid").c_str(), F_OK), 0);

    // A second install finds it running and starts no other.
    r = Install(sim);
    EXPECT_EQ(r.code, 0) << r.out;
    // The same pid shows that no second service was started.
    EXPECT_EQ(ServicePid(), pid);

    r = RunTool({VhiddHarness::Vhidctl(), "--simulator", sim, "remove", "root\\vhidev"});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(ServiceProbe::Probe(Socket()), ServiceProbe::kMissing);
    // The process counts as gone when kill(pid, 0) fails or when /proc/pid/exe is no longer
    // reachable.
    EXPECT_TRUE(WaitUntil([&] {
        return ::kill(static_cast<pid_t>(pid), 0) != 0 ||
               ::access(("/proc/" + std::to_string(pid) + "/exe").c_str(), F_OK) != 0;
    }));
}

TEST_F(Vhidctl, WithoutTheSimulatorItSaysWhatIsMissing) {
    // Without --simulator, install exits with 1 and prints the steps to take.
    const auto r = RunTool({VhiddHarness::Vhidctl(), "install", "/opt/pkg/driver/vhidflt.inf", "root\\vhidev"});
    EXPECT_EQ(r.code, 1);
    // Which of the two depends on whether this machine has the package's unit.
    const bool missing = r.out.find("the driver service is not installed") != std::string::npos;
    EXPECT_TRUE(missing || r.out.find("the driver service is installed but not running") != std::string::npos) << r.out;
    // The expected steps follow which of the two messages was printed.
    for (const char* step :
         {missing ? "sudo apt install ./keyvane_" : "sudo systemctl enable --now keyvane-vhidd.service",
          missing ? "_*.deb" : "udevadm control --reload-rules", "keyvane --simulator DIR"})
        EXPECT_NE(r.out.find(step), std::string::npos) << step << " in " << r.out;
}

TEST_F(Vhidctl, RefusesOtherCommandLines) {
    // A missing device id, another .inf, another device and an unknown command each exit with 2,
    // while --help exits with 0.
    const std::vector<std::vector<std::string>> lines{
        {"install", "/p/vhidflt.inf"},
        {"install", "/p/other.inf", "root\\vhidev"},
        {"remove", "root\\other"},
        {"start"},
    };
    for (const auto& words : lines) {
        std::vector<std::string> args{VhiddHarness::Vhidctl()};
        args.insert(args.end(), words.begin(), words.end());
        EXPECT_EQ(RunTool(args).code, 2) << words[0];
    }
    EXPECT_EQ(RunTool({VhiddHarness::Vhidctl(), "--help"}).code, 0);
}

}  // namespace
}  // namespace kv::test

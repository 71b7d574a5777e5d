// vhidctl with the device console tool's command lines, against the simulator and without it.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "driver/ServiceProbe.h"
#include "tests/driver/VhiddHarness.h"
#include "tests/support/KbsimProcess.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/Spawn.h"
#include "tests/support/TempDir.h"

namespace kv::test {
namespace {

using vhid::ServiceProbe;

class Vhidctl : public ::testing::Test {
protected:
    Vhidctl() : runtime_(dir_.path() + "/run"), env_("XDG_RUNTIME_DIR", runtime_), sim_env_("KEYVANE_SIMULATOR", {}) {
        ::mkdir(runtime_.c_str(), 0700);
    }
    ~Vhidctl() override {
        // A service left by a failed test is stopped all the same.
        RunTool({VhiddHarness::Vhidctl(), "--simulator", dir_.path() + "/sim", "remove", "root\\vhidev"});
    }
    std::string Socket() const { return runtime_ + "/keyvane/vhidflt"; }
    ToolResult Install(const std::string& sim) const {
        return RunTool({VhiddHarness::Vhidctl(), "--simulator", sim, "install", "\"/opt/pkg/driver/vhidflt.inf\"",
                        "root\\vhidev"});
    }
    long ServicePid() const {
        std::ifstream in(Socket() + ".pid");
        long pid = 0;
        in >> pid;
        return pid;
    }

    TempDir dir_{"kv-vhidctl"};
    std::string runtime_;
    ScopedEnv env_;
    ScopedEnv sim_env_;
};

TEST_F(Vhidctl, InstallStartsTheSimServiceAndRemoveStopsIt) {
    const std::string sim = dir_.path() + "/sim";
    KbsimProcess kbsim(sim, 201, 0);
    ASSERT_TRUE(kbsim.Ready());
    auto r = Install(sim);
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(ServiceProbe::Probe(Socket()), ServiceProbe::kAnswers);
    const long pid = ServicePid();
    ASSERT_GT(pid, 1);
    EXPECT_EQ(::access((sim + "/vhidev.hid").c_str(), F_OK), 0);

    // A second install finds it running and starts no other.
    r = Install(sim);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(ServicePid(), pid);

    r = RunTool({VhiddHarness::Vhidctl(), "--simulator", sim, "remove", "root\\vhidev"});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(ServiceProbe::Probe(Socket()), ServiceProbe::kMissing);
    EXPECT_TRUE(WaitUntil([&] {
        return ::kill(static_cast<pid_t>(pid), 0) != 0 ||
               ::access(("/proc/" + std::to_string(pid) + "/exe").c_str(), F_OK) != 0;
    }));
}

TEST_F(Vhidctl, WithoutTheSimulatorItSaysWhatIsMissing) {
    const auto r = RunTool({VhiddHarness::Vhidctl(), "install", "/opt/pkg/driver/vhidflt.inf", "root\\vhidev"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("not installed or not running"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("sudo systemctl enable --now keyvane-vhidd.service"), std::string::npos) << r.out;
}

TEST_F(Vhidctl, RefusesOtherCommandLines) {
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

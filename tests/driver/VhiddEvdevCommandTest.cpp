// `vhidd --backend evdev` as a command: its options, and the failure on a machine without
// /dev/uhid, which must name the node and the errno.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/driver/VhiddHarness.h"
#include "tests/support/Spawn.h"
#include "tests/support/TempDir.h"

namespace kv::test {
namespace {

TEST(VhiddEvdev, RefusesBadKeyboardOptions) {
    TempDir dir;
    const std::string socket = dir.path() + "/vhidflt";
    const std::vector<std::vector<std::string>> lines{
        {"--backend", "evdev", "--vendor", "4b56"},
        {"--backend", "evdev", "--product", "2010"},
        {"--backend", "evdev", "--vendor", "4b56", "--product", "12345"},
        {"--backend", "evdev", "--vendor", "zz", "--product", "2010"},
        {"--backend", "evdev", "--vendor"},
        {"--backend", "sim", "--simulator", dir.path(), "--vendor", "4b56", "--product", "2010"},
        {"--backend", "usb"},
        // A log of what is typed on the real keyboard is never had by accident.
        {"--backend", "evdev", "--vendor", "4b56", "--product", "2010", "--report-log", dir.path() + "/r.log"},
        {"--backend", "sim", "--simulator", dir.path(), "--idle-exit", "0"},
        {"--backend", "sim", "--simulator", dir.path(), "--seat-files"},
    };
    for (const auto& words : lines) {
        std::vector<std::string> args{VhiddHarness::Vhidd(), "--socket", socket};
        args.insert(args.end(), words.begin(), words.end());
        const auto r = RunTool(args);
        EXPECT_EQ(r.code, 2) << r.out;
        EXPECT_EQ(::access(socket.c_str(), F_OK), -1) << "a usage error starts nothing";
    }
}

TEST(VhiddEvdev, WithoutUhidItSaysWhichNodeAndWhy) {
    struct stat st;
    if (::stat("/dev/uhid", &st) == 0) GTEST_SKIP() << "this machine has /dev/uhid: vhidd would run";
    TempDir dir;
    ::mkdir((dir.path() + "/run").c_str(), 0700);
    // Both ways of naming the keyboards: options, and the config.xml beside vhidd.
    for (const std::vector<std::string>& keyboard :
         {std::vector<std::string>{"--vendor", "4B56", "--product", "0x2010"}, std::vector<std::string>{}}) {
        std::vector<std::string> args{VhiddHarness::Vhidd(), "--backend", "evdev", "--socket",
                                      dir.path() + "/run/vhidflt"};
        args.insert(args.end(), keyboard.begin(), keyboard.end());
        const auto r = RunTool(args);
        EXPECT_EQ(r.code, 1) << r.out;
        EXPECT_NE(r.out.find("/dev/uhid: No such file or directory (ENOENT)"), std::string::npos) << r.out;
        EXPECT_EQ(::access((dir.path() + "/run/vhidflt").c_str(), F_OK), -1) << "the socket is removed again";
    }
    // Asked for with both options, the key log is said loudly before anything else.
    const auto r =
        RunTool({VhiddHarness::Vhidd(), "--backend", "evdev", "--vendor", "4b56", "--product", "2010", "--socket",
                 dir.path() + "/run/vhidflt", "--report-log", dir.path() + "/run/r.log", "--allow-key-log"});
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("WARNING: every key typed is written to " + dir.path() + "/run/r.log"), std::string::npos)
        << r.out;
}

}  // namespace
}  // namespace kv::test

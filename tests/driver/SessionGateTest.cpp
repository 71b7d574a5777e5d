// Who the driver service serves when it follows the seat: logind's own state files in a
// folder stand in for /run/systemd, and the service (vhidd --backend sim --seat-files) is the
// same code the system service runs, with the gate logind feeds through sd-login there.
// Clients of other users are forked children that drop to uids 65534 and 65533.
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "driver/LogindFileSeat.h"
#include "driver/ServiceProbe.h"
#include "driver/SessionGate.h"
#include "tests/driver/VhiddHarness.h"
#include "tests/driver/WireClient.h"
#include "tests/support/KbsimProcess.h"
#include "tests/support/TempDir.h"

namespace kv::test {
namespace {

constexpr uid_t kUser = 65534, kOtherUser = 65533;

// logind's state files as it writes them: replaced whole by a rename.
class LogindFiles {
public:
    explicit LogindFiles(const std::string& root) : root_(root) {
        std::filesystem::create_directories(root_ + "/seats");
        std::filesystem::create_directories(root_ + "/sessions");
    }
    void Seat(const std::string& active, uid_t uid) const {
        Write("seats/seat0", "# This is private data. Do not parse.\nIS_SEAT0=1\nCAN_MULTI_SESSION=1\nACTIVE=" +
                                 active + "\nACTIVE_UID=" + std::to_string(uid) + "\nSESSIONS=" + active + "\n");
    }
    void NoActiveSession() const { Write("seats/seat0", "IS_SEAT0=1\n"); }
    void Session(const std::string& id, uid_t uid, pid_t leader) const {
        Write("sessions/" + id,
              "# This is private data. Do not parse.\nUID=" + std::to_string(uid) +
                  "\nUSER=nobody\nACTIVE=1\nSTATE=active\nREMOTE=0\nTYPE=x11\nCLASS=user\nSEAT=seat0\n"
                  "LEADER=" +
                  std::to_string(leader) + "\n");
    }
    const std::string& Root() const { return root_; }

private:
    void Write(const std::string& name, const std::string& text) const {
        const std::string path = root_ + "/" + name;
        {
            std::ofstream out(path + ".tmp");
            out << text;
        }
        std::filesystem::rename(path + ".tmp", path);
    }
    std::string root_;
};

TEST(LogindFileSeat, ReadsLogindsFields) {
    TempDir dir("kv-logind");
    LogindFiles files(dir.path());
    vhid::LogindFileSeat seat(dir.path());
    files.NoActiveSession();
    EXPECT_FALSE(seat.Active());
    files.Seat("c7", 1000);
    ASSERT_TRUE(seat.Active());
    EXPECT_EQ(*seat.Active(), (vhid::ActiveSession{"c7", 1000}));

    struct Case {
        const char* cgroup;
        const char* session;
    };
    for (const Case& c : {Case{"0::/user.slice/user-1000.slice/session-3.scope\n", "3"},
                          Case{"0::/user.slice/user-1000.slice/session-c12.scope/sub\n", "c12"},
                          Case{"0::/user.slice/user-1000.slice/user@1000.service/app.slice/x.scope\n", ""},
                          Case{"0::/system.slice/session-.scope\n", ""}, Case{"", ""}})
        EXPECT_EQ(vhid::LogindFileSeat::SessionFromCgroup(c.cgroup), c.session) << c.cgroup;
}

TEST(SessionGate, ServesRootAndTheActiveSessionsUserOutsideOtherSessions) {
    TempDir dir("kv-logind");
    LogindFiles files(dir.path());
    // This process leads session "active"; its parent stands for a process of no session.
    files.Seat("active", kUser);
    files.Session("active", kUser, ::getpid());
    files.Session("other", kUser, 999999);
    vhid::SessionGate gate(std::make_unique<vhid::LogindFileSeat>(dir.path()));
    ASSERT_TRUE(gate.FollowsSeat());
    EXPECT_EQ(gate.SocketMode(), 0666u);

    struct Case {
        pid_t pid;
        uid_t uid;
        bool allowed;
        const char* what;
    };
    const pid_t none = ::getppid();
    for (const Case& c : {Case{::getpid(), kUser, true, "the active session's process"},
                          Case{none, kUser, true, "a process of the active user outside every session"},
                          Case{::getpid(), kOtherUser, false, "another user"}, Case{none, 0, true, "root"}})
        EXPECT_EQ(gate.Allows(ucred{c.pid, c.uid, c.uid}), c.allowed) << c.what;

    // Now this process leads an inactive session of the same user.
    files.Session("other", kUser, ::getpid());
    files.Session("active", kUser, 999997);
    EXPECT_FALSE(gate.Allows(ucred{::getpid(), kUser, kUser})) << "a session that is not the active one";

    files.NoActiveSession();
    EXPECT_TRUE(gate.Changed());
    EXPECT_FALSE(gate.Allows(ucred{none, kUser, kUser})) << "nobody's session is active (the greeter)";
    EXPECT_FALSE(gate.Changed()) << "nothing new";
}

// A forked client of the service running as `uid`; it waits for Go() before it runs `body`,
// which reports on `out` with single characters.
class Client {
public:
    Client(uid_t uid, const std::function<void(int out)>& body) {
        int go[2], report[2];
        if (::pipe(go) != 0 || ::pipe(report) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(go[1]);
            ::close(report[0]);
            char c;
            if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0 || ::read(go[0], &c, 1) != 1)
                ::_exit(3);
            body(report[1]);
            ::_exit(0);
        }
        ::close(go[0]);
        ::close(report[1]);
        go_ = go[1];
        report_ = report[0];
    }
    ~Client() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (go_ >= 0) ::close(go_);
        if (report_ >= 0) ::close(report_);
    }
    pid_t Pid() const { return pid_; }
    void Go() const { EXPECT_EQ(::write(go_, "g", 1), 1); }
    // The next report character; 0 when none came within 5 s.
    char Next() const {
        pollfd p{report_, POLLIN, 0};
        char c = 0;
        if (::poll(&p, 1, 5000) == 1 && ::read(report_, &c, 1) == 1) return c;
        return 0;
    }

private:
    pid_t pid_ = -1;
    int go_ = -1, report_ = -1;
};

void Say(int out, char c) { (void)!::write(out, &c, 1); }

// The service following the seat as the logind files in its folder tell, reachable by others.
class SeatService : public ::testing::Test {
protected:
    SeatService() : files(dir.path() + "/logind") {
        files.Seat("c1", kUser);
        ::chmod(dir.path().c_str(), 0755);
        service = std::make_unique<VhiddHarness>(std::vector<std::string>{"--seat-files", files.Root()});
    }
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as other users";
        ASSERT_TRUE(service->Ready());
        // The harness's own folders must let the other users reach the socket.
        for (std::string f = service->Socket(); f.rfind('/') > 0;) {
            f = f.substr(0, f.rfind('/'));
            ::chmod(f.c_str(), 0755);
            if (f.size() <= dir.path().size()) break;
        }
    }
    bool Probe(uid_t uid, const std::string& session) {
        Client c(uid, [&](int out) {
            const auto r = vhid::ServiceProbe::Probe(service->Socket());
            Say(out, r == vhid::ServiceProbe::kAnswers ? 'y' : r == vhid::ServiceProbe::kRefused ? 'n' : '?');
        });
        if (!session.empty()) files.Session(session, uid, c.Pid());
        c.Go();
        return c.Next() == 'y';
    }

    TempDir dir{"kv-seat"};
    LogindFiles files;
    std::unique_ptr<VhiddHarness> service;
};

TEST_F(SeatService, ServesOnlyTheActiveSessionsUser) {
    struct stat st {};
    ASSERT_EQ(::stat(service->Socket().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u) << "anyone may knock; the gate decides";
    EXPECT_TRUE(Probe(kUser, "c1")) << "the active session";
    EXPECT_TRUE(Probe(kUser, "")) << "the active user outside every session";
    EXPECT_FALSE(Probe(kUser, "c2")) << "the same user's other, inactive session";
    EXPECT_FALSE(Probe(kOtherUser, "")) << "another user";
    EXPECT_FALSE(Probe(kOtherUser, "c1")) << "another user, whatever a file claims";
}

TEST_F(SeatService, ASwitchClearsTheTableReleasesAndTellsTheOldSessionNothing) {
    const size_t before = service->Log().size();
    // The active session's program: a table with A (4), B (5) held on the virtual device, and a
    // wait for A's events.
    Client program(kUser, [&](int out) {
        WireClient control(service->Socket());
        WireClient reader(service->Socket());
        std::vector<uint8_t> b(vhid::kOutputReportBytes, 0);
        b[0] = vhid::kOutputReportId;
        b[1] = vhid::kKeyboard;
        b[2 + 1 + 5 / 8] = 1 << (5 % 8);
        const auto written = control.Request(vhid::kWriteReport, b);
        if (!control.SetTable({4}) || !written || written->status != 0) return Say(out, '!');
        Say(out, 'r');
        const auto press = reader.WaitEvent();
        Say(out, press && press->key_code == 4 && press->pressed ? 'p' : '!');
        // Whatever comes next must not be a key: the service closes us at the switch.
        const auto next = reader.WaitEvent(10000);
        Say(out, next ? 'k' : reader.ClosedByPeer(0) ? 'c' : 't');
    });
    files.Session("c1", kUser, program.Pid());
    program.Go();
    ASSERT_EQ(program.Next(), 'r');
    ASSERT_TRUE(service->Key("press", 4));
    ASSERT_EQ(program.Next(), 'p');

    // Another user's session becomes the active one with A still down.
    files.Session("c9", kOtherUser, 999996);
    files.Seat("c9", kOtherUser);
    EXPECT_EQ(program.Next(), 'c') << "the old session's program is cut off, with no key";
    // B, which the program held, is let go.
    ASSERT_TRUE(WaitUntil([&] {
        const auto log = service->Log();
        bool held = false;
        for (size_t i = before; i < log.size(); ++i) {
            if (log[i].report_id != vhid::kKeyboard) continue;
            if (log[i].hex == KeyboardHex({5})) held = true;
            if (held && log[i].hex == KeyboardHex({})) return true;
        }
        return false;
    }));
    // A's release and the new user's keys pass through to the desktop as they are.
    ASSERT_TRUE(service->Key("release", 4));
    ASSERT_TRUE(service->Key("press", 4));
    EXPECT_TRUE(WaitUntil([&] {
        const auto log = service->Log();
        return !log.empty() && log.back().source == "passthrough" && log.back().hex == KeyboardHex({4});
    }));
    EXPECT_FALSE(Probe(kUser, "c1")) << "the old user is refused from now on";
}

TEST_F(SeatService, OnlyTheActiveUserRecordsAndASwitchEndsTheRecording) {
    // Another user's program is turned away before it can ask.
    Client stranger(kOtherUser, [&](int out) {
        WireClient client(service->Socket());
        client.Send(vhid::kRecordKeys);
        Say(out, client.ClosedByPeer() ? 'c' : '!');
    });
    stranger.Go();
    EXPECT_EQ(stranger.Next(), 'c');

    // The active session's program records A; after the switch it gets no key, only the end.
    Client program(kUser, [&](int out) {
        WireClient recorder(service->Socket());
        const auto granted = recorder.Record();
        if (!granted || granted->status != 0) return Say(out, '!');
        Say(out, 'r');
        const auto press = recorder.NextRecorded();
        Say(out, press && press->usage == 4 && press->pressed ? 'p' : '!');
        const auto next = recorder.Read(10000);
        Say(out, next ? 'k' : recorder.ClosedByPeer(0) ? 'c' : 't');
    });
    files.Session("c1", kUser, program.Pid());
    program.Go();
    ASSERT_EQ(program.Next(), 'r');
    const size_t before = service->Log().size();
    ASSERT_TRUE(service->Key("press", 4));
    ASSERT_EQ(program.Next(), 'p');

    files.Session("c9", kOtherUser, 999996);
    files.Seat("c9", kOtherUser);
    EXPECT_EQ(program.Next(), 'c') << "the recording ends with the session, with no key of the next one";
    // A's release goes nowhere (its press went to the recorder); the new user's keys type.
    ASSERT_TRUE(service->Key("release", 4));
    ASSERT_TRUE(service->Key("press", 5));
    ASSERT_TRUE(WaitUntil([&] {
        const auto log = service->Log();
        return !log.empty() && log.back().source == "passthrough" && log.back().hex == KeyboardHex({5});
    }));
    for (size_t i = before; i < service->Log().size(); ++i)
        EXPECT_NE(service->Log()[i].hex, KeyboardHex({4})) << "A never reached the desktop";
}

}  // namespace
}  // namespace kv::test

// vhidd --backend sim as the program meets it: a raw client of the control socket, the
// simulator's keys, the virtual device written through the simulator HID seam, the report log.
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "device/SimHidApi.h"
#include "driver/SessionGate.h"
#include "tests/driver/HoldingChild.h"
#include "tests/driver/VhiddHarness.h"
#include "tests/driver/WireClient.h"
#include "wire/SimProtocol.h"

namespace kv::test {
namespace {

using vhid::KeyEvent;

// Each test gets its own harness, with a fresh folder, simulator and vhidd.
class VhiddService : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(h.Ready()); }

    // Presses and releases a key and returns the log lines it caused.
    std::vector<LoggedReport> Tap(int usage, size_t expect_lines) {
        // The count is taken before the keys, so `LogAfter` returns only what this tap caused.
        const size_t before = h.Log().size();
        EXPECT_TRUE(h.Key("press", usage));
        EXPECT_TRUE(h.Key("release", usage));
        return h.LogAfter(before, expect_lines);
    }

    // Builds a whole output report of `kOutputReportBytes` bytes: the report id, the channel, then
    // the payload from byte 2, with the rest zero. A payload longer than the report minus 2 would
    // not fit.
    static std::vector<uint8_t> Output(uint8_t channel, std::vector<uint8_t> payload) {
        std::vector<uint8_t> r(vhid::kOutputReportBytes, 0);
        r[0] = vhid::kOutputReportId;
        r[1] = channel;
        std::copy(payload.begin(), payload.end(), r.begin() + 2);
        return r;
    }

    VhiddHarness h;
};

// Only keyboard-page (7) events match.
bool SameEvent(const std::optional<KeyEvent>& e, uint16_t code, bool pressed) {
    return e && e->key_code == code && e->page == 7 && e->pressed == pressed;
}

TEST_F(VhiddService, TableKeyBecomesAnEventAndIsHeldBack) {
    WireClient control(h.Socket());
    ASSERT_TRUE(control.SetTable({4}));
    // Both table answers must succeed before the key comes; `kTableDone` is the call whose reply
    // carries the grab state.
    for (uint32_t code : {vhid::kTableApplied, vhid::kTableDone}) {
        const auto r = control.Request(code);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 0u);
    }
    WireClient reader(h.Socket());
    const size_t before = h.Log().size();
    // The wait is in place before the key comes, as the program's event thread has it.
    ASSERT_TRUE(reader.Send(vhid::kWaitKeyEvent));
    ASSERT_TRUE(h.Key("press", 4));
    auto reply = reader.Read();
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->out.size(), vhid::kEventBytes);
    // The first 4 bytes of the reply are decoded as the event.
    EXPECT_TRUE(SameEvent(vhid::DecodeEvent(std::span<const uint8_t, 4>(reply->out.data(), 4)), 4, true));
    ASSERT_TRUE(h.Key("release", 4));
    EXPECT_TRUE(SameEvent(reader.WaitEvent(), 4, false));
    // A pass-through key afterwards shows that nothing of key 4 reached the device.
    Tap(5, 2);
    // Everything logged since `before` is only key 5's press and release, so key 4 produced no
    // report at all.
    const auto lines = h.LogAfter(before, 2);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].hex, KeyboardHex({5}));
    EXPECT_EQ(lines[1].hex, KeyboardHex({}));
}

TEST_F(VhiddService, OtherKeysPassThroughDownThenUp) {
    WireClient control(h.Socket());
    ASSERT_TRUE(control.SetTable({4}));
    // 0xE1 is not in the table, so its press and release each go to the device as a report with id
    // 1.
    const auto lines = Tap(0xE1, 2);
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& l : lines) {
        EXPECT_EQ(l.source, "passthrough");
        EXPECT_EQ(l.report_id, 1);
    }
    EXPECT_EQ(lines[0].hex, KeyboardHex({0xE1}));
    EXPECT_EQ(lines[1].hex, KeyboardHex({}));
    // No event was queued for it: the next one a reader gets is the table key's.
    ASSERT_TRUE(h.Key("press", 4));
    EXPECT_TRUE(SameEvent(control.WaitEvent(), 4, true));
}

TEST_F(VhiddService, ShutdownCancelsAWaitAndTheEventGoesToTheNextReader) {
    WireClient control(h.Socket());
    ASSERT_TRUE(control.SetTable({4}));
    WireClient first(h.Socket());
    ASSERT_TRUE(first.Send(vhid::kWaitKeyEvent));
    // Half-closing the write side ends this client for the service, which closes it and drops its
    // pending wait; the event for key 4 pressed afterwards then reaches the second reader.
    ASSERT_EQ(::shutdown(first.Fd(), SHUT_WR), 0);
    EXPECT_TRUE(first.ClosedByPeer());
    WireClient second(h.Socket());
    ASSERT_TRUE(second.Send(vhid::kWaitKeyEvent));
    ASSERT_TRUE(h.Key("press", 4));
    const auto reply = second.Read();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 0u);
}

TEST_F(VhiddService, BadHeadersAreAnsweredEinvalAndClosed) {
    struct Case {
        const char* what;
        size_t offset;  // byte of the header to change
        uint32_t value;
    };
    // The patched 4-byte fields sit at offsets 0, 4 and 12 of the header: magic, version and
    // length.
    const std::vector<Case> cases{
        {"bad magic", 0, 0x12345678},
        {"bad version", 4, 2},
        {"length past the largest buffer", 12, static_cast<uint32_t>(vhid::kMaxInput + 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WireClient client(h.Socket());
        auto header = vhid::EncodeHeader({vhid::kTableApplied, 0});
        // Writes the value little-endian over the field.
        for (int i = 0; i < 4; ++i) header[c.offset + i] = static_cast<uint8_t>(c.value >> (8 * i));
        ASSERT_TRUE(client.SendRaw(header));
        // The reply header itself is a proper one.
        uint8_t reply[vhid::kHeaderBytes];
        // `MSG_WAITALL` waits for the whole reply header, so a short read fails the test instead
        // of being decoded.
        ASSERT_EQ(::recv(client.Fd(), reply, sizeof reply, MSG_WAITALL), static_cast<ssize_t>(sizeof reply));
        const auto decoded = vhid::DecodeHeader(reply);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->code_or_status, static_cast<uint32_t>(EINVAL));
        EXPECT_TRUE(client.ClosedByPeer());
    }
}

// All cases run on one connection, and the valid request at the end shows that it is still served
// after every refusal.
TEST_F(VhiddService, WrongBuffersAreEinvalButTheConnectionStays) {
    WireClient client(h.Socket());
    // `kClearBytes` bytes are accepted only when all are zero; the same length filled with ones is
    // refused.
    const std::vector<uint8_t> odd(100, 0), nonzero_clear(vhid::kClearBytes, 1);
    struct Case {
        const char* what;
        uint32_t code;
        std::vector<uint8_t> in;
    };
    const std::vector<Case> cases{
        {"table of 100 bytes", vhid::kSetKeyTable, odd},
        {"256 bytes that are not zero", vhid::kSetKeyTable, nonzero_clear},
        {"applied with a buffer", vhid::kTableApplied, odd},
        {"unknown code", 0x220000, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = client.Request(c.code, c.in);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, static_cast<uint32_t>(EINVAL));
    }
    const auto r = client.Request(vhid::kSetKeyTable, std::vector<uint8_t>(vhid::kClearBytes, 0));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 0u);
}

TEST_F(VhiddService, OutputReportsThroughTheSimulatorSeamAreLogged) {
    SimHidApi api(h.SimFolder());
    ASSERT_TRUE(api.Init());
    std::string path;
    // The virtual device is picked out of everything in the simulator folder by its vendor,
    // product, usage page and usage together.
    for (const auto& d : api.EnumerateAll())
        if (d.vendor_id == vhid::kVirtualVendor && d.product_id == vhid::kVirtualProduct &&
            d.usage_page == vhid::kVirtualUsagePage && d.usage == vhid::kVirtualUsage)
            path = d.path;
    ASSERT_FALSE(path.empty());
    EXPECT_NE(path.find("/vhidev/"), std::string::npos);
    auto device = api.OpenPath(path);
    ASSERT_TRUE(device);

    struct Case {
        const char* what;
        uint8_t channel;
        std::vector<uint8_t> payload;
        std::string logged;
    };
    std::vector<uint8_t> shift(vhid::kKeyboardPayload, 0);
    // The keyboard bitmap starts at payload byte 1, and 0xE1 is bit 1 of byte 29.
    shift[1 + 0xE1 / 8] = 0x02;
    const std::vector<Case> cases{
        {"left shift", vhid::kKeyboard, shift, KeyboardHex({0xE1})},
        {"mouse button 0", vhid::kMouse, {0x01, 0, 0, 0}, "01000000"},
        {"volume up", vhid::kConsumer, {0xE9, 0x00}, "e900"},
        {"fourth", vhid::kFourth, {0, 0}, "0000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = h.Log().size();
        // A write that succeeds returns the full report length.
        EXPECT_EQ(device->Write(Output(c.channel, c.payload)), static_cast<int>(vhid::kOutputReportBytes));
        const auto lines = h.LogAfter(before);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].source, "program");
        EXPECT_EQ(lines[0].report_id, c.channel);
        EXPECT_EQ(lines[0].hex, c.logged);
    }
    auto bad = Output(vhid::kKeyboard, {});
    // A report id other than `kOutputReportId` is refused.
    bad[0] = 1;
    EXPECT_EQ(device->Write(bad), -1);
}

TEST_F(VhiddService, AClientThatDiesLeavesNothingBehind) {
    const size_t before = h.Log().size();
    HoldingChild program([&] {
        // Holds the table and key 0x10 through an output report until it is killed.
        WireClient* control = new WireClient(h.Socket());
        // The child opens the simulator's HID seam for the virtual device directly, as a seqpacket
        // connection.
        const int hid = sim::ConnectUnix(sim::HidSocketPath(h.SimFolder(), "vhidev"), SOCK_SEQPACKET);
        uint8_t open[2] = {sim::kOpOpen, 0}, reply[64];
        std::vector<uint8_t> write{sim::kOpWrite};
        auto report = Output(vhid::kKeyboard, {});
        // 2 header bytes plus payload byte 1+16/8=3 gives index 5, and bit 0 there is usage 0x10.
        report[2 + 1 + 0x10 / 8] = 1;
        write.insert(write.end(), report.begin(), report.end());
        // The order is: set the table, open the device (4-byte reply), then write the report
        // (4-byte reply); `Ready` in the parent is true only if every step succeeded.
        return control->SetTable({4}) && hid >= 0 && ::send(hid, open, 2, 0) == 2 &&
               ::recv(hid, reply, sizeof reply, 0) == 4 && ::send(hid, write.data(), write.size(), 0) > 0 &&
               ::recv(hid, reply, sizeof reply, 0) == 4;
    });
    EXPECT_TRUE(program.Ready());
    program.Kill();

    // After the kill, the log should show the held key 0x10, then a program report with nothing
    // held, written because the client went away.
    const auto lines = h.LogAfter(before, 2);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0].hex, KeyboardHex({0x10}));
    EXPECT_EQ(lines[1].source, "program");
    EXPECT_EQ(lines[1].hex, KeyboardHex({}));
    // The table went with its client: key 4 passes through now.
    const auto tap = Tap(4, 2);
    ASSERT_EQ(tap.size(), 2u);
    EXPECT_EQ(tap[0].hex, KeyboardHex({4}));
}

TEST_F(VhiddService, KeysAreFollowedAgainAfterTheSimulatorRestarts) {
    // The same check runs for a simulator that quits and for one killed with SIGKILL, which leaves
    // its sockets behind.
    for (bool crash : {false, true}) {
        SCOPED_TRACE(crash ? "killed" : "quit");
        const size_t before = h.Log().size();
        ASSERT_TRUE(h.Key("press", 9));
        ASSERT_TRUE(h.RestartKbsim(crash));
        // The key held by the simulator that went is let go.
        auto lines = h.LogAfter(before, 2);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].hex, KeyboardHex({9}));
        EXPECT_EQ(lines[1].hex, KeyboardHex({}));
        // The vhidd waits between tries, so the new simulator's key may need a few presses.
        ASSERT_TRUE(WaitUntil([&] {
            const size_t n = h.Log().size();
            h.Key("press", 10);
            h.Key("release", 10);
            // Each try waits up to 300 ms for two new lines and accepts them only if the first is
            // key 10's press.
            return WaitUntil([&] { return h.Log().size() >= n + 2; }, std::chrono::milliseconds(300)) &&
                   h.Log()[n].hex == KeyboardHex({10});
        }));
    }
}

TEST_F(VhiddService, OnlyTheFirst256EntriesOfATableCount) {
    // 300 entries: 4 is the 256th and kept, 5 the 257th and cut.
    std::vector<vhid::TableEntry> entries;
    // Each filler entry has a code of 1000 or more on page 7, so none of them matches a key the
    // test taps.
    for (uint16_t i = 0; i < 300; ++i) entries.push_back({static_cast<uint16_t>(1000 + i), 7, 2});
    // Index 255 is the 256th entry.
    entries[255].key_code = 4;
    entries[256].key_code = 5;
    WireClient control(h.Socket());
    const auto r = control.Request(vhid::kSetKeyTable, vhid::EncodeTable(entries));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 0u);
    const auto lines = Tap(5, 2);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].hex, KeyboardHex({5}));
    ASSERT_TRUE(h.Key("press", 4));
    EXPECT_TRUE(SameEvent(control.WaitEvent(), 4, true));
}

TEST_F(VhiddService, StopReleasesEverythingAndRemovesTheSocket) {
    ASSERT_TRUE(h.Key("press", 7));
    // SIGTERM is sent only after the held key 7 is in the log, so the final release has something
    // to undo.
    ASSERT_TRUE(WaitUntil([&] { return !h.Log().empty() && h.Log().back().hex == KeyboardHex({7}); }));
    pid_t pid = h.Pid();
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    // The socket goes first, the device's entry last: wait for both.
    const std::string entry = h.SimFolder() + "/vhidev@usb:DEED:FEED:0.hid-if";
    ASSERT_TRUE(
        WaitUntil([&] { return ::access(h.Socket().c_str(), F_OK) != 0 && ::access(entry.c_str(), F_OK) != 0; }));
    // Release of all four channels on the way out.
    const auto log = h.Log();
    ASSERT_GE(log.size(), 4u);
    // On exit, each of the four channels writes one release; the first of those last four lines is
    // the keyboard's empty report.
    EXPECT_EQ(log[log.size() - 4].hex, KeyboardHex({}));
}

TEST_F(VhiddService, SocketIsPrivateAndOnlyItsUserIsServed) {
    struct stat st {};
    ASSERT_EQ(::stat(h.Socket().c_str(), &st), 0);
    // The socket is 0600 and its folder 0700, so only the owner can reach it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(h.Socket().substr(0, h.Socket().rfind('/')).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    struct Case {
        uid_t peer, self;
        bool allowed;
    };
    // A peer of the same user and a root peer are served; a different user is refused, as is a
    // user peer when the service itself runs as root.
    for (const auto& c :
         std::vector<Case>{{1000, 1000, true}, {0, 1000, true}, {1001, 1000, false}, {1000, 0, false}}) {
        vhid::SessionGate gate(c.self);
        // The credentials are pid 1, with the peer's id as both uid and gid.
        EXPECT_EQ(gate.Allows(ucred{1, c.peer, c.peer}), c.allowed) << c.peer << " on " << c.self;
    }
}

TEST_F(VhiddService, TheProgramsReportsTravelOnTheControlSocket) {
    auto program = std::make_unique<WireClient>(h.Socket());
    const auto info = program->Request(vhid::kDeviceInfo);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->status, 0u);
    EXPECT_EQ(info->out, (std::vector<uint8_t>{0xED, 0xDE, 0xED, 0xFE, 0x00, 0xFF, 0x01, 0x00}));

    const size_t before = h.Log().size();
    auto write = [&](std::vector<uint8_t> report) {
        const auto r = program->Request(vhid::kWriteReport, report);
        return r ? static_cast<int>(r->status) : -1;
    };
    // Payload byte 4 holds 0x20, which is bit 5, so usage (4-1)*8+5 = 29 = 0x1D.
    EXPECT_EQ(write(Output(vhid::kKeyboard, {0, 0, 0, 0, 0x20})), 0);  // usage 0x1D held
    // Ten bytes is not a whole report.
    EXPECT_EQ(write(std::vector<uint8_t>(10, 5)), EINVAL) << "only whole 64-byte reports";
    // Channel 9 is not a channel.
    EXPECT_EQ(write(Output(9, {})), EINVAL) << "no such channel";
    const auto lines = h.LogAfter(before, 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].source, "program");
    EXPECT_EQ(lines[0].hex, KeyboardHex({0x1D}));
    // The writer's connection going releases what it held.
    program.reset();
    // Looks past the held report for the release written when the connection closed.
    const auto released = h.LogAfter(before + 1, 1);
    ASSERT_FALSE(released.empty());
    EXPECT_EQ(released[0].hex, KeyboardHex({}));
}

TEST_F(VhiddService, TheTablesAnswerSaysWhetherTheKeyboardIsHeld) {
    WireClient control(h.Socket());
    auto grab = [&] {
        const auto r = control.Request(vhid::kTableDone);
        // 0xFF stands for a missing or malformed answer, so it matches no real state.
        return r && r->out.size() == 1 ? static_cast<vhid::GrabState>(r->out[0]) : vhid::GrabState(0xFF);
    };
    EXPECT_EQ(grab(), vhid::GrabState::kIdle);
    ASSERT_TRUE(control.SetTable({4}));
    EXPECT_EQ(grab(), vhid::GrabState::kGrabbed);

    // Another program takes the keyboard: its keys go there, and the answer says so.
    ASSERT_TRUE(h.SimCommand("grab-busy on"));
    // The simulator's busy grab reaches the service asynchronously, so the test polls.
    ASSERT_TRUE(WaitUntil([&] { return grab() == vhid::GrabState::kBusy; }));
    {
        // The reader is scoped, so its connection is closed before the grab is released.
        WireClient reader(h.Socket());
        ASSERT_TRUE(h.Key("press", 4));
        ASSERT_TRUE(h.Key("release", 4));
        EXPECT_FALSE(reader.WaitEvent(300)) << "a key the service never saw";
    }
    ASSERT_TRUE(h.SimCommand("grab-busy off"));
    ASSERT_TRUE(WaitUntil([&] { return grab() == vhid::GrabState::kGrabbed; }));
    WireClient reader(h.Socket());
    ASSERT_TRUE(h.Key("press", 4));
    EXPECT_TRUE(SameEvent(reader.WaitEvent(), 4, true));
}

TEST_F(VhiddService, AnotherUserIsRefusedAtOnce) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    // Open the way for the other user, so only the peer check stands between.
    const std::string folder = h.Socket().substr(0, h.Socket().rfind('/'));
    // The parent and the socket folder become 0711 and the socket 0666, so the other user can
    // reach the socket through the file system.
    ASSERT_EQ(::chmod(folder.substr(0, folder.rfind('/')).c_str(), 0711), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0711), 0);
    ASSERT_EQ(::chmod(h.Socket().c_str(), 0666), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Exit codes 3, 4 and 5 each mark a different failing step, visible through `WEXITSTATUS`.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        WireClient client(h.Socket());
        if (!client.Connected()) ::_exit(4);
        // The server must close the connection on its own, without answering this request.
        client.Send(vhid::kTableApplied);
        ::_exit(client.ClosedByPeer() ? 0 : 5);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace kv::test

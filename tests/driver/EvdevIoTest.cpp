// The backend's I/O classes where no device is needed: the uhid device over a socket pair in
// place of /dev/uhid (message per read, as the character device), and the errors named when
// the nodes are missing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/uhid.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "driver/EvdevSource.h"
#include "driver/UhidDevice.h"
#include "driver/UhidReportDescriptor.h"
#include "wire/FilterWire.h"

namespace kv::vhid {
namespace {

// The device is attached to one end of a SOCK_SEQPACKET pair, and kernel_ is the other end, where
// the test plays the kernel. Sequenced packets keep message boundaries, so each read returns
// exactly one uhid_event.
class UhidDeviceTest : public testing::Test {
protected:
    void SetUp() override {
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds), 0);
        std::string error;
        // Attach gets fds[0] and sends UHID_CREATE2 at once, so each test begins with that event
        // waiting. The fixture closes only kernel_.
        ASSERT_TRUE(device_.Attach(fds[0], &error)) << error;
        kernel_ = fds[1];
    }
    void TearDown() override {
        // A test that closed kernel_ itself sets it to -1, so it is not closed twice here.
        if (kernel_ >= 0) close(kernel_);
    }

    // The next event the device sent; type 0xFFFFFFFF when there is none waiting (the
    // device's writes are done before its calls return, so there is nothing to wait for).
    uhid_event Sent() {
        uhid_event e{};
        e.type = 0xFFFFFFFF;
        // A zero timeout makes poll return at once; with nothing readable the event keeps the
        // 0xFFFFFFFF marker.
        pollfd p{kernel_, POLLIN, 0};
        if (poll(&p, 1, 0) == 1) {
            EXPECT_EQ(read(kernel_, &e, sizeof(e)), ssize_t(sizeof(e)));
        }
        return e;
    }
    void Send(const uhid_event& e) { ASSERT_EQ(write(kernel_, &e, sizeof(e)), ssize_t(sizeof(e))); }

    UhidDevice device_;
    int kernel_ = -1;
};

TEST_F(UhidDeviceTest, CreatesWritesAndDestroys) {
    const uhid_event create = Sent();
    ASSERT_EQ(create.type, UHID_CREATE2);
    EXPECT_EQ(create.u.create2.vendor, kVirtualVendor);
    EXPECT_EQ(create.u.create2.rd_size, UhidReportDescriptor::Bytes().size());

    std::vector<uint8_t> keyboard(kKeyboardPayload, 0);
    // Usage 0xE1 is 225, so its bit lives in byte 1 + 225 / 8 = 29 and is bit 225 % 8 = 1, which
    // gives the value 0x02. Byte 0 of the payload comes before the usage bitmap.
    keyboard[1 + 0xE1 / 8] = 1 << (0xE1 % 8);  // left Shift
    std::string error;
    ASSERT_TRUE(device_.WriteInput(kKeyboard, keyboard, &error)) << error;
    const uhid_event input = Sent();
    ASSERT_EQ(input.type, UHID_INPUT2);
    // The report id byte comes first and the keyboard payload follows it.
    ASSERT_EQ(input.u.input2.size, 34);
    EXPECT_EQ(input.u.input2.data[0], kKeyboard);
    EXPECT_EQ(input.u.input2.data[1 + 29], 0x02) << "payload byte 29 follows the report id";

    // The same keyboard-sized bytes under the mouse's report id do not fit that report, so
    // WriteInput fails and fills error.
    EXPECT_FALSE(device_.WriteInput(kMouse, keyboard, &error));
    EXPECT_NE(error, "");
    EXPECT_EQ(Sent().type, 0xFFFFFFFFu) << "a payload that does not fit is not sent";

    // Close sends UHID_DESTROY; after it any write fails, even a 2-byte consumer payload.
    device_.Close();
    EXPECT_EQ(Sent().type, UHID_DESTROY);
    EXPECT_FALSE(device_.WriteInput(kConsumer, std::vector<uint8_t>(2), &error));
}

TEST_F(UhidDeviceTest, HandsOnTheProgramsOutputReports) {
    // Drains the UHID_CREATE2 sent by Attach.
    Sent();
    uhid_event out{};
    out.type = UHID_OUTPUT;
    out.u.output.rtype = UHID_OUTPUT_REPORT;
    out.u.output.size = kOutputReportBytes;
    // An output report starts with kOutputReportId, then the id of the report it targets, then
    // that report's payload.
    out.u.output.data[0] = kOutputReportId;
    out.u.output.data[1] = kMouse;
    out.u.output.data[2] = 0x01;
    Send(out);
    out.u.output.data[0] = kFourth;  // not the program's: dropped
    Send(out);

    std::vector<std::vector<uint8_t>> got;
    auto collect = [&](std::span<const uint8_t> r) { got.emplace_back(r.begin(), r.end()); };
    std::string error;
    // Each Poll handles one event. The second Poll handles the report that is dropped, so collect
    // runs once, and it gets the whole report, id byte included.
    ASSERT_TRUE(device_.Poll(5000, collect, &error)) << error;
    ASSERT_TRUE(device_.Poll(5000, collect, &error)) << error;
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].size(), kOutputReportBytes);
    EXPECT_EQ(got[0][1], kMouse);
    EXPECT_EQ(got[0][2], 0x01);
}

// The kernel waits for an answer to report requests; the device has no feature reports.
TEST_F(UhidDeviceTest, RefusesReportRequests) {
    Sent();
    uhid_event get{};
    get.type = UHID_GET_REPORT;
    get.u.get_report.id = 41;
    Send(get);
    uhid_event set{};
    set.type = UHID_SET_REPORT;
    set.u.set_report.id = 42;
    Send(set);
    std::string error;
    auto none = [](std::span<const uint8_t>) { ADD_FAILURE() << "not an output report"; };
    // Each Poll answers one request with its id and EIO. The replies come in the order the
    // requests were sent.
    ASSERT_TRUE(device_.Poll(5000, none, &error)) << error;
    ASSERT_TRUE(device_.Poll(5000, none, &error)) << error;
    const uhid_event get_reply = Sent();
    EXPECT_EQ(get_reply.type, UHID_GET_REPORT_REPLY);
    EXPECT_EQ(get_reply.u.get_report_reply.id, 41u);
    EXPECT_EQ(get_reply.u.get_report_reply.err, EIO);
    const uhid_event set_reply = Sent();
    EXPECT_EQ(set_reply.type, UHID_SET_REPORT_REPLY);
    EXPECT_EQ(set_reply.u.set_report_reply.id, 42u);
    EXPECT_EQ(set_reply.u.set_report_reply.err, EIO);
}

TEST_F(UhidDeviceTest, PollFailsWhenTheOtherSideCloses) {
    // With the peer gone the device's next Poll fails and sets an error. kernel_ = -1 keeps
    // TearDown from closing it again.
    close(kernel_);
    kernel_ = -1;
    std::string error;
    EXPECT_FALSE(device_.Poll(
        5000, [](std::span<const uint8_t>) {}, &error));
    EXPECT_NE(error, "");
}

class TempDir {
public:
    TempDir() {
        char name[] = "/tmp/kv-evdev-XXXXXX";
        // mkdtemp replaces XXXXXX in place with a unique name and creates the directory; the
        // destructor removes it with everything in it.
        path_ = mkdtemp(name);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

TEST(EvdevIoTest, MissingNodesNameTheErrno) {
    std::string error;
    UhidDevice uhid;
    EXPECT_FALSE(uhid.Open(&error, "/nonexistent/uhid"));
    // Errors take the form path, strerror text, then the errno name in parentheses. The second
    // argument to Open overrides the device path.
    EXPECT_EQ(error, "/nonexistent/uhid: No such file or directory (ENOENT)");
    EXPECT_FALSE(uhid.IsOpen());

    EXPECT_TRUE(EvdevSource::FindNodes(0x1234, 0x5678, &error, "/nonexistent/input").empty());
    EXPECT_EQ(error, "/nonexistent/input: No such file or directory (ENOENT)");

    EvdevSource source;
    const std::string paths[] = {"/nonexistent/input/event0"};
    EXPECT_FALSE(source.Open(paths, &error));
    EXPECT_EQ(error, "/nonexistent/input/event0: No such file or directory (ENOENT)");
    EXPECT_FALSE(source.IsOpen());
}

TEST(EvdevIoTest, FindNodesSaysWhatItTried) {
    TempDir dir;
    std::string error;
    // With nothing in the directory the error names the ids as lowercase hex, vendor:product, and
    // the directory searched.
    EXPECT_TRUE(EvdevSource::FindNodes(0xDEED, 0xFEED, &error, dir.path()).empty());
    EXPECT_EQ(error, "no event node of the keyboard deed:feed in " + dir.path());

    // A file that is not an event device is named with the reason it was skipped.
    const std::string node = dir.path() + "/event7";
    // A plain file named like an event node is probed and fails with ENOTTY. mouse0 is left out of
    // the error because the search does not try it.
    close(open(node.c_str(), O_CREAT | O_WRONLY, 0600));
    close(open((dir.path() + "/mouse0").c_str(), O_CREAT | O_WRONLY, 0600));
    EXPECT_TRUE(EvdevSource::FindNodes(0xDEED, 0xFEED, &error, dir.path()).empty());
    EXPECT_EQ(error, "no event node of the keyboard deed:feed in " + dir.path() + "; " + node +
                         ": Inappropriate ioctl for device (ENOTTY)");

    EvdevSource source;
    const std::string paths[] = {node};
    // Opening that file directly fails in the same way, and no source stays open.
    EXPECT_FALSE(source.Open(paths, &error));
    EXPECT_EQ(error, node + ": Inappropriate ioctl for device (ENOTTY)");
    EXPECT_FALSE(source.IsOpen());
}

}  // namespace
}  // namespace kv::vhid

// vhidd's service with the evdev backend, its I/O replaced: the uhid device over a socket pair
// (the test plays the kernel), and key events of the keyboard fed through a pipe into
// EvdevBackend on the service's own thread, in place of the event nodes. The control socket,
// KeyFilter, VirtualReports, the grab order and the report log are the real ones.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <linux/uhid.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <tuple>

#include "WireClient.h"
#include "driver/EvdevBackend.h"
#include "driver/VhidService.h"
#include "wire/FilterWire.h"

namespace kv::vhid {
namespace {

// Values in PipedKey.value that no key event uses, since evdev key values are 0, 1 and 2. The
// reader takes them as unplug and replug.
constexpr int16_t kUnplug = -1;
constexpr int16_t kReplug = -2;

// Each record goes to the pipe in one write of fewer than PIPE_BUF bytes, so the reader never sees
// half a record.
struct PipedKey {
    uint16_t key;
    int16_t value;
};

// EvdevBackend with key events from a pipe instead of event nodes.
class PipedEvdevBackend : public VhidBackend {
public:
    PipedEvdevBackend(EvdevOptions options, Hooks hooks, int uhid_fd, int keys_fd)
        : inner_(std::move(options), std::move(hooks)), uhid_fd_(uhid_fd), keys_fd_(keys_fd) {}

    bool Start(std::string* error) override {
        // The socket pair stands in for /dev/uhid. KeyboardFound({}) then tells the backend a
        // keyboard is present, though it has no node.
        if (!inner_.AttachDevice(uhid_fd_, error) || !inner_.Start(error)) return false;
        inner_.KeyboardFound({});
        return true;
    }
    void Stop() override { inner_.Stop(); }
    void Tick() override { inner_.Tick(); }
    void AddKeysTo(PollSet& set) override {
        // The pipe is non-blocking, so this loop drains every queued record on one wake-up and
        // stops when read returns -1 with EAGAIN.
        set.Add(keys_fd_, POLLIN, [this](short) {
            PipedKey k{};
            while (read(keys_fd_, &k, sizeof(k)) == sizeof(k)) {
                if (k.value == kUnplug)
                    inner_.KeyboardLost("unplugged");
                else if (k.value == kReplug)
                    inner_.KeyboardFound({});
                else
                    inner_.KeyEvent(k.key, k.value);
            }
        });
        // The inner backend's own descriptors are still registered along with the pipe.
        inner_.AddKeysTo(set);
    }
    void AddDeviceTo(PollSet& set) override { inner_.AddDeviceTo(set); }
    // While the piped keyboard is present, -1 lets the service's poll wait with no timeout. After
    // an unplug the inner backend's timeout applies.
    int TimeoutMs() const override { return inner_.KeyboardPresent() ? -1 : inner_.TimeoutMs(); }
    void Write(const InputReport& report) override { inner_.Write(report); }
    void TableActive(bool active) override { inner_.TableActive(active); }
    void Recording(bool recording) override { inner_.Recording(recording); }
    GrabState Grab() const override { return inner_.Grab(); }
    bool SourcePresent() const override { return inner_.SourcePresent(); }
    std::string Describe() const override { return "piped " + inner_.Describe(); }
    // Lets a test read the backend's state, such as Leds.
    EvdevBackend& Inner() { return inner_; }

private:
    EvdevBackend inner_;
    int uhid_fd_;
    int keys_fd_;
};

class EvdevServiceTest : public testing::Test {
protected:
    void SetUp() override {
        // The directory is named after the pid so that runs do not clash, and it is removed first
        // in case an earlier run left one behind.
        dir_ = std::filesystem::temp_directory_path() / ("evsvc-" + std::to_string(getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ / "input");
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all);
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
        kernel_ = pair[1];
        int keys[2];
        // O_NONBLOCK on the read end is what lets the drain loop in AddKeysTo stop without
        // blocking the service thread.
        ASSERT_EQ(pipe2(keys, O_CLOEXEC | O_NONBLOCK), 0);
        keys_ = keys[1];
        keys_read_ = keys[0];

        ServiceOptions options;
        options.socket = (dir_ / "vhidflt").string();
        options.report_log = (dir_ / "reports.log").string();
        EvdevOptions evdev;
        evdev.keyboards = {{0x4B56, 0x2010}};
        evdev.input_dir = (dir_ / "input").string();  // no nodes: the search after an unplug finds none
        const int uhid = pair[0];
        // The service calls this factory to build its backend. It captures evdev and uhid by copy
        // and keeps a raw pointer to the backend in backend_.
        service_ = std::make_unique<VhidService>(options, SessionGate(geteuid()), [=, this](VhidBackend::Hooks hooks) {
            auto backend = std::make_unique<PipedEvdevBackend>(evdev, std::move(hooks), uhid, keys_read_);
            backend_ = backend.get();
            return backend;
        });
        // rc_ is written on the service thread and is read only after the thread is joined.
        thread_ = std::thread([this] { rc_ = service_->Run(); });
        // Waits up to 500 × 10 ms = 5 s for socket plus ".pid" to appear, which shows the service
        // is up.
        for (int i = 0; i < 500 && !std::filesystem::exists(options.socket + ".pid"); ++i) usleep(10000);
        ASSERT_TRUE(std::filesystem::exists(options.socket + ".pid")) << "the service did not start";
        ASSERT_EQ(Next().type, UHID_CREATE2);
        // After UHID_CREATE2 the service sends one empty input report for each id from kKeyboard
        // to kFourth.
        for (uint8_t id = kKeyboard; id <= kFourth; ++id) ExpectInput(id, {}) << "empty at start";
        client_ = std::make_unique<test::WireClient>(options.socket);
        ASSERT_TRUE(client_->Connected());
    }

    void TearDown() override {
        // The client is dropped before the stop, so the service sees the disconnect while it is
        // still running.
        client_.reset();
        StopService();
        close(kernel_);
        close(keys_);
        close(keys_read_);
        std::filesystem::remove_all(dir_);
    }

    void StopService() {
        // This returns early when a test has already stopped the service and TearDown calls it
        // again.
        if (!thread_.joinable()) return;
        // SIGTERM goes to the service thread itself, and Run is expected to return 0.
        pthread_kill(thread_.native_handle(), SIGTERM);
        thread_.join();
        EXPECT_EQ(rc_, 0);
    }

    void Key(uint16_t key, int16_t value) {
        const PipedKey k{key, value};
        ASSERT_EQ(write(keys_, &k, sizeof(k)), ssize_t(sizeof(k)));
    }

    // The next event the service sent to the "kernel"; type 0xFFFFFFFF when none came in 5 s.
    uhid_event Next() {
        uhid_event e{};
        e.type = 0xFFFFFFFF;
        pollfd p{kernel_, POLLIN, 0};
        if (poll(&p, 1, 5000) == 1) {
            EXPECT_EQ(read(kernel_, &e, sizeof(e)), ssize_t(sizeof(e)));
        }
        return e;
    }

    // The next event is input report `id` holding exactly `usages` (keyboard: usage bits;
    // mouse: button bits; consumer: the one usage).
    testing::AssertionResult ExpectInput(uint8_t id, std::vector<uint16_t> usages) {
        const uhid_event e = Next();
        if (e.type != UHID_INPUT2) return testing::AssertionFailure() << "event type " << e.type;
        if (e.u.input2.data[0] != id) return testing::AssertionFailure() << "report " << int(e.u.input2.data[0]);
        std::vector<uint16_t> held;
        const uint8_t* p = e.u.input2.data + 1;
        if (id == kKeyboard) {
            for (uint16_t u = 0; u < 256; ++u)
                if (p[1 + u / 8] & (1 << (u % 8))) held.push_back(u);
        } else if (id == kMouse) {
            for (uint16_t b = 0; b < 8; ++b)
                if (p[0] & (1 << b)) held.push_back(b);
        } else if (id == kConsumer) {
            if (const uint16_t u = p[0] | (p[1] << 8)) held.push_back(u);
        }
        // kFourth's contents are not compared, so any bytes pass for it.
        if (id != kFourth && held != usages) {
            auto r = testing::AssertionFailure() << "report " << int(id) << " holds";
            for (uint16_t u : held) r << " " << std::hex << u;
            return r;
        }
        return testing::AssertionSuccess();
    }

    void SendToDevice(uint32_t type, std::vector<uint8_t> report = {}) {
        uhid_event e{};
        e.type = type;
        // Only output events carry a report. Its size is always kOutputReportBytes, so the bytes
        // not given stay zero.
        if (type == UHID_OUTPUT) {
            e.u.output.rtype = UHID_OUTPUT_REPORT;
            e.u.output.size = kOutputReportBytes;
            std::copy(report.begin(), report.end(), e.u.output.data);
        }
        ASSERT_EQ(write(kernel_, &e, sizeof(e)), ssize_t(sizeof(e)));
    }

    std::filesystem::path dir_;
    int kernel_ = -1, keys_ = -1, keys_read_ = -1;
    int rc_ = -1;
    std::unique_ptr<VhidService> service_;
    PipedEvdevBackend* backend_ = nullptr;  // the service's; read on its thread only after a sync
    std::thread thread_;
    std::unique_ptr<test::WireClient> client_;
};

// HID usages: A and B on the keyboard page, and Mute on the consumer page.
constexpr uint16_t kUsageA = 0x04, kUsageB = 0x05, kUsageMute = 0xE2;

TEST_F(EvdevServiceTest, WithoutATableTheDesktopReadsTheKeyboard) {
    Key(KEY_B, 1);
    Key(KEY_B, 0);
    // Only the program's own report reaches the device: the keys above went nowhere here.
    SendToDevice(UHID_OUTPUT, {kOutputReportId, kMouse, 0x01});
    // The mouse byte 0x01 sets bit 0, so the report holds button 0.
    EXPECT_TRUE(ExpectInput(kMouse, {0}));
}

TEST_F(EvdevServiceTest, TableKeysGoToTheProgramAndTheRestPassIntoTheReports) {
    ASSERT_TRUE(client_->SetTable({kUsageA}));
    Key(KEY_A, 1);
    const auto press = client_->WaitEvent();
    ASSERT_TRUE(press);
    EXPECT_EQ(press->key_code, kUsageA);
    EXPECT_TRUE(press->pressed);
    Key(KEY_A, 2);  // a repeat: nothing
    Key(KEY_B, 1);
    // B is not in the table, so it passes into the keyboard report instead of reaching the
    // program.
    EXPECT_TRUE(ExpectInput(kKeyboard, {kUsageB}));
    Key(KEY_MUTE, 1);
    EXPECT_TRUE(ExpectInput(kConsumer, {kUsageMute}));
    Key(KEY_MUTE, 0);
    EXPECT_TRUE(ExpectInput(kConsumer, {}));
    Key(KEY_B, 0);
    EXPECT_TRUE(ExpectInput(kKeyboard, {}));
    Key(KEY_A, 0);
    const auto release = client_->WaitEvent();
    ASSERT_TRUE(release);
    EXPECT_EQ(release->key_code, kUsageA);
    EXPECT_FALSE(release->pressed);

    // The report log is read only after the last expected event, so the four pass-through lines
    // have been written by then.
    std::ifstream log(dir_ / "reports.log");
    std::string line;
    int passed = 0;
    while (std::getline(log, line)) passed += line.find(" passthrough ") != std::string::npos;
    EXPECT_EQ(passed, 4) << "B and Mute, each pressed and released";
}

TEST_F(EvdevServiceTest, RecordingHoldsTheKeyboardAndSwallowsItsMediaKeysToo) {
    const auto granted = client_->Record();
    ASSERT_TRUE(granted && granted->status == 0) << "no table: the recording alone holds the keyboard";
    // The answer's one output byte is the grab state, and with no table it is already kGrabbed.
    ASSERT_EQ(granted->out, std::vector<uint8_t>{static_cast<uint8_t>(GrabState::kGrabbed)});
    Key(KEY_MUTE, 1);  // swallowed, not recorded
    Key(KEY_A, 1);
    Key(KEY_MUTE, 0);
    Key(KEY_A, 0);
    for (bool pressed : {true, false}) {
        const auto key = client_->NextRecorded();
        ASSERT_TRUE(key);
        // Page 7 is the HID keyboard page. Only A is recorded, because the media key is swallowed.
        EXPECT_EQ(std::make_tuple(key->usage, key->page, key->pressed), std::make_tuple(kUsageA, uint8_t{7}, pressed));
    }
    Key(KEY_MUTE, 1);  // pressed while recording, released after: neither half passes
    // The Mute press is swallowed while recording; its release comes after the recording ends.
    const auto ended = client_->Request(kEndRecording);
    ASSERT_TRUE(ended && ended->status == 0 && ended->out.empty());
    Key(KEY_MUTE, 0);
    // Ungrabbed again: the desktop reads the keyboard, so nothing comes here any more.
    Key(KEY_B, 1);
    Key(KEY_B, 0);
    SendToDevice(UHID_OUTPUT, {kOutputReportId, kMouse, 0x01});
    EXPECT_TRUE(ExpectInput(kMouse, {0})) << "the first report since the start is the program's own";
}

TEST_F(EvdevServiceTest, GrabWaitsForTheKeysAlreadyDown) {
    Key(KEY_B, 1);  // down before the table: the desktop has it
    ASSERT_TRUE(client_->SetTable({kUsageA}));
    Key(KEY_A, 1);  // still not grabbed: B is down
    Key(KEY_A, 0);
    Key(KEY_B, 0);  // the last key up: grabbed from here
    Key(KEY_A, 1);
    const auto press = client_->WaitEvent();
    ASSERT_TRUE(press);
    EXPECT_EQ(press->key_code, kUsageA);
    EXPECT_TRUE(press->pressed) << "the first event is the press after the grab";
}

TEST_F(EvdevServiceTest, ProgramsOutputReportsBecomeInputReportsAndGoWhenHidrawCloses) {
    // UHID_OPEN marks hidraw as in use; the UHID_CLOSE below ends that use.
    SendToDevice(UHID_OPEN);
    // Output id, target id, then the keyboard payload. Shift's bit is at index 2 + 1 + 225 / 8 =
    // 31, bit 1.
    std::vector<uint8_t> shift(2 + kKeyboardPayload, 0);
    shift[0] = kOutputReportId;
    shift[1] = kKeyboard;
    shift[2 + 1 + 0xE1 / 8] = 1 << (0xE1 % 8);
    SendToDevice(UHID_OUTPUT, shift);
    EXPECT_TRUE(ExpectInput(kKeyboard, {0xE1}));
    SendToDevice(UHID_CLOSE);
    EXPECT_TRUE(ExpectInput(kKeyboard, {})) << "the last hidraw user gone: its keys released";
}

TEST_F(EvdevServiceTest, TheProgramsReportsComeOverTheControlSocket) {
    std::vector<uint8_t> report(kOutputReportBytes, 0);
    report[0] = kOutputReportId;
    report[1] = kConsumer;
    report[2] = 0xE9;  // Volume Up
    const auto r = client_->Request(kWriteReport, report);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 0u);
    EXPECT_TRUE(ExpectInput(kConsumer, {0xE9}));
    client_.reset();
    EXPECT_TRUE(ExpectInput(kConsumer, {})) << "released with the program's connection";
}

TEST_F(EvdevServiceTest, TheTablesAnswerCarriesTheGrabState) {
    auto grab = [&] {
        const auto r = client_->Request(kTableDone);
        // 0xFF stands for a missing answer or one that is not exactly one byte long.
        return r && r->out.size() == 1 ? static_cast<GrabState>(r->out[0]) : GrabState(0xFF);
    };
    // Keys and requests come on two descriptors: a request written after a key may be served
    // first when the service is still reading the connection, so the later states are waited for.
    auto becomes = [&](GrabState state) {
        // Up to 500 tries, 10 ms apart, about 5 s in all.
        for (int i = 0; i < 500; ++i, usleep(10000))
            if (grab() == state) return true;
        return false;
    };
    Key(KEY_B, 1);
    EXPECT_EQ(grab(), GrabState::kIdle);
    ASSERT_TRUE(client_->SetTable({kUsageA}));
    EXPECT_EQ(grab(), GrabState::kWaiting) << "B is down: held back from its release";
    Key(KEY_B, 0);
    EXPECT_TRUE(becomes(GrabState::kGrabbed));
    // key 0 with kUnplug makes the reader call KeyboardLost.
    Key(0, kUnplug);
    EXPECT_TRUE(becomes(GrabState::kNoKeyboard));
}

TEST_F(EvdevServiceTest, TheLockLightsTheDesktopSetsReachTheGrabbedKeyboard) {
    ASSERT_TRUE(client_->SetTable({kUsageA}));
    for (uint8_t lights : {0x02, 0x03, 0x00, 0x1F}) {
        uhid_event e{};
        e.type = UHID_OUTPUT;
        e.u.output.rtype = UHID_OUTPUT_REPORT;
        // A two-byte report: the keyboard's report id, then the lock-light bits. It carries no
        // kOutputReportId, so this is the desktop's report, not the program's.
        e.u.output.size = 2;
        e.u.output.data[0] = kKeyboard;
        e.u.output.data[1] = lights;
        ASSERT_EQ(write(kernel_, &e, sizeof(e)), ssize_t(sizeof(e)));
        // The report is handled on the service thread, so Leds is polled for up to 5 s until it
        // holds the value.
        for (int i = 0; i < 500 && backend_->Inner().Leds() != lights; ++i) usleep(10000);
        EXPECT_EQ(backend_->Inner().Leds(), lights);
    }
}

TEST_F(EvdevServiceTest, UnplugReleasesAndReplugGrabsAgain) {
    ASSERT_TRUE(client_->SetTable({kUsageA}));
    Key(KEY_B, 1);
    EXPECT_TRUE(ExpectInput(kKeyboard, {kUsageB}));
    Key(KEY_A, 1);
    ASSERT_TRUE(client_->WaitEvent());
    Key(0, kUnplug);
    // The unplug releases the passed B into the device and A as a release event to the program.
    EXPECT_TRUE(ExpectInput(kKeyboard, {})) << "B let go with the keyboard";
    const auto release = client_->WaitEvent();
    ASSERT_TRUE(release);
    EXPECT_EQ(release->key_code, kUsageA);
    EXPECT_FALSE(release->pressed);
    // After the replug the table still applies, so the next A press is intercepted again.
    Key(0, kReplug);
    Key(KEY_A, 1);
    const auto again = client_->WaitEvent();
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->pressed) << "grabbed again once found, the table still set";
}

TEST_F(EvdevServiceTest, ClearingTheTableReleasesAndUngrabs) {
    ASSERT_TRUE(client_->SetTable({kUsageA}));
    Key(KEY_B, 1);
    EXPECT_TRUE(ExpectInput(kKeyboard, {kUsageB}));
    ASSERT_TRUE(client_->SetTable({}));
    EXPECT_TRUE(ExpectInput(kKeyboard, {})) << "a passed key does not outlive the grab";
    Key(KEY_B, 0);
    Key(KEY_C, 1);  // ungrabbed: the desktop's again
    SendToDevice(UHID_OUTPUT, {kOutputReportId, kMouse, 0x02});
    // Byte 0x02 is bit 1, button 1.
    EXPECT_TRUE(ExpectInput(kMouse, {1}));
}

TEST_F(EvdevServiceTest, StopReleasesEverythingThenDestroysTheDevice) {
    ASSERT_TRUE(client_->SetTable({kUsageA}));
    // BTN_LEFT is not a table key, so it passes into the mouse report as button 0.
    Key(BTN_LEFT, 1);
    EXPECT_TRUE(ExpectInput(kMouse, {0}));
    client_.reset();  // the table's owner goes: cleared, and with it the grab
    EXPECT_TRUE(ExpectInput(kMouse, {}));
    // Stopping empties every report and then destroys the device. TearDown's second StopService
    // returns early, because the thread has already been joined.
    StopService();
    for (uint8_t id = kKeyboard; id <= kFourth; ++id) EXPECT_TRUE(ExpectInput(id, {}));
    EXPECT_EQ(Next().type, UHID_DESTROY);
}

}  // namespace
}  // namespace kv::vhid

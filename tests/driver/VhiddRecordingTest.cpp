// Recording a macro through the driver service: the gate's routing rules as a table, then the
// real vhidd --backend sim with the simulator's physical keys, a raw client of the control
// socket, and the report log as the desktop's view of the virtual device.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "driver/RecordingGate.h"
#include "tests/driver/HoldingChild.h"
#include "tests/driver/VhiddHarness.h"
#include "tests/driver/WireClient.h"

namespace kv::test {
namespace {

using Route = vhid::RecordingGate::Route;

// ---- the gate's rules ----------------------------------------------------------------------

struct Step {
    enum Kind { kStart, kStop, kEnd, kKey } kind;
    uint64_t connection = 0;  // kStart, kStop
    uint16_t usage = 0;       // kKey
    bool pressed = false;
    bool filter_holds = false;
    bool expect_ok = true;  // kStart, kStop
    Route expect_route = Route::kFilter;
};

Step Start(uint64_t c, bool ok = true) { return {Step::kStart, c, 0, false, false, ok}; }
Step Stop(uint64_t c, bool ok = true) { return {Step::kStop, c, 0, false, false, ok}; }
Step End() { return {Step::kEnd}; }
Step Key(uint16_t u, bool pressed, Route r, bool filter_holds = false) {
    return {Step::kKey, 0, u, pressed, filter_holds, true, r};
}

TEST(RecordingGate, RoutesEachKeySoNeitherSideKeepsOneDown) {
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"nobody records: everything to the filter", {Key(4, true, Route::kFilter), Key(4, false, Route::kFilter)}},
        {"keys while recording go to the recorder alone",
         {Start(1), Key(4, true, Route::kRecord), Key(4, false, Route::kRecord), Stop(1),
          Key(4, true, Route::kFilter)}},
        {"one recorder at a time; asking again is fine; a stranger cannot stop it",
         {Start(1), Start(2, false), Start(1), Stop(2, false), Key(5, true, Route::kRecord), Stop(1), Start(2)}},
        {"a key held through the filter before the recording stays with the filter",
         {Start(1), Key(6, true, Route::kFilter, true), Key(6, false, Route::kFilter, true)}},
        {"a recorded press whose release comes after the stop: the release goes nowhere",
         {Start(1), Key(7, true, Route::kRecord), Stop(1), Key(7, false, Route::kDrop), Key(7, false, Route::kFilter)}},
        {"the seat changed: the recording ends and its held keys' releases are dropped",
         {Start(1), Key(8, true, Route::kRecord), End(), Key(8, false, Route::kDrop), Start(2)}},
        {"a key recorded, then pressed again after the stop: the new press owns its release",
         {Start(1), Key(9, true, Route::kRecord), Stop(1), Key(9, true, Route::kFilter),
          Key(9, false, Route::kFilter)}},
        {"a repeated press while recording stays with the recorder",
         {Start(1), Key(10, true, Route::kRecord), Key(10, true, Route::kRecord), Key(10, false, Route::kRecord),
          Key(10, false, Route::kFilter)}},
    };
    for (const Case& c : cases) {
        vhid::RecordingGate gate;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            switch (s.kind) {
                case Step::kStart: EXPECT_EQ(gate.Start(s.connection), s.expect_ok) << c.what << ", step " << i; break;
                case Step::kStop: EXPECT_EQ(gate.Stop(s.connection), s.expect_ok) << c.what << ", step " << i; break;
                case Step::kEnd: gate.End(); break;
                case Step::kKey:
                    EXPECT_EQ(gate.OnKey(s.usage, s.pressed, s.filter_holds), s.expect_route)
                        << c.what << ", step " << i;
                    break;
            }
        }
    }
}

TEST(RecordedKeyWire, TwelveBytesLittleEndianWithTheTime) {
    const vhid::RecordedKey key{0xE1, 7, true, 0x0102030405060708ULL};
    const auto bytes = vhid::EncodeRecordedKey(key);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()),
              (std::vector<uint8_t>{0xE1, 0x00, 7, 1, 8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(vhid::DecodeRecordedKey(bytes), key);
    EXPECT_FALSE(vhid::DecodeRecordedKey(std::span<const uint8_t>(bytes.data(), 4)))
        << "a key event is no recorded key";
}

// ---- the service ---------------------------------------------------------------------------

uint64_t NowUs() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

bool Is(const std::optional<vhid::RecordedKey>& k, uint16_t usage, bool pressed) {
    return k && k->usage == usage && k->page == 7 && k->pressed == pressed;
}

class VhiddRecording : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(h.Ready()); }

    // Starts a recording on `client`; true when granted with the keyboard held.
    static bool Granted(WireClient& client) {
        const auto reply = client.Record();
        return reply && reply->status == 0 && reply->out.size() == 1 &&
               reply->out[0] == static_cast<uint8_t>(vhid::GrabState::kGrabbed);
    }
    // Whether a recording may start now; it is stopped again at once, and since the stop is
    // answered, the service has dealt with everything sent before it.
    bool RecordingIsFree() const {
        WireClient probe(h.Socket());
        if (!Granted(probe)) return false;
        const auto stopped = probe.Request(vhid::kEndRecording);
        return stopped && stopped->status == 0;
    }
    // Taps `usage` and expects the desktop to see it pass through, down then up.
    void ExpectPassesThrough(int usage) {
        const size_t before = h.Log().size();
        ASSERT_TRUE(h.Key("press", usage));
        ASSERT_TRUE(h.Key("release", usage));
        const auto lines = h.LogAfter(before, 2);
        ASSERT_EQ(lines.size(), 2u) << "usage " << usage;
        EXPECT_EQ(lines[0].source, "passthrough");
        EXPECT_EQ(lines[0].hex, KeyboardHex({usage}));
        EXPECT_EQ(lines[1].hex, KeyboardHex({}));
    }

    VhiddHarness h;
};

TEST_F(VhiddRecording, KeysComeOnlyWhileRecordingAndNeverReachTheDevice) {
    WireClient recorder(h.Socket());
    // Before any recording, keys pass on and nothing is sent to the would-be recorder.
    ExpectPassesThrough(4);
    ASSERT_TRUE(Granted(recorder));
    const size_t before = h.Log().size();

    const uint64_t t0 = NowUs();
    ASSERT_TRUE(h.Key("press", 4));
    ASSERT_TRUE(h.Key("press", 0xE1));
    ASSERT_TRUE(h.Key("release", 4));
    ASSERT_TRUE(h.Key("release", 0xE1));
    std::vector<vhid::RecordedKey> keys;
    for (int i = 0; i < 4; ++i)
        if (auto k = recorder.NextRecorded()) keys.push_back(*k);
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_TRUE(Is(keys[0], 4, true));
    EXPECT_TRUE(Is(keys[1], 0xE1, true));
    EXPECT_TRUE(Is(keys[2], 4, false));
    EXPECT_TRUE(Is(keys[3], 0xE1, false));
    // The service's times are the system's monotonic clock, in order.
    EXPECT_GE(keys[0].time_us, t0);
    EXPECT_LE(keys[3].time_us, NowUs());
    for (size_t i = 1; i < keys.size(); ++i) EXPECT_GE(keys[i].time_us, keys[i - 1].time_us);

    // A key pressed now and released after the stop: neither half reaches the desktop.
    ASSERT_TRUE(h.Key("press", 7));
    EXPECT_TRUE(Is(recorder.NextRecorded(), 7, true));
    const auto stopped = recorder.Request(vhid::kEndRecording);
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->status, 0u);
    EXPECT_TRUE(stopped->out.empty()) << "the end of the keys";
    ASSERT_TRUE(h.Key("release", 7));

    EXPECT_EQ(h.Log().size(), before) << "nothing recorded was typed on the virtual device";
    ExpectPassesThrough(5);
    EXPECT_FALSE(recorder.Read(300)) << "no key after the stop";
    // The connection serves requests as before.
    const auto info = recorder.Request(vhid::kDeviceInfo);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->status, 0u);
}

TEST_F(VhiddRecording, TableKeysAreRecordedInsteadOfReported) {
    WireClient program(h.Socket());
    ASSERT_TRUE(program.SetTable({4}));
    WireClient recorder(h.Socket());
    ASSERT_TRUE(Granted(recorder));
    ASSERT_TRUE(h.Key("press", 4));
    ASSERT_TRUE(h.Key("release", 4));
    EXPECT_TRUE(Is(recorder.NextRecorded(), 4, true));
    EXPECT_TRUE(Is(recorder.NextRecorded(), 4, false));
    EXPECT_FALSE(program.WaitEvent(300)) << "the assignment is not carried out while recording";
    ASSERT_EQ(recorder.Request(vhid::kEndRecording)->status, 0u);
    ASSERT_TRUE(h.Key("press", 4));
    const auto event = program.WaitEvent();
    EXPECT_TRUE(event && event->key_code == 4 && event->pressed) << "the table works again";
}

TEST_F(VhiddRecording, OneRecorderAtATimeAndRequestsWhileRecordingAreRefused) {
    WireClient first(h.Socket()), second(h.Socket());
    ASSERT_TRUE(Granted(first));
    const auto busy = second.Record();
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->status, static_cast<uint32_t>(EBUSY));
    // A wrong buffer is refused; the connection stays.
    const uint8_t one = 1;
    const auto bad = second.Request(vhid::kRecordKeys, std::span<const uint8_t>(&one, 1));
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, static_cast<uint32_t>(EINVAL));
    // Another request on the recording connection would mix its reply into the keys.
    ASSERT_TRUE(first.Send(vhid::kDeviceInfo));
    EXPECT_TRUE(first.ClosedByPeer());
    // Which ended that recording.
    EXPECT_TRUE(Granted(second));
}

TEST_F(VhiddRecording, ARecorderThatGoesAwayEndsTheRecording) {
    {
        WireClient recorder(h.Socket());
        ASSERT_TRUE(Granted(recorder));
        ASSERT_TRUE(h.Key("press", 6));
        EXPECT_TRUE(Is(recorder.NextRecorded(), 6, true));
    }
    ASSERT_TRUE(WaitUntil([&] { return RecordingIsFree(); }));
    // Its held key's release goes nowhere; the keyboard types to the desktop again.
    const size_t before = h.Log().size();
    ASSERT_TRUE(h.Key("release", 6));
    ExpectPassesThrough(4);
    const auto lines = h.LogAfter(before, 2);
    ASSERT_EQ(lines.size(), 2u) << "only 4's press and release";

    // A program killed outright while recording leaves no recording behind either.
    HoldingChild program([&] {
        WireClient* recorder = new WireClient(h.Socket());  // held until the child is killed
        return Granted(*recorder);
    });
    ASSERT_TRUE(program.Ready());
    program.Kill();
    ASSERT_TRUE(WaitUntil([&] { return RecordingIsFree(); })) << "the dead program's recording is over";
    ExpectPassesThrough(5);
}

}  // namespace
}  // namespace kv::test

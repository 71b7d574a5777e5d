/*
 * Tests how VirtualReports merges output reports from several numbered clients and keys passed
 * through from the keyboard into one input report per channel. Out builds a raw output report and
 * KeysPayload builds a keyboard bitmap, and the tests feed both to Output, PassThrough,
 * ReleaseClient and ReleaseAll. They then compare the merged reports that come back. Each test
 * starts from a fresh VirtualReports, so state held by one client or one test never reaches
 * another.
 */
#include "driver/VirtualReports.h"

#include <gtest/gtest.h>

namespace kv::vhid {
namespace {

// Lays out a raw report as id, channel and payload, zero-filled to kOutputReportBytes; the payload
// must fit in the bytes after the first two.
std::vector<uint8_t> Out(uint8_t channel, std::vector<uint8_t> payload) {
    std::vector<uint8_t> r(kOutputReportBytes, 0);
    r[0] = kOutputReportId;
    r[1] = channel;
    std::copy(payload.begin(), payload.end(), r.begin() + 2);
    return r;
}

// Usage u sets bit u % 8 of byte 1 + u / 8, leaving byte 0 zero; usage 4, for example, sets 0x10
// in byte 1.
std::vector<uint8_t> KeysPayload(std::initializer_list<int> usages) {
    std::vector<uint8_t> p(kKeyboardPayload, 0);
    // For 0xE1 (225): 225 / 8 = 28, so byte 29, and 225 % 8 = 1, so bit value 0x02, as the first
    // test expects.
    for (int u : usages) p[1 + u / 8] |= static_cast<uint8_t>(1 << (u % 8));
    return p;
}

TEST(VirtualReports, LeftShiftSetsBitOneOfByte29) {
    VirtualReports v;
    const auto r = v.Output(1, Out(kKeyboard, KeysPayload({0xE1})));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->report_id, kKeyboard);
    ASSERT_EQ(r->payload.size(), kKeyboardPayload);
    EXPECT_EQ(r->payload[29], 0x02);
    EXPECT_EQ(r->source, InputReport::kProgram);
}

TEST(VirtualReports, MalformedOutputReportsAreRefused) {
    struct Case {
        const char* what;
        std::vector<uint8_t> report;
    };
    // Each malformed report differs from a valid one in one way only, so each refusal points at a
    // single check.
    auto wrong_id = Out(kKeyboard, {});
    wrong_id[0] = 0;
    // One byte past kOutputReportBytes.
    auto long_report = Out(kMouse, {1});
    long_report.push_back(0);
    const std::vector<Case> cases{
        {"wrong report id", wrong_id},
        {"channel 0", Out(0, {})},
        {"channel 5", Out(5, {})},
        {"longer than 64 bytes", long_report},
        {"no channel byte", {kOutputReportId}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh instance per case, so an earlier refusal cannot change the state this case is
        // judged on.
        VirtualReports v;
        EXPECT_FALSE(v.Output(1, c.report));
    }
}

TEST(VirtualReports, KeyboardIsProgramKeysOrPassedKeys) {
    // The merged keyboard is the OR of the program's keys and the passed keys, each side kept
    // apart.
    VirtualReports v;
    v.Output(1, Out(kKeyboard, KeysPayload({4})));
    auto r = v.PassThrough(5, true);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->source, InputReport::kPassThrough);
    EXPECT_EQ(r->payload, KeysPayload({4, 5}));
    // The program's own release of 4 leaves the passed key down, and the other way round.
    EXPECT_EQ(v.Output(1, Out(kKeyboard, KeysPayload({})))->payload, KeysPayload({5}));
    // The program now holds 5 itself, so releasing the passed 5 still leaves 5 down.
    v.Output(1, Out(kKeyboard, KeysPayload({5})));
    EXPECT_EQ(v.PassThrough(5, false)->payload, KeysPayload({5}));
    EXPECT_FALSE(v.PassThrough(0x100, true));  // no place in the map
}

TEST(VirtualReports, ReleasingAClientLeavesTheOthers) {
    VirtualReports v;
    v.Output(1, Out(kMouse, {0x01}));
    v.Output(1, Out(kKeyboard, KeysPayload({4})));
    v.Output(2, Out(kMouse, {0x04}));
    v.Output(2, Out(kConsumer, {0xE9, 0x00}));
    v.PassThrough(7, true);

    // Client 2 never touched the keyboard, so only its mouse and consumer channels come back, each
    // recomputed from the clients still holding them.
    const auto released = v.ReleaseClient(2);
    ASSERT_EQ(released.size(), 2u);  // only the channels client 2 held
    EXPECT_EQ(released[0].report_id, kMouse);
    // Client 1's button 0x01 survives; client 2's 0x04 is gone.
    EXPECT_EQ(released[0].payload, (std::vector<uint8_t>{0x01, 0, 0, 0}));
    EXPECT_EQ(released[1].report_id, kConsumer);
    EXPECT_EQ(released[1].payload, (std::vector<uint8_t>{0, 0}));
    EXPECT_TRUE(v.ReleaseClient(2).empty());
    // KeyboardMap byte 0 covers usages 0 to 7: 4 gives 0x10 and 7 gives 0x80, together 0x90.
    EXPECT_EQ(v.KeyboardMap()[0], 0x90);  // 4 of client 1 and the passed 7
}

TEST(VirtualReports, ConsumerIsTheLatestHeldUsage) {
    VirtualReports v;
    v.Output(1, Out(kConsumer, {0xE9, 0x00}));
    // Client 2's 0xCD is the latest press, so it replaces client 1's 0xE9; when it is released,
    // 0xE9 comes back.
    EXPECT_EQ(v.Output(2, Out(kConsumer, {0xCD, 0x00}))->payload, (std::vector<uint8_t>{0xCD, 0}));
    EXPECT_EQ(v.Output(2, Out(kConsumer, {0, 0}))->payload, (std::vector<uint8_t>{0xE9, 0}));
}

TEST(VirtualReports, ReleaseAllSendsFourEmptyReports) {
    VirtualReports v;
    v.Output(1, Out(kKeyboard, KeysPayload({4})));
    v.Output(1, Out(kFourth, {1, 2}));
    v.PassThrough(5, true);
    const auto all = v.ReleaseAll();
    ASSERT_EQ(all.size(), 4u);
    const std::vector<size_t> sizes{kKeyboardPayload, kMousePayload, kConsumerPayload, kFourthPayload};
    for (size_t i = 0; i < 4; ++i) {
        // Reports come in channel order, ids 1 to 4, each all zeros at its own channel's payload
        // size.
        EXPECT_EQ(all[i].report_id, i + 1);
        EXPECT_EQ(all[i].payload, std::vector<uint8_t>(sizes[i], 0));
    }
    // ReleaseAll also forgot the passed 5, so only 6 is down now.
    EXPECT_EQ(v.PassThrough(6, true)->payload, KeysPayload({6}));
}

}  // namespace
}  // namespace kv::vhid

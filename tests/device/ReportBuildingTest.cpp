// The pure report builders of both command sets, checked against the protocol's tables.
#include <gtest/gtest.h>

#include <vector>

#include "device/KeyboardReports.h"
#include "device/LegacyReports.h"
#include "device/MacroDelayEncoder.h"
#include "device/ShortcutTables.h"
#include "model/KeyCodes.h"

namespace kv {
namespace {

struct DelayCase {
    bool release;
    int delay;
    uint8_t expected;
};

// Worked from the table: bit 7 marks a release, the next bits a unit, and the low five bits a
// truncated count. 2000 ms falls in 100 ms steps, 2000 / 100 = 20 = 0x14, and with unit bits 0x20
// gives 0x34. 5000 ms released is 5 s, 0x60 | 5 = 0x65, and with 0x80 gives 0xE5. 311 ms gives 311
// / 50 = 6 steps, 0x20 | 6 = 0x26, so counts are not rounded up.
TEST(MacroDelay, EncodesEveryRangeAtItsBounds) {
    const DelayCase cases[] = {
        {false, -5, 0x01},    {true, -5, 0x80},  // count 0: a press still goes out as 1
        {false, 0, 0x01},     {false, 10, 0x01},   {true, 0, 0x81},      {true, 10, 0x81},
        {false, 11, 0x01},    {false, 20, 0x02},   {false, 310, 0x1F},    // 10 ms steps
        {false, 311, 0x26},   {false, 1550, 0x3F},                        // 50 ms steps, unit 01
        {false, 1551, 0x2F},  {false, 2000, 0x34}, {false, 3100, 0x3F},   // 100 ms steps, unit 01
        {false, 3101, 0x63},  {true, 5000, 0xE5},  {false, 31000, 0x7F},  // seconds, unit 11
        {false, 40000, 0x7F}, {true, 40000, 0xFF},                        // limited to 31 s
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncodeMacroDelay(c.release, c.delay), c.expected) << "release " << c.release << " delay " << c.delay;
}

// Values 1 to 15 index the table, so Keys(v) is compared with expected[v - 1]. 0 and 16 lie
// outside it and give an empty list.
TEST(Shortcuts, KeysOfEveryValue) {
    const std::vector<std::vector<uint8_t>> expected = {
        {0xE0, 0x04}, {0xE0, 0x06}, {0xE0, 0x1B},       {0xE0, 0x19},       {0xE0, 0x1D},
        {0xE0, 0x16}, {0xE3, 0x08}, {0xE3, 0x0F},       {0xE3, 0x07},       {0xE2, 0x2B},
        {0xE3, 0x10}, {0xE0, 0x1A}, {0xE2, 0x2C, 0x1B}, {0xE2, 0x2C, 0x11}, {0xE2, 0x3D}};
    for (int v = 1; v <= 15; ++v) EXPECT_EQ(ShortcutTables::Keys(v), expected[v - 1]) << v;
    EXPECT_TRUE(ShortcutTables::Keys(0).empty());
    EXPECT_TRUE(ShortcutTables::Keys(16).empty());
}

// Block layout, as the expectations show: byte 0 is 1, then the slot, the trigger key and the play
// count. Two bytes per event follow: the key code, then 0x01 for a press or 0x81 for a release.
// Shortcut 2, {0xE0, 0x06}, gives press 0xE0, press 0x06, release 0x06, release 0xE0, then zeros.
TEST(Shortcuts, MacroBlockEventsPressInOrderReleaseInReverse) {
    MacroBlock two = KeyboardReports::ShortcutMacroBlock(4, 0x3A, 2);
    EXPECT_EQ(std::vector<uint8_t>(two.begin(), two.begin() + 14),
              (std::vector<uint8_t>{1, 4, 0x3A, 1, 0xE0, 0x01, 0x06, 0x01, 0x06, 0x81, 0xE0, 0x81, 0, 0}));
    MacroBlock three = KeyboardReports::ShortcutMacroBlock(1, 0x3B, 14);
    EXPECT_EQ(std::vector<uint8_t>(three.begin() + 4, three.begin() + 18),
              (std::vector<uint8_t>{0xE2, 0x01, 0x2C, 0x01, 0x11, 0x01, 0x11, 0x81, 0x2C, 0x81, 0xE2, 0x81, 0, 0}));
    // Value 99 has no key list, so only the header is written. Its play count byte is still 1, not
    // 99.
    MacroBlock none = KeyboardReports::ShortcutMacroBlock(1, 0x3B, 99);
    EXPECT_EQ(none[3], 1);
    EXPECT_TRUE(std::all_of(none.begin() + 4, none.end(), [](uint8_t b) { return b == 0; }));
}

// One type-1 record, then 100 records alternating type 2 and 3. Only types 2 and 3 are encoded. 4
// header bytes plus 82 two-byte events end at byte 167, the last byte report 27 carries below, so
// records past the 82nd are dropped.
TEST(MacroBlock, SkipsOtherEventTypesAndStopsAfter82Events) {
    std::vector<MacroRecord> events;
    events.push_back({0, 1, 1, 0, 65, 50, ""});  // type 1: not a key event
    for (int i = 0; i < 100; ++i) events.push_back({0, 1, 2 + (i % 2), i + 1, 66, 0, ""});
    MacroBlock b = KeyboardReports::RecordedMacroBlock(3, 0x1E, 5, events);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[1], 3);
    EXPECT_EQ(b[2], 0x1E);
    EXPECT_EQ(b[3], 5);
    // Event e comes from record i = e, which is type 2 for even e. Even events are therefore
    // presses (0x01) and odd ones releases (0x81), and the skipped type-1 record shifts nothing.
    for (int e = 0; e < 82; ++e) {
        EXPECT_EQ(b[4 + 2 * e], VkToKeyCode(66)) << e;
        EXPECT_EQ(b[5 + 2 * e], e % 2 ? 0x81 : 0x01) << e;
    }
}

// Report k carries block bytes 6k to 6k + 5 after report id 7 and a command byte. That byte is
// 0xF1 only for report 0. Report 27 reaches bytes 162 to 167.
TEST(MacroBlock, ReportsCarrySixBytesEachAfterTheirCommand) {
    MacroBlock b{};
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(KeyboardReports::MacroBlockReport(b, 0), (FeatureReport{7, 0xF1, 0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(KeyboardReports::MacroBlockReport(b, 1), (FeatureReport{7, 0x00, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(KeyboardReports::MacroBlockReport(b, 27), (FeatureReport{7, 0x00, 162, 163, 164, 165, 166, 167}));
}

// Colour index 2 and direction 1 are fixed and distinct, so their places can be told apart in the
// expected bytes.
LightData Light(int mode, int speed, int brightness, int colour, int config_func = 0) {
    LightData l;
    l.mode = mode;
    l.colorindex = 2;
    l.direction = 1;
    l.speed = speed;
    l.brightness = brightness;
    l.color_value = colour;
    l.config_func = config_func;
    return l;
}

// Both forms carry the same six bytes, the wireless one after five fixed leading bytes and
// followed by zeros. The bytes are mode minus one, colour index, direction, speed minus one,
// brightness minus one and the set index. Worked: mode 2, speed 3, brightness 5 gives 1, 2, 1, 2,
// 4. The set index stays 0 unless config_func has 0x100.
TEST(Lighting, CableAndWirelessForms) {
    struct Case {
        LightData light;
        int set_index;
        FeatureReport cable;
        std::vector<uint8_t> payload_head;  // payload bytes 0..10
    };
    const Case cases[] = {
        {Light(2, 3, 5, 0x123456), 1, {7, 0xF7, 1, 2, 1, 2, 4, 0}, {0xBB, 0xAA, 0x99, 0x88, 0xAA, 1, 2, 1, 2, 4, 0}},
        // speed and brightness of 0 stay 0
        {Light(2, 0, 0, 0), 1, {7, 0xF7, 1, 2, 1, 0, 0, 0}, {0xBB, 0xAA, 0x99, 0x88, 0xAA, 1, 2, 1, 0, 0, 0}},
        // the custom set index only with bit 0x100
        {Light(5, 3, 5, 0, 0x100), 2, {7, 0xF7, 4, 2, 1, 2, 4, 2}, {0xBB, 0xAA, 0x99, 0x88, 0xAA, 4, 2, 1, 2, 4, 2}},
        // mode 4 carries the colour bytes, lowest first
        {Light(4, 3, 5, 0x123456, 0x100),
         2,
         {7, 0xF7, 3, 2, 0x56, 0x34, 4, 0x12},
         {0xBB, 0xAA, 0x99, 0x88, 0xAA, 3, 2, 0x56, 0x34, 4, 0x12}},
        // mode 9 sends the speed itself on a cable
        {Light(9, 3, 5, 0), 0, {7, 0xF7, 8, 2, 1, 3, 4, 0}, {0xBB, 0xAA, 0x99, 0x88, 0xAA, 8, 2, 1, 2, 4, 0}},
    };
    // In the mode 4 case, colour 0x123456 puts 0x56 and 0x34 in the direction and speed places,
    // and 0x12 in the set-index place, with brightness between them. Only mode 9's cable form
    // keeps the raw speed of 3.
    for (const auto& c : cases) {
        EXPECT_EQ(KeyboardReports::CableLighting(c.light, c.light.mode, c.set_index), c.cable) << c.light.mode;
        WirelessPayload p = KeyboardReports::WirelessLighting(c.light, c.light.mode, c.set_index);
        EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.begin() + 11), c.payload_head) << c.light.mode;
        EXPECT_TRUE(std::all_of(p.begin() + 11, p.end(), [](uint8_t b) { return b == 0; }));
    }
}

// The cases fit level × sensitivity / 50, truncated and limited to 255. So 10 × 100 / 50 = 20, 7 ×
// 25 / 50 = 3.5 becomes 3, and 128 × 200 / 50 = 512 becomes 255.
TEST(MusicLevel, ScalingAndSampleChoice) {
    EXPECT_EQ(KeyboardReports::ScaledMusicLevel(128, 200), 255);  // sensitivity 4.0
    EXPECT_EQ(KeyboardReports::ScaledMusicLevel(10, 100), 20);
    EXPECT_EQ(KeyboardReports::ScaledMusicLevel(7, 25), 3);  // 3.5 truncated
    EXPECT_EQ(KeyboardReports::ScaledMusicLevel(0, 200), 0);

    // The cases fit a sample index of the second argument minus 10. 32 picks s[22], 15 picks s[5],
    // and 9 (index −1) and 100 (index 90) fall outside and give 0. The level is the high byte of
    // the magnitude, so 0x1234 gives 0x12.
    std::vector<int16_t> s(32, 0);
    s[22] = -32768;
    s[5] = 0x1234;
    EXPECT_EQ(KeyboardReports::SampleLevel(s, 32), 128);  // |-32768| as 16 bits, >> 8
    EXPECT_EQ(KeyboardReports::SampleLevel(s, 15), 0x12);
    EXPECT_EQ(KeyboardReports::SampleLevel({}, 32), 0);
    EXPECT_EQ(KeyboardReports::SampleLevel(s, 9), 0);    // before the first sample
    EXPECT_EQ(KeyboardReports::SampleLevel(s, 100), 0);  // past the last one
    EXPECT_EQ(KeyboardReports::MusicLevel(2, 6, 255), (FeatureReport{7, 0x23, 0x45, 0x67, 0x89, 2, 6, 255}));
}

// Byte 0 is the play count and byte 1 the event count n. From byte 2 come three bytes per press or
// release. n counts all three records but only two are encoded, so byte 8 stays 0.
TEST(LegacyMacro, EventBytesPlayCountAndRowCount) {
    const std::vector<MacroRecord> events = {
        {0, 1, 3, 0, 65, 100, ""},  // release, 100 ms
        {0, 1, 2, 1, 66, 300, ""},  // press, 300 ms
        {0, 1, 1, 2, 0, 0, ""},     // counted in n, not encoded
    };
    std::vector<uint8_t> b = LegacyReports::MacroBytes(7, events);
    // The buffer holds at least 1200 bytes whatever the number of events.
    ASSERT_GE(b.size(), 1200u);
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 9),
              (std::vector<uint8_t>{7, 3, 0x04, 0xE4, 0x00, 0x05, 0x2C, 0x81, 0}));
    // A missing or zero play count becomes 1, and 300 is limited to 255.
    EXPECT_EQ(LegacyReports::MacroBytes(std::nullopt, events)[0], 1);
    EXPECT_EQ(LegacyReports::MacroBytes(0, events)[0], 1);
    EXPECT_EQ(LegacyReports::MacroBytes(300, events)[0], 255);
}

// Each chunk has command 0x8E at byte 1, the length at byte 2, and the offset at bytes 3 and 4,
// low byte first. Byte 5 is the slot passed in (4), and bytes 6 onward hold data. Offsets step by
// 59, and n = 19 ends with a zero-length chunk at offset 59.
TEST(LegacyMacro, ChunkLengthsAndOffsets) {
    struct Case {
        int n;
        std::vector<std::pair<int, int>> length_offset;
    };
    const Case cases[] = {
        {3, {{12, 0}}},
        {19, {{59, 0}, {0, 59}}},
        {20, {{59, 0}, {3, 59}}},
        {39, {{59, 0}, {59, 59}, {0, 118}}},
    };
    for (const auto& c : cases) {
        std::vector<MacroRecord> events(c.n, MacroRecord{0, 1, 2, 0, 65, 0, ""});
        const auto bytes = LegacyReports::MacroBytes(1, events);
        ASSERT_EQ(LegacyReports::MacroChunkCount(c.n), static_cast<int>(c.length_offset.size())) << c.n;
        for (size_t k = 0; k < c.length_offset.size(); ++k) {
            OutputReport r = LegacyReports::MacroChunk(bytes, c.n, 4, static_cast<int>(k));
            EXPECT_EQ(r[1], 0x8E);
            EXPECT_EQ(r[2], c.length_offset[k].first) << c.n << " chunk " << k;
            EXPECT_EQ(r[3] | r[4] << 8, c.length_offset[k].second) << c.n << " chunk " << k;
            EXPECT_EQ(r[5], 4);
            // The data of chunk k matches the encoded bytes that start at 59·k.
            EXPECT_TRUE(std::equal(r.begin() + 6, r.end(), bytes.begin() + 59 * k));
        }
    }
}

// With 500 events the count byte is 500 & 0xFF = 244. Event 398, at 2 + 3·398, is still written,
// but event 399 is not. The last chunk keeps offset 59 × its index but holds only zeros.
TEST(LegacyMacro, AMacroPastTheBufferKeeps399EventsAndZeroFilledChunks) {
    std::vector<MacroRecord> events(500, MacroRecord{0, 1, 2, 0, 65, 0, ""});
    const auto bytes = LegacyReports::MacroBytes(1, events);
    EXPECT_EQ(bytes[1], 500 & 0xFF);
    EXPECT_EQ(bytes[2 + 3 * 398], 0x04);
    EXPECT_EQ(bytes[2 + 3 * 399], 0);
    const int last = LegacyReports::MacroChunkCount(500) - 1;
    OutputReport r = LegacyReports::MacroChunk(bytes, 500, 0, last);
    EXPECT_EQ(r[3] | r[4] << 8, 59 * last);
    EXPECT_TRUE(std::all_of(r.begin() + 6, r.end(), [](uint8_t b) { return b == 0; }));
}

// Shortcut 15, {0xE2, 0x3D}, becomes one chunk: slot 3 at byte 5, 1 at byte 6, 4 events at byte 7,
// and 4 × 3 = 12 as the length. Presses come in order and releases in reverse. A press carries
// 0x80 as its third byte and a release 0x00.
TEST(LegacyShortcut, OneChunkWithThreeByteEvents) {
    OutputReport two = LegacyReports::ShortcutChunk(15, 3);
    EXPECT_EQ(std::vector<uint8_t>(two.begin(), two.begin() + 21),
              (std::vector<uint8_t>{0,    0x8E, 12,   0,    0,    3,    1,    4,    0xE2, 0x64, 0x80,
                                    0x3D, 0x64, 0x80, 0x3D, 0x64, 0x00, 0xE2, 0x64, 0x00, 0}));
    // Three keys give 6 events and 18 bytes. The third press, at byte 8 + 3·2, is key 0x1B.
    OutputReport three = LegacyReports::ShortcutChunk(13, 0);
    EXPECT_EQ(three[2], 18);
    EXPECT_EQ(three[7], 6);
    EXPECT_EQ(three[8 + 3 * 2], 0x1B);
    // An unknown value still writes a header for 4 events and length 12, but no event bytes.
    OutputReport unknown = LegacyReports::ShortcutChunk(0, 1);
    EXPECT_EQ(unknown[2], 12);
    EXPECT_EQ(unknown[7], 4);
    EXPECT_TRUE(std::all_of(unknown.begin() + 8, unknown.end(), [](uint8_t b) { return b == 0; }));
}

// Each position has two bytes at 2·pos. A disabled key (kind 1) writes 0x00, 0x20, and a remap
// (kind 2) writes its value, then 0x20. A macro (kind 3) writes its index from the third argument,
// then 0x40. A shortcut with no index, position 180 and a key with no slot write nothing.
TEST(LegacyKeyTable, PositionsKindsAndOverwrites) {
    const std::map<int, int> slots = {{0x04, 5}, {0x05, 0}, {0x06, 179}, {0x07, 180}, {0x08, 7}, {0x09, 8}, {0x0A, 9}};
    std::vector<KeyMacroData> records(7);
    auto set = [&](int i, int code, int kind, int value) {
        records[i].key_code = code;
        records[i].macro_type = kind;
        records[i].macro_value = value;
    };
    set(0, 0x04, 1, 1);     // disabled at position 5
    set(1, 0x05, 2, 0x1E);  // remapped at position 0
    set(2, 0x06, 2, 0x2C);  // last position
    set(3, 0x07, 2, 0x2C);  // beyond the table: left out
    set(4, 0x08, 3, 9);     // macro that got index 2
    set(5, 0x09, 7, 1);     // shortcut without an index
    set(6, 0x0B, 2, 0x2C);  // no position in the layout
    const auto t = LegacyReports::KeyTable(records, slots, {{0x08, 2}});
    EXPECT_EQ(t[10], 0x00);
    EXPECT_EQ(t[11], 0x20);
    EXPECT_EQ(t[0], 0x1E);
    EXPECT_EQ(t[1], 0x20);
    EXPECT_EQ(t[358], 0x2C);
    EXPECT_EQ(t[14], 2);
    EXPECT_EQ(t[15], 0x40);
    EXPECT_EQ(t[16], 0);
    EXPECT_EQ(t[17], 0);
    // Only position 179 holds 0x2C, so neither position 180 nor key 0x0B was written anywhere.
    EXPECT_EQ(std::count(t.begin(), t.end(), 0x2C), 1);

    // A later record for the same position wins, even when it clears it.
    records = {records[1], records[1]};
    // The later record, of kind 5, zeroes both bytes of position 0 that the earlier remap filled.
    records[1].macro_type = 5;
    const auto t2 = LegacyReports::KeyTable(records, slots, {});
    EXPECT_EQ(t2[0], 0);
    EXPECT_EQ(t2[1], 0);
}

// Four bytes per slot: the colour's bytes, lowest first, then 0xFF. Slot 2 sits at 8 to 11 and
// slot 149 ends the table, so slot 150 lies beyond it. Only two 0xFF bytes appear, which shows the
// 0xFFFFFF key was left out.
TEST(LegacyColours, TablesUseLightSlotsAndLeaveOutKeysBeyondThem) {
    const std::map<int, int> slots = {{0x04, 2}, {0x05, 149}, {0x06, 150}, {0x07, 199}, {0x08, 200}};
    const std::vector<KeyLightData> rows = {
        {0, 1, 128, 0x04, 0x00332211}, {0, 1, 128, 0x05, 0x00665544}, {0, 1, 128, 0x06, 0x00FFFFFF}};
    const auto t = LegacyReports::ColourTable(rows, slots);
    EXPECT_EQ(std::vector<uint8_t>(t.begin() + 8, t.begin() + 12), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0xFF}));
    EXPECT_EQ(std::vector<uint8_t>(t.end() - 4, t.end()), (std::vector<uint8_t>{0x44, 0x55, 0x66, 0xFF}));
    EXPECT_EQ(std::count(t.begin(), t.end(), 0xFF), 2);

    const std::vector<KeyColour> picture = {{0x04, 0x00030201}, {0x07, 0x00060504}, {0x08, 0x00FFFFFF}};
    // The live table has three bytes per slot and no 0xFF. Slot 2 sits at 6 to 8 and slot 199 ends
    // it, so slot 200 is left out.
    const auto live = LegacyReports::LiveTable(picture, slots);
    EXPECT_EQ(std::vector<uint8_t>(live.begin() + 6, live.begin() + 9), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(std::vector<uint8_t>(live.end() - 3, live.end()), (std::vector<uint8_t>{4, 5, 6}));

    // A colour of 0 or 1 counts as dark and 2 as lit. An empty frame is dark.
    EXPECT_FALSE(LegacyReports::FrameHasLight(std::vector<KeyColour>{{1, 0}, {2, 1}}));
    EXPECT_TRUE(LegacyReports::FrameHasLight(std::vector<KeyColour>{{1, 0}, {2, 2}}));
    EXPECT_FALSE(LegacyReports::FrameHasLight({}));
}

}  // namespace
}  // namespace kv

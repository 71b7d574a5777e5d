// The simulated firmware against report tables of both command sets.
#include <gtest/gtest.h>

#include <vector>

#include "tools/kbsim/JsonWriter.h"
#include "tools/kbsim/KeyboardFirmware.h"
#include "tools/kbsim/SimKeyboard.h"

namespace kv {
namespace {

using Bytes = std::vector<uint8_t>;

// Builds an 8-byte feature report: report id 7, then the tail, zero-padded or cut to 8 bytes. For
// example, Feature({0xFB}) gives 07 FB 00 00 00 00 00 00.
Bytes Feature(Bytes tail) {
    Bytes r{7};
    r.insert(r.end(), tail.begin(), tail.end());
    r.resize(8, 0);
    return r;
}

// Builds a 65-byte output report: a leading 0, then the tail, padded with zeros or cut to 65
// bytes.
Bytes Output(Bytes tail) {
    Bytes r{0};
    r.insert(r.end(), tail.begin(), tail.end());
    r.resize(65, 0);
    return r;
}

// Puts four fixed bytes in front of the tail before wrapping it as an output report. The wireless
// lighting and reset cases below go through this, so Payload({}) still carries those four bytes
// followed by zeros.
Bytes Payload(Bytes tail) {
    Bytes p{0xBB, 0xAA, 0x99, 0x88};
    p.insert(p.end(), tail.begin(), tail.end());
    return Output(p);
}

// Output chunk: command, length, offset (le16), then data.
Bytes Chunk(uint8_t cmd, uint8_t len, uint16_t off, const Bytes& data, int extra = -1) {
    // The offset is split low byte first, so offset 330 (0x14A) is sent as 4A 01.
    Bytes t{cmd, len, static_cast<uint8_t>(off), static_cast<uint8_t>(off >> 8)};
    // The optional byte goes between the header and the data. Legacy macro chunks pass their macro
    // index here (4 and 5 below), and the default -1 adds nothing.
    if (extra >= 0) t.push_back(static_cast<uint8_t>(extra));
    t.insert(t.end(), data.begin(), data.end());
    return Output(t);
}

// Each test gets a fresh KeyboardFirmware and feeds it report bytes directly, with no process or
// socket in between.
class FirmwareTest : public ::testing::Test {
protected:
    // Set sends a feature report on the command interface and returns how the firmware decoded it;
    // most tests read only the decoded report's accepted flag.
    Decoded Set(const Bytes& r) { return fw.Receive(InterfaceRole::Command, ReportKind::SetFeature, r); }
    Decoded Write(const Bytes& r, InterfaceRole role = InterfaceRole::Command) {
        return fw.Receive(role, ReportKind::Output, r);
    }
    // The reply buffer is prefilled with 0xEE so bytes the firmware did not write stand out. A
    // negative answer becomes an empty vector; otherwise the buffer is cut to the n bytes
    // answered.
    Bytes Get(uint8_t code) {
        Bytes req = Feature({code});
        Bytes reply(8, 0xEE);
        int n = fw.Answer(InterfaceRole::Command, req, reply);
        reply.resize(n < 0 ? 0 : static_cast<size_t>(n));
        return reply;
    }
    // The 28 feature reports of one 168-byte block.
    void SendBlock(const std::array<uint8_t, 168>& block) {
        // 168 bytes split into 28 parts of 6. The first part is marked 0xF1 to start the block and
        // the rest 0x00 as continuations, so each report is id, marker and 6 bytes, which fills
        // the 8 bytes exactly.
        for (int i = 0; i < 28; ++i) {
            Bytes r{static_cast<uint8_t>(i == 0 ? 0xF1 : 0x00)};
            r.insert(r.end(), block.begin() + 6 * i, block.begin() + 6 * i + 6);
            ASSERT_TRUE(Set(Feature(r)).accepted) << "part " << i;
        }
    }
    // Selects the slot table with FB 01, then reads it in four replies. Each reply has report id 7
    // dropped, so 4 x 7 = 28 bytes are returned.
    Bytes SlotTable() {
        EXPECT_TRUE(Set(Feature({0xFB, 0x01})).accepted);
        Bytes t;
        for (int i = 0; i < 4; ++i) {
            Bytes r = Get(0xFB);
            EXPECT_EQ(r.size(), 8u);
            EXPECT_EQ(r[0], 7);
            t.insert(t.end(), r.begin() + 1, r.end());
        }
        return t;
    }

    // The identity's first value shows up as device_type and its last as the firmware version,
    // which the reset test checks survives (0x0123).
    KeyboardFirmware fw{FirmwareIdentity{201, 0, 0x1EA7, 0x0907, 0x0123}};
};

TEST_F(FirmwareTest, KeySlotsFillAndClearTheSlotTable) {
    // Key slot reports are FA 01, then slot, key code, 01, value, 01. Slot 3 lands at
    // KeySlots()[2], since slots count from 1, and at slot table byte 14 + 3 - 1 = 16; slot 10
    // lands at byte 23.
    EXPECT_TRUE(Set(Feature({0xFA, 0x01, 3, 0x04, 0x01, 0x05, 0x01})).accepted);
    EXPECT_TRUE(Set(Feature({0xFA, 0x01, 10, 0x29, 0x01, 0x3A, 0x01})).accepted);
    EXPECT_EQ(fw.KeySlots()[2].key_code, 0x04);
    EXPECT_EQ(fw.KeySlots()[2].value, 0x05);
    Bytes t = SlotTable();
    ASSERT_EQ(t.size(), 28u);
    EXPECT_EQ(t[14 + 2], 0x04);
    EXPECT_EQ(t[14 + 9], 0x29);
    // The clearing form frees the slot.
    EXPECT_TRUE(Set(Feature({0xFA, 0x01, 3, 0x00, 0x01, 0x00, 0x01})).accepted);
    // Byte 16 is slot 3's key in the table, which the clearing form set back to 0.
    EXPECT_EQ(SlotTable()[16], 0);
    // Slots outside 1..10 are not taken.
    for (uint8_t slot : {0, 11, 255}) EXPECT_FALSE(Set(Feature({0xFA, 0x01, slot, 0x04, 0x01, 0x05, 0x01})).accepted);
}

TEST_F(FirmwareTest, MacroBlockIsAssembledFromTwentyEightParts) {
    // Block layout as read back: byte 1 is the macro slot (13 maps to MacroSlots()[12]), byte 2
    // the key code, byte 3 the play count, then two-byte events from byte 4. 4 + 2 x 82 = 168.
    std::array<uint8_t, 168> block{};
    block[0] = 1;
    block[1] = 13;
    block[2] = 0x1E;
    block[3] = 3;
    // 82 events fill the block to its last byte.
    for (int e = 0; e < 82; ++e) {
        // Key codes cycle 4..23. The second byte alternates 0x34 and 0x81, and the events read
        // back show the 0x81 ones as releases.
        block[4 + 2 * e] = static_cast<uint8_t>(4 + e % 20);
        block[5 + 2 * e] = e % 2 ? 0x81 : 0x34;
    }
    SendBlock(block);
    const auto& slot = fw.MacroSlots()[12];
    EXPECT_EQ(slot.block, block);
    EXPECT_EQ(slot.key_code(), 0x1E);
    EXPECT_EQ(slot.play_count(), 3);
    auto events = KeyboardFirmware::BlockEvents(slot.block);
    ASSERT_EQ(events.size(), 82u);
    EXPECT_FALSE(events[0].release);
    EXPECT_EQ(events[0].delay_ms, 1000);  // 0x34: count 20 of 50 ms
    EXPECT_TRUE(events[1].release);
    // The slot table also carries the macro's key, here at byte 13.
    EXPECT_EQ(SlotTable()[13], 0x1E);
}

TEST_F(FirmwareTest, MusicLevelBetweenBlockPartsDoesNotBreakTheBlock) {
    std::array<uint8_t, 168> block{};
    block[0] = 1;
    block[1] = 2;
    block[2] = 0x05;
    block[3] = 1;
    block[4] = 0x05;
    block[5] = 0x01;
    // A block for slot 2 (MacroSlots()[1]) is sent part by part. After part 10, a music report
    // must be taken on its own without breaking the block being assembled.
    for (int i = 0; i < 28; ++i) {
        Bytes r{static_cast<uint8_t>(i == 0 ? 0xF1 : 0x00)};
        r.insert(r.end(), block.begin() + 6 * i, block.begin() + 6 * i + 6);
        Set(Feature(r));
        if (i == 10) {
            EXPECT_TRUE(Set(Feature({0x23, 0x45, 0x67, 0x89, 2, 5, 200})).accepted);
        }
    }
    EXPECT_EQ(fw.MacroSlots()[1].block, block);
    // Exactly one music report was counted, and its last two bytes set the colour index (5) and
    // the level (200).
    EXPECT_EQ(fw.MusicState().reports, 1u);
    EXPECT_EQ(fw.MusicState().level, 200);
    EXPECT_EQ(fw.MusicState().colour_index, 5);
}

TEST_F(FirmwareTest, BrokenBlocksAreNotStored) {
    // A continuation without a start is not taken.
    EXPECT_FALSE(Set(Feature({0x00, 1, 2, 3, 4, 5, 6})).accepted);
    // A block cut short by a new start is dropped; only the complete one counts.
    Set(Feature({0xF1, 0x01, 0x04, 0x07, 0x01}));
    // A start for slot 4 plus five continuations is left unfinished. The next start, from
    // SendBlock for slot 5, drops it, so MacroSlots()[3] stays empty.
    for (int i = 0; i < 5; ++i) Set(Feature({0x00}));
    std::array<uint8_t, 168> block{};
    block[0] = 1;
    block[1] = 5;
    block[2] = 0x09;
    SendBlock(block);
    EXPECT_EQ(fw.MacroSlots()[3].key_code(), 0);
    EXPECT_EQ(fw.MacroSlots()[4].key_code(), 0x09);
    // A block for a slot beyond 13 is not stored.
    Set(Feature({0xF1, 0x01, 14, 0x09, 0x01}));
    // With the start for slot 14, parts 1..26 make 27 parts. The 28th, which would complete the
    // block, is refused.
    for (int i = 1; i < 27; ++i) Set(Feature({0x00}));
    EXPECT_FALSE(Set(Feature({0x00})).accepted);
}

TEST_F(FirmwareTest, ReadsFollowTheLastReadCommand) {
    EXPECT_TRUE(Set(Feature({0xFD})).accepted);
    // The reply after FD carries the identity's version 0x0123 as 01 23.
    EXPECT_EQ(Get(0xFD), (Bytes{7, 0x01, 0x23, 0, 0, 0, 0, 0}));
    // The slot table reads come round in fours even with a music report in between.
    Set(Feature({0xFA, 0x01, 1, 0x2C, 0x01, 0x10, 0x01}));
    // The FB 01 command sets what later reads return; the music report sent in between does not
    // replace it.
    Set(Feature({0xFB, 0x01}));
    Set(Feature({0x23, 0x45, 0x67, 0x89, 0, 0, 1}));
    Bytes first = Get(0xFB);
    EXPECT_STREQ(fw.LastAnswer(), "slot table read 1/4");
    Bytes second = Get(0xFB), third = Get(0xFB);
    EXPECT_EQ(third[1 + 0], 0x2C);  // T[14] is the first byte of the third reply
    // Fourth reply, so the next read wraps round to the first quarter again.
    Get(0xFB);
    EXPECT_EQ(Get(0xFB), first);
    // Reads on any other interface fail.
    Bytes req = Feature({0xFB}), reply(8);
    // Only the command interface answers feature reads.
    EXPECT_EQ(fw.Answer(InterfaceRole::Live, req, reply), -1);
    EXPECT_EQ(fw.Answer(InterfaceRole::Keyboard, req, reply), -1);
}

// One lighting report, with the fields KeyboardFirmware must decode from it.
struct LightingCase {
    const char* name;
    bool wireless;
    Bytes report;
    uint8_t mode_byte, colour_index, direction, speed, brightness, option;
    uint32_t colour;
};

TEST_F(FirmwareTest, LightingInCableAndWirelessForms) {
    // Mode byte 3 switches the layout: after the colour index come two colour bytes, the
    // brightness, then the top colour byte. So 56 34 .. 12 reads as 0x123456, with direction and
    // speed left at 0.
    const LightingCase cases[] = {
        {"cable", false, Feature({0xF7, 0x01, 2, 1, 3, 4, 1}), 1, 2, 1, 3, 4, 1, 0},
        {"cable colour mode", false, Feature({0xF7, 0x03, 6, 0x56, 0x34, 4, 0x12}), 3, 6, 0, 0, 4, 0, 0x123456},
        {"cable mode 9 speed", false, Feature({0xF7, 0x08, 0, 2, 5, 3, 0}), 8, 0, 2, 5, 3, 0, 0},
        {"wireless", true, Payload({0xAA, 0x01, 2, 1, 3, 4, 2}), 1, 2, 1, 3, 4, 2, 0},
        {"wireless colour mode", true, Payload({0xAA, 0x03, 6, 0x56, 0x34, 4, 0x12}), 3, 6, 0, 0, 4, 0, 0x123456},
    };
    // One firmware serves every case; each report replaces the current lighting.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d = c.wireless ? Write(c.report) : Set(c.report);
        ASSERT_TRUE(d.accepted);
        ASSERT_TRUE(fw.CurrentLighting());
        const auto& l = *fw.CurrentLighting();
        EXPECT_EQ(l.wireless, c.wireless);
        EXPECT_EQ(l.mode_byte, c.mode_byte);
        EXPECT_EQ(l.colour_index, c.colour_index);
        EXPECT_EQ(l.direction, c.direction);
        EXPECT_EQ(l.speed, c.speed);
        EXPECT_EQ(l.brightness, c.brightness);
        EXPECT_EQ(l.option, c.option);
        EXPECT_EQ(l.colour, c.colour);
    }
}

TEST_F(FirmwareTest, EveryResetFormClearsWhatTheKeyboardKeeps) {
    const std::pair<const char*, Bytes> resets[] = {
        {"cable", Feature({0xF0, 0xAA})},
        {"wireless", Payload({0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA})},
        {"legacy", Output({0xFF, 0xFE, 0xAA, 0xFF})},
    };
    for (const auto& [name, report] : resets) {
        SCOPED_TRACE(name);
        // Each round first fills everything the reset must clear: a key slot, lighting, legacy key
        // map, colour table, macro, legacy mode and custom colour set.
        Set(Feature({0xFA, 0x01, 1, 0x04, 0x01, 0x05, 0x01}));
        Set(Feature({0xF7, 0x01, 2, 1, 3, 4, 1}));
        Write(Chunk(0x8D, 60, 0, Bytes(60, 0x20)));
        Write(Chunk(0x8B, 60, 0, Bytes(60, 0x7F)));
        Write(Chunk(0x8E, 5, 0, {1, 1, 0x04, 0x0A, 0x80}, 0));
        Write(Output({0x88, 0, 5}));
        Set(Feature({0xFF, 0xFF, 1, 4, 2, 0, 1}));
        uint64_t before = fw.Resets();
        // 8-byte reports go as feature sets, the 65-byte ones as output writes.
        ASSERT_TRUE((report.size() == 8 ? Set(report) : Write(report)).accepted);
        EXPECT_EQ(fw.Resets(), before + 1);
        EXPECT_EQ(fw.KeySlots()[0].key_code, 0);
        EXPECT_FALSE(fw.CurrentLighting());
        EXPECT_EQ(fw.KeyMap()[1], 0);
        EXPECT_EQ(fw.ColourTable()[0], 0);
        EXPECT_TRUE(fw.LegacyMacros().empty());
        EXPECT_FALSE(fw.LegacyMode());
        EXPECT_FALSE(fw.CustomColourSet());
        EXPECT_EQ(fw.Identity().version, 0x0123);
    }
    // The same codes without their key are no reset.
    EXPECT_FALSE(Set(Feature({0xF0, 0x00})).accepted);
    // Only the AA key byte turns this sequence into a reset; AB is refused.
    EXPECT_FALSE(Write(Output({0xFF, 0xFE, 0xAB, 0xFF})).accepted);
    // The second wireless reset payload is the all-zero one.
    EXPECT_TRUE(Write(Payload({})).accepted);
}

TEST_F(FirmwareTest, LegacyKeyMapAndColourTableFromChunks) {
    // Key map entries are two bytes each, so position 5 is bytes 10..11. The 360-byte buffer only
    // supplies the chunk data.
    Bytes table(360, 0);
    table[10] = 0x00;
    table[11] = 0x20;  // kind 1 at position 5
    table[2 * 70] = 3;
    table[2 * 70 + 1] = 0x40;
    // Four chunks at offsets 0, 60, 120, 180, with the last one length 40, so 180 + 40 = 220 bytes
    // are written.
    for (int k = 0; k < 4; ++k) {
        uint8_t len = k == 3 ? 40 : 60;
        Bytes data(table.begin() + 60 * k, table.begin() + 60 * k + 60);
        ASSERT_TRUE(Write(Chunk(0x8D, len, static_cast<uint16_t>(60 * k), data)).accepted);
    }
    EXPECT_TRUE(std::equal(table.begin(), table.begin() + 220, fw.KeyMap().begin()));
    EXPECT_EQ(fw.KeyMap()[11], 0x20);

    // Colour table: 110 four-byte entries make 440 bytes, sent as 7 x 60 + 20. Byte 440 is never
    // written and stays 0.
    Bytes colours(600, 0);
    for (int p = 0; p < 110; ++p) {
        colours[4 * p] = static_cast<uint8_t>(p);
        colours[4 * p + 3] = 0xFF;
    }
    for (int i = 0; i < 8; ++i) {
        uint8_t len = i == 7 ? 20 : 60;
        Bytes data(colours.begin() + 60 * i, colours.begin() + 60 * i + 60);
        ASSERT_TRUE(Write(Chunk(0x8B, len, static_cast<uint16_t>(60 * i), data)).accepted);
    }
    EXPECT_TRUE(std::equal(colours.begin(), colours.begin() + 440, fw.ColourTable().begin()));
    EXPECT_EQ(fw.ColourTable()[440], 0);
    // Chunks that would run past their table are refused.
    EXPECT_FALSE(Write(Chunk(0x8D, 60, 330, Bytes(60, 1))).accepted);
    EXPECT_FALSE(Write(Chunk(0x8B, 61, 0, Bytes(60, 1))).accepted);
}

TEST_F(FirmwareTest, LegacyMacroChunksAndEvents) {
    // 19 events: 3*19+3 = 60 bytes, sent as 59 bytes at 0 and an empty chunk at 59.
    Bytes macro(120, 0);
    // Byte 0 is the play count and byte 1 the event count, then three bytes per event. As the
    // shortcut below shows, a third byte of 0x80 gives a press and 0x00 a release.
    macro[0] = 2;
    macro[1] = 19;
    for (int e = 0; e < 19; ++e) {
        uint8_t* p = &macro[2 + 3 * e];
        p[0] = static_cast<uint8_t>(0x04 + e);
        if (e % 2 == 0) {  // press after 300 ms
            p[1] = 0x2C;
            p[2] = 0x81;
        } else {  // release after 100 ms
            p[1] = 0xE4;
            p[2] = 0x00;
        }
    }
    ASSERT_TRUE(Write(Chunk(0x8E, 59, 0, Bytes(macro.begin(), macro.begin() + 59), 4)).accepted);
    ASSERT_TRUE(Write(Chunk(0x8E, 0, 59, Bytes(macro.begin() + 59, macro.begin() + 118), 4)).accepted);
    // The extra chunk byte (4) is the macro index. at() throws if no macro with that index was
    // stored.
    const auto& m = fw.LegacyMacros().at(4);
    EXPECT_EQ(m.chunks, 2);
    EXPECT_EQ(m.extent, 59u);
    auto events = KeyboardFirmware::LegacyEvents(m);
    ASSERT_EQ(events.size(), 19u);
    EXPECT_EQ(events[0].key_code, 0x04);
    EXPECT_FALSE(events[0].release);
    EXPECT_EQ(events[0].delay_ms, 300);
    EXPECT_TRUE(events[1].release);
    EXPECT_EQ(events[1].delay_ms, 100);
    EXPECT_EQ(events[18].key_code, 0x04 + 18);  // its bytes came in the empty chunk's data

    // A shortcut's single chunk: play count 1, 4 events.
    Bytes sc{1, 4, 0xE0, 0x64, 0x80, 0x04, 0x64, 0x80, 0x04, 0x64, 0x00, 0xE0, 0x64, 0x00};
    ASSERT_TRUE(Write(Chunk(0x8E, 12, 0, sc, 5)).accepted);
    auto sevents = KeyboardFirmware::LegacyEvents(fw.LegacyMacros().at(5));
    ASSERT_EQ(sevents.size(), 4u);
    EXPECT_EQ(sevents[3].key_code, 0xE0);
    EXPECT_TRUE(sevents[3].release);
    // A new upload of an index starts that macro afresh.
    ASSERT_TRUE(Write(Chunk(0x8E, 5, 0, {1, 1, 0x29, 0x0A, 0x80}, 4)).accepted);
    EXPECT_EQ(KeyboardFirmware::LegacyEvents(fw.LegacyMacros().at(4)).size(), 1u);
}

TEST_F(FirmwareTest, LegacyLightingAndCustomSet) {
    // An 0x88 output report sets the legacy mode to its third byte.
    EXPECT_TRUE(Write(Output({0x88, 0, 7})).accepted);
    EXPECT_EQ(fw.LegacyMode(), 7);
    // direction 2, colorful, speed 5; colour 11 22 33; brightness 4
    EXPECT_TRUE(Write(Output({0x89, 0, 0x65, 0x11, 0x22, 0x33, 4})).accepted);
    ASSERT_TRUE(fw.LegacyLighting());
    EXPECT_EQ(fw.LegacyLighting()->direction, 2);
    EXPECT_TRUE(fw.LegacyLighting()->colorful);
    EXPECT_EQ(fw.LegacyLighting()->speed, 5);
    // The colour bytes 11 22 33 are read with the first as the lowest byte.
    EXPECT_EQ(fw.LegacyLighting()->colour, 0x332211u);
    EXPECT_EQ(fw.LegacyLighting()->brightness, 4);
    // An FF FF feature report records a custom colour set; its third byte is the mode byte and its
    // last the option.
    EXPECT_TRUE(Set(Feature({0xFF, 0xFF, 2, 4, 3, 0, 1})).accepted);
    ASSERT_TRUE(fw.CustomColourSet());
    EXPECT_EQ(fw.CustomColourSet()->mode_byte, 2);
    EXPECT_EQ(fw.CustomColourSet()->option, 1);
}

TEST_F(FirmwareTest, LiveFramesOnlyOnTheLiveInterface) {
    // F0 F4 01 written on the command interface starts live mode.
    EXPECT_TRUE(Write(Output({0xF0, 0xF4, 0x01})).accepted);
    EXPECT_TRUE(fw.LiveStarted());
    Bytes frame(360, 0);
    for (size_t i = 0; i < 330; ++i) frame[i] = static_cast<uint8_t>(i * 7);
    // A frame is 330 bytes sent in six chunks (5 x 60 + 30). LiveFrames rises only when the last
    // chunk completes the frame.
    for (int k = 0; k < 6; ++k) {
        uint8_t len = k == 5 ? 30 : 60;
        Bytes data(frame.begin() + 60 * k, frame.begin() + 60 * k + 60);
        Decoded d = Write(Chunk(0xF1, len, static_cast<uint16_t>(60 * k), data), InterfaceRole::Live);
        EXPECT_TRUE(d.accepted);
        EXPECT_EQ(fw.LiveFrames(), k == 5 ? 1u : 0u);
    }
    EXPECT_TRUE(std::equal(frame.begin(), frame.begin() + 330, fw.LastLiveFrame().begin()));
    // A live chunk on a command interface, a command on the live one, a feature there: refused.
    EXPECT_FALSE(Write(Chunk(0xF1, 60, 0, Bytes(60, 1))).accepted);
    EXPECT_FALSE(Write(Output({0x88, 0, 7}), InterfaceRole::Live).accepted);
    EXPECT_FALSE(fw.Receive(InterfaceRole::Live, ReportKind::SetFeature, Feature({0xF7})).accepted);
    // The plain keyboard interface refuses vendor output too.
    EXPECT_FALSE(Write(Output({0x01}), InterfaceRole::Keyboard).accepted);
    EXPECT_EQ(fw.LiveFrames(), 1u);
}

TEST(FirmwareDelay, DelayBytesReadBack) {
    // 0x01 and 0x81 both read as 10 ms: the high bit, which marks press or release in macro
    // events, does not change the delay.
    const std::pair<uint8_t, int> cases[] = {
        {0x01, 10}, {0x81, 10}, {0x1F, 310}, {0x34, 1000}, {0xE5, 5000}, {0x7F, 31000}, {0x5F, 3100},
    };
    for (auto [byte, ms] : cases) EXPECT_EQ(KeyboardFirmware::DelayOfByte(byte), ms) << int(byte);
}

TEST(FirmwareJson, StateNamesWhatWasReceived) {
    KeyboardFirmware fw({100, 0, 1, 2, 0x0200});
    fw.Receive(InterfaceRole::Command, ReportKind::SetFeature, Feature({0xF7, 0x03, 6, 0x56, 0x34, 4, 0x12}));
    JsonWriter j;
    fw.WriteJson(j);
    const std::string& s = j.str();
    EXPECT_NE(s.find("\"device_type\":100"), std::string::npos);
    // Mode byte 3 is reported as mode 4, and the colour as the decimal of 0x123456.
    EXPECT_NE(s.find("\"form\":\"feature\",\"mode\":4,\"colour_index\":6"), std::string::npos);
    EXPECT_NE(s.find("\"colour\":1193046"), std::string::npos);  // 0x123456
    EXPECT_NE(s.find("\"firmware_version\":512"), std::string::npos);
}

TEST(SimKeyboardFaults, InjectedFaultsFailTheNextReportsAndAreLogged) {
    // Handle takes an interface number, a kind ('S' set feature, 'W' write, 'G' get) and the
    // report. The keyboard starts unplugged, so the first call fails.
    SimKeyboard kb("kb0", {201, 0, 1, 2, 0x0100});
    Bytes key = Feature({0xFA, 0x01, 1, 0x04, 0x01, 0x05, 0x01});
    EXPECT_EQ(kb.Handle(1, 'S', key).result, -1) << "unplugged";
    kb.SetPlugged(true);
    // Each counter fails that many of the next reports of its kind, whatever the interface: two
    // features, one write, one read.
    kb.FailFeatures(2);
    kb.FailWrites(1);
    kb.FailReads(1);
    EXPECT_EQ(kb.Handle(1, 'S', key).result, -1);
    EXPECT_EQ(kb.Handle(2, 'S', key).result, -1);
    // Once the failures are used up, results are the report sizes: 8 for features, 65 for writes.
    EXPECT_EQ(kb.Handle(1, 'S', key).result, 8);
    EXPECT_EQ(kb.Handle(1, 'W', Output({0x88, 0, 1})).result, -1);
    EXPECT_EQ(kb.Handle(1, 'W', Output({0x88, 0, 1})).result, 65);
    Bytes read = Feature({0xFB});
    EXPECT_EQ(kb.Handle(1, 'G', read).result, -1);
    // Delays only the next reply by 40 ms; the read after it has no delay.
    kb.DelayReplies(40, 1);
    HidReply r = kb.Handle(1, 'G', read);
    EXPECT_EQ(r.result, 8);
    EXPECT_EQ(r.delay_ms, 40);
    EXPECT_EQ(kb.Handle(1, 'G', read).delay_ms, 0);
    EXPECT_EQ(kb.Handle(9, 'W', Output({0x88})).result, -1) << "no interface 9";
    // Vendor reports of another size stall; the plain keyboard's LED report is any size.
    EXPECT_EQ(kb.Handle(1, 'S', Bytes{7, 0xFA, 1, 1, 4, 1, 5, 1, 0}).result, -1);
    EXPECT_EQ(kb.Handle(3, 'W', Bytes(64, 0)).result, -1);
    // Interface 0 takes a 2-byte write, logged as ignored.
    EXPECT_EQ(kb.Handle(0, 'W', Bytes{0, 1}).result, 2);

    // Eleven entries: the call while unplugged and the one to interface 9 are not logged.
    auto log = kb.LogSince(0);
    ASSERT_EQ(log.size(), 11u);
    const char* status[] = {"failed", "failed", "ok",     "failed", "ok",     "failed",
                            "ok",     "ok",     "failed", "failed", "ignored"};
    for (size_t i = 0; i < log.size(); ++i) EXPECT_STREQ(log[i].status, status[i]) << i;
    // The key slot from the third, successful set is stored despite the failures before it.
    EXPECT_EQ(kb.WithFirmware([](const KeyboardFirmware& f) { return f.KeySlots()[0].key_code; }), 0x04);
    // LogSince returns entries after the given sequence number: entries 6..10.
    EXPECT_EQ(kb.LogSince(log[5].seq).size(), 5u);
    // No FB 01 was sent before this read.
    EXPECT_STREQ(log[6].what, "feature read without a command");
    EXPECT_TRUE(SimKeyboard::FormatLogEntry(log[2]).ends_with(" 1 set-feature ok 07 FA 01 01 04 01 05 01 # key slot"))
        << SimKeyboard::FormatLogEntry(log[2]);
}

}  // namespace
}  // namespace kv

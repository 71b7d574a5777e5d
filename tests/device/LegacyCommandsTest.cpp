// The legacy command set run against the simulator: the bytes it received, compared with the
// protocol's tables.
#include <gtest/gtest.h>

#include "device/LegacyCommands.h"
#include "tests/device/DeviceTestSupport.h"

namespace kv {
namespace {

using test::Bytes;
using test::LoggedReport;

class LegacyFamily : public ::testing::Test {
protected:
    // A type-100 keyboard on a cable with a six-key layout. Positions 109 and 110 sit on either
    // side of the 220-byte key map limit.
    void SetUp() override {
        ASSERT_TRUE(sim_.Start(100, 0));
        keyboard_ = test::OpenKeyboard(sim_, 100);
        host_.device_type = 100;
        // A small layout: key code -> position in the key map and the colour tables.
        host_.model.key_slots = {{0x04, 5}, {0x05, 0}, {0x06, 1}, {0x07, 2}, {0x08, 109}, {0x09, 110}};
        host_.model.light_slots = host_.model.key_slots;
        commands_ = std::make_unique<LegacyCommands>(*keyboard_, db_.store(), host_.bridge);
    }

    // Filters every logged report, whatever its op, by command byte 1. Reports that failed to send
    // never appear here.
    std::vector<LoggedReport> Sent(uint8_t command) {
        std::vector<LoggedReport> out;
        for (auto& r : sim_.Received())
            if (r.bytes.size() > 1 && r.bytes[1] == command) out.push_back(std::move(r));
        return out;
    }

    static std::pair<int, int> LengthOffset(const LoggedReport& r) {
        // Byte 2 is the chunk length and bytes 3 and 4 the offset, low byte first; 0x3C, 0x00
        // gives 60.
        return {r.bytes[2], r.bytes[3] | r.bytes[4] << 8};
    }

    void AddLight(int mode, int config_func = 0) {
        LightData l;
        l.profile = 1;
        l.mode = mode;
        l.brightness = 4;
        // In CustomColourSet the speed shows up unchanged as 0x13, and the mode 3 shows up as 2.
        l.speed = 0x13;
        l.direction = 2;
        l.colorful = 1;
        l.color_value = 0x123456;
        l.config_func = config_func;
        db_.store().AddLightData(l);
    }

    test::Kbsim sim_;
    test::TempStore db_;
    test::TestHost host_;
    std::unique_ptr<HidKeyboard> keyboard_;
    std::unique_ptr<LegacyCommands> commands_;
};

// n identical events, so the chunk sizes depend on the count alone.
std::vector<test::TempStore::Event> Presses(int n) { return std::vector<test::TempStore::Event>(n, {2, 65, 0}); }

TEST_F(LegacyFamily, KeyMapWithMacrosShortcutsAndPositions) {
    db_.Assign(1, 0x04, 1, 1);                             // disabled, position 5
    db_.Assign(1, 0x05, 2, 0x1E);                          // remap, position 0
    db_.Assign(1, 0x06, 3, db_.AddMacro(2, Presses(19)));  // macro index 0, position 1
    db_.Assign(1, 0x07, 3, db_.AddMacro(1, Presses(3)));   // macro index 1, position 2
    db_.Assign(1, 0x08, 7, 15);                            // shortcut index 2, position 109
    db_.Assign(1, 0x09, 2, 0x2C);                          // position 110: in the table, not sent
    commands_->UploadKeyMap(host_.Job());

    auto macros = Sent(0x8E);
    ASSERT_EQ(macros.size(), 4u);
    // 19 events: total 60, so 59 bytes at 0 and then an empty chunk at 59.
    EXPECT_EQ(LengthOffset(macros[0]), std::make_pair(59, 0));
    EXPECT_EQ(LengthOffset(macros[1]), std::make_pair(0, 59));
    EXPECT_EQ(std::vector<uint8_t>(macros[0].bytes.begin() + 5, macros[0].bytes.begin() + 11),
              Bytes({0, 2, 19, 0x04, 0x00, 0x80}));
    EXPECT_EQ(macros[1].bytes[5], 0);
    // 3 events: one chunk of 12.
    EXPECT_EQ(LengthOffset(macros[2]), std::make_pair(12, 0));
    EXPECT_EQ(macros[2].bytes[5], 1);
    EXPECT_EQ(std::vector<uint8_t>(macros[3].bytes.begin() + 2, macros[3].bytes.begin() + 9),
              Bytes({12, 0, 0, 2, 1, 4, 0xE2}));
    // Macro chunks are sent at least 99 ms apart.
    for (size_t i = 1; i < 3; ++i) EXPECT_GE(macros[i].t_us - macros[i - 1].t_us, 99000);

    auto map = Sent(0x8D);
    ASSERT_EQ(map.size(), 4u);
    std::vector<uint8_t> table;
    for (int k = 0; k < 4; ++k) {
        // Four chunks of 60, 60, 60 and 40 bytes at offsets 0, 60, 120 and 180 give 220 bytes, two
        // per position.
        EXPECT_EQ(LengthOffset(map[k]), std::make_pair(k == 3 ? 40 : 60, 60 * k));
        table.insert(table.end(), map[k].bytes.begin() + 5, map[k].bytes.end());
    }
    EXPECT_EQ(std::vector<uint8_t>(table.begin(), table.begin() + 12),
              Bytes({0x1E, 0x20, 0, 0x40, 1, 0x40, 0, 0, 0, 0, 0x00, 0x20}));
    // Position 109 × 2 = 218: the shortcut gets index 2, so shortcuts and macros share one
    // numbering.
    EXPECT_EQ(table[218], 2);
    EXPECT_EQ(table[219], 0x40);
    // Position 110 lies past the 220 bytes the lengths announce.
    EXPECT_EQ(std::count(table.begin(), table.begin() + 220, 0x2C), 0);
    EXPECT_EQ(commands_->MacroIndices(), (std::map<int, int>{{0x06, 0}, {0x07, 1}, {0x08, 2}}));
}

TEST_F(LegacyFamily, FailedMacroChunkEndsTheMacrosButNotTheKeyMap) {
    db_.Assign(1, 0x06, 3, db_.AddMacro(1, Presses(3)));
    db_.Assign(1, 0x07, 3, db_.AddMacro(1, Presses(3)));
    db_.Assign(1, 0x08, 7, 1);
    db_.Assign(1, 0x04, 1, 1);
    // With both attempts at the first chunk failed, no further macro goes out, but the key map
    // still does.
    sim_.Command("fail-writes 2");  // the first chunk and its retry
    commands_->UploadKeyMap(host_.Job());

    auto log = sim_.Log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0].status, "failed");
    EXPECT_EQ(log[1].status, "failed");
    EXPECT_TRUE(Sent(0x8E).empty());
    auto map = Sent(0x8D);
    ASSERT_EQ(map.size(), 4u);
    EXPECT_EQ(std::vector<uint8_t>(map[0].bytes.begin() + 5, map[0].bytes.begin() + 17),
              Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x20}));
    // Table byte 180 + 38 = 218 is position 109, left at zero because the shortcut got no index.
    EXPECT_EQ(map[3].bytes[5 + 38], 0);
    EXPECT_TRUE(commands_->MacroIndices().empty());
}

TEST_F(LegacyFamily, LightingModeAfterAModeApplyElseParameters) {
    AddLight(3);
    host_.light_mode = 3;
    commands_->ApplyLightingLegacy(host_.Job());
    // After this request the next apply sends the 0x88 mode report with the mode at byte 3. The
    // apply after that goes back to the 0x89 parameters.
    commands_->RequestModeReport();
    commands_->ApplyLightingLegacy(host_.Job());
    commands_->ApplyLightingLegacy(host_.Job());
    auto sent = sim_.Received();
    ASSERT_EQ(sent.size(), 3u);
    std::vector<uint8_t> params(65, 0), mode(65, 0);
    const std::vector<uint8_t> p{0, 0x89, 0, 0x63, 0x56, 0x34, 0x12, 4};  // direction 2, colourful, speed 3
    std::copy(p.begin(), p.end(), params.begin());
    mode[1] = 0x88;
    mode[3] = 3;
    EXPECT_EQ(sent[0].bytes, params);
    EXPECT_EQ(sent[1].bytes, mode);
    EXPECT_EQ(sent[2].bytes, params);

    host_.light_mode = 5;  // nothing stored
    sim_.ClearLog();
    commands_->ApplyLightingLegacy(host_.Job());
    EXPECT_TRUE(sim_.Log().empty());
}

TEST_F(LegacyFamily, CustomColourSetSelection) {
    AddLight(3, 0x100);
    host_.light_mode = 3;
    host_.custom_set = 1;
    // Only the entry whose third field is 129 reaches host_.coloured. The 128 entry for key 0x05
    // does not.
    db_.store().SaveKeyLights({{0, 1, 129, 0x04, 0x0000FF}, {0, 1, 128, 0x05, 0x00FF00}});
    commands_->SelectCustomColourSet(host_.Job());
    auto sent = sim_.Received();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].op, "set-feature");
    // Carries mode 3 as 2, brightness 4, speed 0x13 and custom_set 1 at the end. It is the only
    // report sent.
    EXPECT_EQ(sent[0].bytes, Bytes({7, 0xFF, 0xFF, 2, 4, 0x13, 0, 1}));
    EXPECT_EQ(host_.light_mode_colour_calls, 1);
    EXPECT_EQ(host_.coloured, (std::map<int, uint32_t>{{0x04, 0x0000FF}}));

    // Another device type sends nothing at all.
    host_.device_type = 200;
    sim_.ClearLog();
    commands_->SelectCustomColourSet(host_.Job());
    EXPECT_TRUE(sim_.Log().empty());
}

TEST_F(LegacyFamily, KeyColourChunksAndAFailedChunk) {
    db_.store().SaveKeyLights({{0, 1, 128, 0x04, 0x332211}, {0, 2, 128, 0x08, 0x665544}, {0, 1, 129, 0x05, 0x0000FF}});
    commands_->UploadKeyColours(host_.Job());
    auto sent = Sent(0x8B);
    ASSERT_EQ(sent.size(), 8u);
    std::vector<uint8_t> table;
    for (int i = 0; i < 8; ++i) {
        // Seven chunks of 60 and one of 20 give 440 bytes, four per position.
        EXPECT_EQ(LengthOffset(sent[i]), std::make_pair(i == 7 ? 20 : 60, 60 * i));
        table.insert(table.end(), sent[i].bytes.begin() + 5, sent[i].bytes.end());
    }
    // Position 5 × 4 = 20: 0x332211 is written low byte first and followed by 0xFF.
    EXPECT_EQ(std::vector<uint8_t>(table.begin() + 20, table.begin() + 24), Bytes({0x11, 0x22, 0x33, 0xFF}));
    EXPECT_EQ(std::vector<uint8_t>(table.begin() + 436, table.begin() + 440), Bytes({0x44, 0x55, 0x66, 0xFF}));
    // The entry with 129 in its third field adds no 0xFF, so only two positions are lit.
    EXPECT_EQ(std::count(table.begin(), table.end(), 0xFF), 2);

    // The first chunk fails with its retry: nothing more is sent.
    sim_.ClearLog();
    sim_.Command("fail-writes 2");
    commands_->UploadKeyColours(host_.Job());
    EXPECT_EQ(sim_.Log().size(), 2u);
    EXPECT_TRUE(Sent(0x8B).empty());
}

TEST_F(LegacyFamily, LiveFramesStartOnceAndOnlyCarryLight) {
    host_.picture = {{0x04, 0x000001}, {0x05, 0x000000}};
    // Colours 0 and 1 count as no light, so no frame goes out and the call returns false.
    EXPECT_FALSE(commands_->StreamKeyColours(host_.Job(), host_.picture));  // all colours 0 or 1: no frame
    EXPECT_TRUE(sim_.Log().empty());

    host_.picture = {{0x04, 0x030201}, {0x08, 0x060504}, {0x09, 0x0000FF}};
    host_.connection_mode = 1;
    EXPECT_FALSE(commands_->StreamKeyColours(host_.Job(), host_.picture));  // not on a cable
    EXPECT_TRUE(sim_.Log().empty());

    host_.connection_mode = 0;
    EXPECT_TRUE(commands_->StreamKeyColours(host_.Job(), host_.picture));
    EXPECT_TRUE(commands_->StreamKeyColours(host_.Job(), host_.picture));
    auto sent = sim_.Received();
    ASSERT_EQ(sent.size(), 1u + 6 + 6);
    // Only the first frame opens with this start report, sent on the command interface.
    EXPECT_EQ(std::vector<uint8_t>(sent[0].bytes.begin(), sent[0].bytes.begin() + 5), Bytes({0, 0xF0, 0xF4, 1, 0}));
    EXPECT_EQ(sent[0].interface_number, keyboard_->CommandInterface()->Info().interface_number);
    std::vector<uint8_t> frame;
    for (int k = 0; k < 6; ++k) {
        const auto& r = sent[1 + k];
        EXPECT_EQ(r.interface_number, 3);
        EXPECT_EQ(r.bytes[1], 0xF1);
        // Five chunks of 60 and one of 30 make 330 bytes, three per position. frame collects all
        // 60 payload bytes of each chunk, 360 in all.
        EXPECT_EQ(LengthOffset(r), std::make_pair(k == 5 ? 30 : 60, 60 * k));
        frame.insert(frame.end(), r.bytes.begin() + 5, r.bytes.end());
        EXPECT_EQ(sent[7 + k].bytes, r.bytes);  // the second frame: the same, without a start
    }
    // Position 5 × 3 = 15: 0x030201 becomes 1, 2, 3, low byte first.
    EXPECT_EQ(std::vector<uint8_t>(frame.begin() + 15, frame.begin() + 18), Bytes({1, 2, 3}));
    EXPECT_EQ(std::vector<uint8_t>(frame.begin() + 327, frame.begin() + 330), Bytes({4, 5, 6}));
    EXPECT_EQ(std::count(frame.begin(), frame.end(), 0xFF), 1);  // position 110 -> bytes 330..332

    // A chunk that failed twice ends the frame.
    sim_.ClearLog();
    sim_.Command("fail-writes 2");
    EXPECT_FALSE(commands_->StreamKeyColours(host_.Job(), host_.picture));
    EXPECT_EQ(sim_.Log().size(), 2u);
}

// One 65-byte write with FF FE AA FF at bytes 1..4, followed by a page reload.
TEST_F(LegacyFamily, ResetThenPagesReload) {
    commands_->ResetKeyboardLegacy(host_.Job());
    auto sent = sim_.Received();
    ASSERT_EQ(sent.size(), 1u);
    std::vector<uint8_t> expected(65, 0);
    expected[1] = 0xFF;
    expected[2] = 0xFE;
    expected[3] = 0xAA;
    expected[4] = 0xFF;
    EXPECT_EQ(sent[0].bytes, expected);
    EXPECT_EQ(host_.reloads, 1);
}

TEST_F(LegacyFamily, NothingGoesOutWithoutAConnection) {
    db_.Assign(1, 0x06, 3, db_.AddMacro(1, Presses(3)));
    db_.store().SaveKeyLights({{0, 1, 128, 0x04, 0x332211}});
    AddLight(1);
    host_.picture = {{0x04, 0x030201}};
    keyboard_->SetConnected(false);
    commands_->UploadKeyMap(host_.Job());
    commands_->UploadKeyColours(host_.Job());
    commands_->ApplyLightingLegacy(host_.Job());
    EXPECT_FALSE(commands_->StreamKeyColours(host_.Job(), host_.picture));
    commands_->ResetKeyboardLegacy(host_.Job());
    EXPECT_TRUE(sim_.Log().empty());
    // Nothing reaches the keyboard, but the legacy reset still asks the host to reload once.
    EXPECT_EQ(host_.reloads, 1);
}

}  // namespace
}  // namespace kv

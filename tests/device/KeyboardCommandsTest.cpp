// The current family's command set run against the simulator: the bytes it received,
// compared with the protocol's tables.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "device/KeyboardCommands.h"
#include "model/KeyCodes.h"
#include "tests/device/DeviceTestSupport.h"

namespace kv {
namespace {

using test::Bytes;
using test::LoggedReport;

// A keyboard of type 201 in the simulator, a database and the window's inputs.
class CurrentFamily : public ::testing::Test {
protected:
    // Starts the simulator as a type-201 keyboard in the given connection mode and gives the host
    // the same mode. It then opens the keyboard before building KeyboardCommands, which holds a
    // reference to it. Every test calls this first, because commands_ stays null until it runs.
    void Start(int mode = 0) {
        ASSERT_TRUE(sim_.Start(201, mode));
        keyboard_ = test::OpenKeyboard(sim_, 201);
        host_.connection_mode = mode;
        commands_ = std::make_unique<KeyboardCommands>(*keyboard_, db_.store(), host_.bridge);
    }

    // Keeps only the reports sent as set-feature, so plain output writes are left out. The
    // wireless test reads sim_.Received() directly for that reason.
    std::vector<LoggedReport> Features() {
        std::vector<LoggedReport> out;
        for (auto& r : sim_.Received())
            if (r.op == "set-feature") out.push_back(std::move(r));
        return out;
    }

    // Macro blocks re-assembled from the feature reports that start with F1 and continue with 00.
    std::vector<std::vector<uint8_t>> Blocks() {
        // Each report adds its bytes from index 2 on, so the 28 eight-byte reports of one block
        // give 28 × 6 = 168 bytes, the size of EmptyBlock.
        std::vector<std::vector<uint8_t>> blocks;
        for (const auto& r : Features()) {
            // Reports with any other second byte, such as the 0x23 music levels, are skipped and
            // do not break a block. So is a 00 report that arrives before any F1.
            if (r.bytes[1] == 0xF1)
                blocks.emplace_back();
            else if (r.bytes[1] != 0x00 || blocks.empty())
                continue;
            blocks.back().insert(blocks.back().end(), r.bytes.begin() + 2, r.bytes.end());
        }
        return blocks;
    }

    // A cleared macro slot as it comes out of Blocks(): 168 zero bytes with 1 and the slot number
    // in front. The macro tests copy their expected heads over it.
    static std::vector<uint8_t> EmptyBlock(int slot) {
        std::vector<uint8_t> b(168, 0);
        b[0] = 1;
        b[1] = static_cast<uint8_t>(slot);
        return b;
    }

    // The array starts with the request bytes 7, 0xFB, 1 and serves as both request and answer.
    // Afterwards index n holds the key code of macro slot n, and indexes 14 and 15 hold the key
    // codes of key slots 1 and 2.
    std::array<uint8_t, 28> SlotTable() {
        auto t = std::array<uint8_t, 28>{7, 0xFB, 1};
        keyboard_->ReadSlotTable(t, t);
        return t;
    }

    test::Kbsim sim_;
    test::TempStore db_;
    test::TestHost host_;
    // Members are destroyed in reverse order, so commands_ goes before the keyboard it refers to.
    std::unique_ptr<HidKeyboard> keyboard_;
    std::unique_ptr<KeyboardCommands> commands_;
};

TEST_F(CurrentFamily, KeySlotFromTheStoredAssignment) {
    Start();
    struct Case {
        const char* name;
        int kind;
        int value;                      // -1: no record
        std::vector<uint8_t> expected;  // empty: nothing sent
    };
    // The key code sits at byte 4, the slot at byte 3 and the value's low byte at byte 6, so 0x1F5
    // is sent as 0xF5. Value 0 and a missing record both send zeros there, which clears the slot.
    // Kinds 3 and 7 send no key-slot report.
    const Case cases[] = {
        {"remap", 2, 0x1E, Bytes({7, 0xFA, 1, 3, 0x04, 1, 0x1E, 1})},
        {"extended function, low byte", 12, 0x1F5, Bytes({7, 0xFA, 1, 3, 0x04, 1, 0xF5, 1})},
        {"value 0 clears", 2, 0, Bytes({7, 0xFA, 1, 3, 0, 1, 0, 1})},
        {"no record clears", 0, -1, Bytes({7, 0xFA, 1, 3, 0, 1, 0, 1})},
        {"macro goes elsewhere", 3, 5, {}},
        {"shortcut goes elsewhere", 7, 2, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty profile so that an earlier case's record cannot decide
        // this one.
        db_.store().ClearProfileAssignments(1);
        if (c.value >= 0) db_.Assign(1, 0x04, c.kind, c.value);
        sim_.ClearLog();
        commands_->SendKeySlot(host_.Job(), 0x04, 3);
        auto sent = Features();
        if (c.expected.empty()) {
            EXPECT_TRUE(sent.empty());
        } else {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].bytes, c.expected);
        }
    }
}

TEST_F(CurrentFamily, RecordedMacroBlockIsPacedAndEncoded) {
    Start();
    // The event with first field 1 adds no pair to the block. The four key events become four
    // code/byte pairs after the head, and the head's byte 3 is this 3.
    const int id = db_.AddMacro(3, {{2, 65, 0}, {3, 65, 2000}, {1, 0, 0}, {2, 66, 5000}, {3, 66, 40000}});
    const auto start = std::chrono::steady_clock::now();
    commands_->SendMacroSlot(0x3A, 4, 3, id);
    const auto took = std::chrono::steady_clock::now() - start;
    // 28 reports, each after a 16 ms pause.
    EXPECT_GE(took, std::chrono::milliseconds(28 * 16 * 9 / 10));

    auto sent = Features();
    ASSERT_EQ(sent.size(), 28u);
    EXPECT_EQ(sent[0].bytes[1], 0xF1);
    for (size_t i = 1; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].bytes[1], 0x00);
        EXPECT_GE(sent[i].t_us - sent[i - 1].t_us, 15000);
    }
    std::vector<uint8_t> expected = EmptyBlock(4);
    const std::vector<uint8_t> head{1, 4, 0x3A, 3, 0x04, 0x01, 0x04, 0xB4, 0x05, 0x65, 0x05, 0xFF};
    std::copy(head.begin(), head.end(), expected.begin());
    ASSERT_EQ(Blocks().size(), 1u);
    EXPECT_EQ(Blocks()[0], expected);
    // The slot table now links macro slot 4 to key 0x3A.
    EXPECT_EQ(SlotTable()[4], 0x3A);
}

TEST_F(CurrentFamily, MacroBlockForms) {
    Start();
    std::vector<test::TempStore::Event> hundred;
    // Alternates the first field between 2 and 3 and cycles the virtual key through 48..57.
    for (int i = 0; i < 100; ++i) hundred.push_back({2 + i % 2, 48 + i % 10, 0});
    const int long_macro = db_.AddMacro(1, hundred);

    commands_->SendMacroSlot(0x10, 1, 3, long_macro);  // only the first 82 events
    commands_->SendMacroSlot(0x11, 2, 3, 999);         // no such macro
    commands_->SendMacroSlot(0x12, 3, 7, 13);          // Alt + Space + X
    commands_->SendMacroSlot(0x13, 5, 0, 0);           // clears

    auto blocks = Blocks();
    ASSERT_EQ(blocks.size(), 4u);
    // Every form, even a missing macro, still costs a full block of 28 reports.
    EXPECT_EQ(Features().size(), 4u * 28);
    // After the 4 head bytes, 164 bytes remain, room for 82 two-byte pairs, so events 82..99 are
    // dropped.
    for (int e = 0; e < 82; ++e) {
        EXPECT_EQ(blocks[0][4 + 2 * e], VkToKeyCode(48 + e % 10)) << e;
        EXPECT_EQ(blocks[0][5 + 2 * e], e % 2 ? 0x81 : 0x01) << e;
    }
    EXPECT_EQ(blocks[1], EmptyBlock(2));
    std::vector<uint8_t> shortcut = EmptyBlock(3);
    // Presses 0xE2, 0x2C and 0x1B in that order, then releases them in reverse order with 0x81 in
    // place of 1.
    const std::vector<uint8_t> head{1, 3, 0x12, 1, 0xE2, 1, 0x2C, 1, 0x1B, 1, 0x1B, 0x81, 0x2C, 0x81, 0xE2, 0x81};
    std::copy(head.begin(), head.end(), shortcut.begin());
    EXPECT_EQ(blocks[2], shortcut);
    EXPECT_EQ(blocks[3], EmptyBlock(5));
}

TEST_F(CurrentFamily, UploadGivesSlotsInStoreOrderThenClearsThemWhenEmptied) {
    Start();
    const int macro = db_.AddMacro(2, {{2, 65, 10}, {3, 65, 10}});
    db_.Assign(1, 0x04, 2, 0x1E);   // key slot 1
    db_.Assign(1, 0x05, 3, macro);  // macro slot 1
    db_.Assign(1, 0x06, 7, 1);      // macro slot 2
    db_.Assign(1, 0x07, 1, 1);      // key slot 2
    db_.Assign(2, 0x08, 2, 0x1F);   // another profile: not sent
    commands_->UploadKeyAssignments(host_.Job());

    auto sent = Features();
    // Counts the table request, key slot 1, two macro blocks and key slot 2, so the second key
    // slot lands at index 1 + 1 + 56 = 58.
    ASSERT_EQ(sent.size(), 1u + 1 + 28 + 28 + 1);
    EXPECT_EQ(sent[0].bytes, Bytes({7, 0xFB, 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(sent[1].bytes, Bytes({7, 0xFA, 1, 1, 0x04, 1, 0x1E, 1}));
    EXPECT_EQ(sent[58].bytes, Bytes({7, 0xFA, 1, 2, 0x07, 1, 1, 1}));
    auto table = SlotTable();
    EXPECT_EQ(table[1], 0x05);
    EXPECT_EQ(table[2], 0x06);
    // Key slots are listed from index 13 on, so slots 1 and 2 sit at 14 and 15.
    EXPECT_EQ(table[14], 0x04);
    EXPECT_EQ(table[15], 0x07);

    // A profile without assignments clears what is occupied and sends nothing else.
    db_.store().ClearProfileAssignments(1);
    sim_.ClearLog();
    commands_->UploadKeyAssignments(host_.Job());
    sent = Features();
    // Counts the request, two empty blocks and two key-slot clears. The blocks come first, so the
    // clears sit at 57 and 58.
    ASSERT_EQ(sent.size(), 1u + 28 + 28 + 2);
    auto blocks = Blocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0], EmptyBlock(1));
    EXPECT_EQ(blocks[1], EmptyBlock(2));
    EXPECT_EQ(sent[57].bytes, Bytes({7, 0xFA, 1, 1, 0, 1, 0, 1}));
    EXPECT_EQ(sent[58].bytes, Bytes({7, 0xFA, 1, 2, 0, 1, 0, 1}));
    EXPECT_EQ(SlotTable(), (std::array<uint8_t, 28>{}));
}

TEST_F(CurrentFamily, FailedFirstTableReadClearsSlotsOneAndTwo) {
    Start();
    // With the read failing, the buffer keeps its request bytes 0xFB and 0x01 at indexes 1 and 2.
    // Those read as occupied macro slots 1 and 2, which the upload then clears.
    sim_.Command("fail-read 1");
    commands_->UploadKeyAssignments(host_.Job());
    EXPECT_EQ(commands_->LastSlotTable()[1], 0xFB);
    EXPECT_EQ(commands_->LastSlotTable()[2], 0x01);
    auto blocks = Blocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0], EmptyBlock(1));
    EXPECT_EQ(blocks[1], EmptyBlock(2));
}

TEST_F(CurrentFamily, UploadLeavesMacroSlot13AsItIs) {
    Start();
    // Macro slot 13 stays occupied, yet the upload sends no block for it.
    commands_->SendMacroSlot(0x2A, 13, 7, 1);
    sim_.ClearLog();
    commands_->UploadKeyAssignments(host_.Job());
    EXPECT_TRUE(Blocks().empty());
    EXPECT_EQ(Features().size(), 1u);  // the table request only
    EXPECT_EQ(SlotTable()[13], 0x2A);
}

TEST_F(CurrentFamily, UploadWithoutKeyboardSendsNothing) {
    Start();
    db_.Assign(1, 0x04, 2, 0x1E);
    db_.Assign(1, 0x05, 7, 3);
    // Without a connection not even the table request goes out, so the whole log is empty.
    keyboard_->SetConnected(false);
    commands_->UploadKeyAssignments(host_.Job());
    commands_->ApplyLighting(host_.Job());
    EXPECT_TRUE(sim_.Log().empty());

    keyboard_->SetConnected(true);
    keyboard_->SetSelectedDeviceType(300);  // no command interface of that type
    commands_->UploadKeyAssignments(host_.Job());
    EXPECT_TRUE(sim_.Log().empty());
}

TEST_F(CurrentFamily, CableLighting) {
    Start(0);
    auto add = [&](int mode, int speed, int colour, int config_func) {
        LightData l;
        l.profile = 1;
        l.mode = mode;
        l.brightness = 5;
        l.speed = speed;
        l.direction = 1;
        l.colorindex = 2;
        l.color_value = colour;
        l.config_func = config_func;
        db_.store().AddLightData(l);
    };
    // The lambda fixes brightness 5, direction 1 and colorindex 2, so only mode, speed, colour and
    // config_func vary.
    add(4, 3, 0x123456, 0);
    add(9, 3, 0, 0);
    add(6, 0, 0, 0x100);
    host_.custom_set = 2;
    // Byte 2 is the mode minus one: 4→3, 9→8, 6→5. Mode 4 carries the colour bytes 0x56 and 0x34
    // before the 4 and 0x12 after it. Only the row stored with config_func 0x100 ends in 2, the
    // value of custom_set.
    const std::pair<int, std::vector<uint8_t>> cases[] = {
        {4, Bytes({7, 0xF7, 3, 2, 0x56, 0x34, 4, 0x12})},
        {9, Bytes({7, 0xF7, 8, 2, 1, 3, 4, 0})},
        {6, Bytes({7, 0xF7, 5, 2, 1, 0, 4, 2})},
    };
    for (const auto& [mode, expected] : cases) {
        host_.light_mode = mode;
        sim_.ClearLog();
        commands_->ApplyLighting(host_.Job());
        auto sent = Features();
        ASSERT_EQ(sent.size(), 1u) << mode;
        EXPECT_EQ(sent[0].bytes, expected) << mode;
    }
    host_.light_mode = 7;  // no settings stored for this mode
    sim_.ClearLog();
    commands_->ApplyLighting(host_.Job());
    EXPECT_TRUE(sim_.Log().empty());
}

TEST_F(CurrentFamily, WirelessLightingAndResetArePayloads) {
    Start(2);
    LightData l;
    l.profile = 1;
    l.mode = 4;
    l.brightness = 5;
    l.speed = 3;
    l.colorindex = 1;
    l.color_value = 0x123456;
    db_.store().AddLightData(l);
    // l is reused, so the mode-2 row keeps brightness, speed and colour from the first row.
    l.mode = 2;
    l.direction = 3;
    db_.store().AddLightData(l);

    // Builds a 65-byte write with byte 0 left at zero and the header copied from index 1 on.
    auto payload = [](std::vector<uint8_t> head) {
        std::vector<uint8_t> wire(65, 0);
        std::copy(head.begin(), head.end(), wire.begin() + 1);
        return wire;
    };
    host_.light_mode = 4;
    commands_->ApplyLighting(host_.Job());
    host_.light_mode = 2;
    commands_->ApplyLighting(host_.Job());
    commands_->ResetKeyboard(host_.Job());
    EXPECT_EQ(host_.reloads, 1);

    auto sent = sim_.Received();
    ASSERT_EQ(sent.size(), 4u);
    for (const auto& r : sent) {
        EXPECT_EQ(r.op, "write");
        EXPECT_EQ(r.interface_number, keyboard_->CommandInterface()->Info().interface_number);
    }
    EXPECT_EQ(sent[0].bytes, payload({0xBB, 0xAA, 0x99, 0x88, 0xAA, 3, 1, 0x56, 0x34, 4, 0x12}));
    EXPECT_EQ(sent[1].bytes, payload({0xBB, 0xAA, 0x99, 0x88, 0xAA, 1, 1, 3, 2, 4, 0}));
    EXPECT_EQ(sent[2].bytes, payload({0xBB, 0xAA, 0x99, 0x88, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}));
    EXPECT_EQ(sent[3].bytes, payload({0xBB, 0xAA, 0x99, 0x88}));
    // Reset is two writes, one filled with 0xAA and then the bare header, at least 1.59 s apart.
    EXPECT_GE(sent[3].t_us - sent[2].t_us, 1590000);
}

TEST_F(CurrentFamily, CableResetThenPagesReload) {
    Start(0);
    const auto start = std::chrono::steady_clock::now();
    commands_->ResetKeyboard(host_.Job());
    // One 16 ms report pause plus a 100 ms wait, so at least 116 ms in all.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100 + 16));
    auto sent = Features();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes, Bytes({7, 0xF0, 0xAA, 0, 0, 0, 0, 0}));
    EXPECT_EQ(host_.reloads, 1);
}

TEST_F(CurrentFamily, MusicLevelOnlyOnTheLightingTabInAMusicMode) {
    Start(0);
    host_.music = {2, 5, 200};  // sensitivity 4.0
    std::vector<int16_t> block(64, 0);
    // A full-scale sample gives level 255 at the last byte. Without samples that byte is 0.
    block[54] = -32768;  // the sample at index - 10
    struct Case {
        int tab;
        uint32_t flags;
        bool with_samples;
        std::vector<uint8_t> expected;  // empty: nothing sent
    };
    const Case cases[] = {
        {3, 0x200, true, Bytes({7, 0x23, 0x45, 0x67, 0x89, 2, 5, 255})},
        {3, 0x201, false, Bytes({7, 0x23, 0x45, 0x67, 0x89, 2, 5, 0})},
        // Another page in front: the keyboard still follows the music.
        {2, 0x200, true, Bytes({7, 0x23, 0x45, 0x67, 0x89, 2, 5, 255})},
        {3, 0x400, true, {}},
    };
    for (const auto& c : cases) {
        host_.tab = c.tab;
        host_.mode_flags = c.flags;
        // Reset before each case, so a colour left by an earlier case cannot pass the check.
        host_.all_keys_colour = 0;
        sim_.ClearLog();
        // Publishes tab and flags before the call, so the commands see this case's state.
        host_.Publish();
        commands_->OnMusicSamples(c.with_samples ? std::span<const int16_t>(block) : std::span<const int16_t>(),
                                  static_cast<int>(block.size()));
        auto sent = Features();
        if (c.expected.empty()) {
            EXPECT_TRUE(sent.empty());
            EXPECT_EQ(host_.all_keys_colour, 0u);
            continue;
        }
        // It goes out without the 16 ms lead pause; bench_kbsim (BM_HidKeyboardFeature) shows the figure.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].bytes, c.expected);
        EXPECT_EQ(host_.all_keys_colour, 0xFFFF00u);
    }
}

TEST_F(CurrentFamily, MusicLevelsFromAnotherThreadLeaveAnUploadIntact) {
    Start(0);
    const int macro = db_.AddMacro(1, {{2, 65, 10}, {3, 65, 10}, {2, 66, 10}, {3, 66, 10}});
    db_.Assign(1, 0x04, 3, macro);
    host_.mode_flags = 0x200;
    std::atomic<bool> done{false};
    // Sends a level every 5 ms while the upload runs on this thread. Blocks() drops the 0x23
    // reports, so only damage to the macro block would show.
    std::thread music([&] {
        while (!done) {
            commands_->SendMusicLevel(64, host_.music);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    commands_->UploadKeyAssignments(host_.Job());
    done = true;
    // Joins before reading the log, so no report arrives while it is checked.
    music.join();
    auto blocks = Blocks();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(std::vector<uint8_t>(blocks[0].begin(), blocks[0].begin() + 12),
              Bytes({1, 1, 0x04, 1, 0x04, 0x01, 0x04, 0x81, 0x05, 0x01, 0x05, 0x81}));
    EXPECT_EQ(SlotTable()[1], 0x04);
    int levels = 0;
    for (const auto& r : Features()) levels += r.bytes[1] == 0x23;
    // More than 10 levels show that they interleaved with the roughly half-second upload instead
    // of waiting for it.
    EXPECT_GT(levels, 10);
}

}  // namespace
}  // namespace kv

// Linux key codes against HID usages, both ways.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <map>
#include <set>

#include "driver/EvdevUsageMap.h"

namespace kv::vhid {
namespace {

using Kind = EvdevUsage::Kind;

struct Pair {
    uint16_t key;
    EvdevUsage usage;
};

// Values from the HID usage tables, independent of how the tables are laid out.
const Pair kPairs[] = {
    {KEY_A, {Kind::kKeyboard, 0x04}},
    {KEY_Z, {Kind::kKeyboard, 0x1D}},
    {KEY_Q, {Kind::kKeyboard, 0x14}},
    {KEY_1, {Kind::kKeyboard, 0x1E}},
    {KEY_0, {Kind::kKeyboard, 0x27}},
    {KEY_ENTER, {Kind::kKeyboard, 0x28}},
    {KEY_SPACE, {Kind::kKeyboard, 0x2C}},
    {KEY_CAPSLOCK, {Kind::kKeyboard, 0x39}},
    {KEY_F1, {Kind::kKeyboard, 0x3A}},
    {KEY_F11, {Kind::kKeyboard, 0x44}},
    {KEY_F12, {Kind::kKeyboard, 0x45}},
    {KEY_SYSRQ, {Kind::kKeyboard, 0x46}},
    {KEY_RIGHT, {Kind::kKeyboard, 0x4F}},
    {KEY_UP, {Kind::kKeyboard, 0x52}},
    {KEY_NUMLOCK, {Kind::kKeyboard, 0x53}},
    {KEY_KPENTER, {Kind::kKeyboard, 0x58}},
    {KEY_KP0, {Kind::kKeyboard, 0x62}},
    {KEY_102ND, {Kind::kKeyboard, 0x64}},
    {KEY_COMPOSE, {Kind::kKeyboard, 0x65}},
    {KEY_F13, {Kind::kKeyboard, 0x68}},
    {KEY_F24, {Kind::kKeyboard, 0x73}},
    {KEY_RO, {Kind::kKeyboard, 0x87}},
    {KEY_LEFTCTRL, {Kind::kKeyboard, 0xE0}},
    {KEY_LEFTSHIFT, {Kind::kKeyboard, 0xE1}},
    {KEY_LEFTALT, {Kind::kKeyboard, 0xE2}},
    {KEY_LEFTMETA, {Kind::kKeyboard, 0xE3}},
    {KEY_RIGHTCTRL, {Kind::kKeyboard, 0xE4}},
    {KEY_RIGHTSHIFT, {Kind::kKeyboard, 0xE5}},
    {KEY_RIGHTALT, {Kind::kKeyboard, 0xE6}},
    {KEY_RIGHTMETA, {Kind::kKeyboard, 0xE7}},
    {BTN_LEFT, {Kind::kMouseButton, 0}},
    {BTN_RIGHT, {Kind::kMouseButton, 1}},
    {BTN_MIDDLE, {Kind::kMouseButton, 2}},
    {BTN_SIDE, {Kind::kMouseButton, 3}},
    {BTN_EXTRA, {Kind::kMouseButton, 4}},
    // The program's media and browser keys: a key of the real keyboard with one of these
    // meanings passes through as the same consumer usage.
    {KEY_CONFIG, {Kind::kConsumer, 0x183}},
    {KEY_VOLUMEDOWN, {Kind::kConsumer, 0xEA}},
    {KEY_VOLUMEUP, {Kind::kConsumer, 0xE9}},
    {KEY_MUTE, {Kind::kConsumer, 0xE2}},
    {KEY_STOPCD, {Kind::kConsumer, 0xB7}},
    {KEY_PREVIOUSSONG, {Kind::kConsumer, 0xB6}},
    {KEY_PLAYPAUSE, {Kind::kConsumer, 0xCD}},
    {KEY_NEXTSONG, {Kind::kConsumer, 0xB5}},
    {KEY_MAIL, {Kind::kConsumer, 0x18A}},
    {KEY_HOMEPAGE, {Kind::kConsumer, 0x223}},
    {KEY_CALC, {Kind::kConsumer, 0x192}},
    {KEY_BACK, {Kind::kConsumer, 0x224}},
    {KEY_FORWARD, {Kind::kConsumer, 0x225}},
    {KEY_STOP, {Kind::kConsumer, 0x226}},
    {KEY_REFRESH, {Kind::kConsumer, 0x227}},
    {KEY_SEARCH, {Kind::kConsumer, 0x221}},
    {KEY_BOOKMARKS, {Kind::kConsumer, 0x22A}},
    {KEY_FILE, {Kind::kConsumer, 0x194}},
};

TEST(EvdevUsageMapTest, KnownPairsBothWays) {
    for (const Pair& pair : kPairs) {
        SCOPED_TRACE(pair.key);
        EXPECT_EQ(EvdevUsageMap::FromKey(pair.key), pair.usage);
        EXPECT_EQ(EvdevUsageMap::ToKey(pair.usage), pair.key);
    }
}

// The program's consumer table: every usage it can send has a key, so a pass-through and an
// assignment look alike to the desktop.
TEST(EvdevUsageMapTest, EveryConsumerUsageOfTheProgramHasAKey) {
    const uint16_t usages[] = {0x183, 0xEA,  0xE9,  0xE2,  0xB7,  0xB6,  0xCD,  0xB5,  0x18A,
                               0x223, 0x192, 0x224, 0x225, 0x226, 0x227, 0x221, 0x22A, 0x194};
    for (uint16_t usage : usages) EXPECT_TRUE(EvdevUsageMap::ConsumerUsageToKey(usage)) << std::hex << usage;
}

// A gap in the keyboard table would drop a key on pass-through.
TEST(EvdevUsageMapTest, KeyboardTableHasNoGapsInTheCommonRanges) {
    for (uint16_t usage = 0x04; usage <= 0x73; ++usage)
        EXPECT_TRUE(EvdevUsageMap::KeyboardUsageToKey(usage)) << std::hex << usage;
    for (uint16_t usage = 0xE0; usage <= 0xE7; ++usage)
        EXPECT_TRUE(EvdevUsageMap::KeyboardUsageToKey(usage)) << std::hex << usage;
}

TEST(EvdevUsageMapTest, EveryRowRoundTrips) {
    const struct {
        Kind kind;
        std::span<const EvdevUsageMap::Row> rows;
    } tables[] = {{Kind::kKeyboard, EvdevUsageMap::KeyboardRows()},
                  {Kind::kMouseButton, EvdevUsageMap::ButtonRows()},
                  {Kind::kConsumer, EvdevUsageMap::ConsumerRows()}};
    std::map<uint16_t, EvdevUsage> owner;  // key -> the one usage it maps back to
    for (const auto& table : tables) {
        std::set<uint16_t> usages;
        for (const auto& row : table.rows) {
            SCOPED_TRACE(testing::Message() << "usage 0x" << std::hex << row.usage << " key " << std::dec << row.key);
            EXPECT_TRUE(usages.insert(row.usage).second) << "usage twice in one table";
            const EvdevUsage usage{table.kind, row.usage};
            EXPECT_EQ(EvdevUsageMap::ToKey(usage), row.key);
            if (row.both_ways) {
                EXPECT_TRUE(owner.emplace(row.key, usage).second) << "key owned by two rows";
                EXPECT_EQ(EvdevUsageMap::FromKey(row.key), usage);
            }
        }
    }
    // A one-way row's key still has a home, so it passes through as the other usage.
    for (const auto& table : tables)
        for (const auto& row : table.rows)
            if (!row.both_ways) {
                EXPECT_TRUE(owner.count(row.key)) << "key " << row.key << " has no usage";
            }
}

TEST(EvdevUsageMapTest, AliasesAndUnmapped) {
    EXPECT_EQ(EvdevUsageMap::KeyboardUsageToKey(0x32), KEY_BACKSLASH);
    EXPECT_EQ(EvdevUsageMap::KeyToKeyboardUsage(KEY_BACKSLASH), 0x31);
    EXPECT_EQ(EvdevUsageMap::KeyboardUsageToKey(0x7F), KEY_MUTE);
    EXPECT_FALSE(EvdevUsageMap::KeyToKeyboardUsage(KEY_MUTE));
    EXPECT_FALSE(EvdevUsageMap::FromKey(KEY_FN));
    EXPECT_FALSE(EvdevUsageMap::FromKey(KEY_RESERVED));
    EXPECT_FALSE(EvdevUsageMap::KeyboardUsageToKey(0x00));
    EXPECT_FALSE(EvdevUsageMap::KeyboardUsageToKey(0xE8));
    EXPECT_FALSE(EvdevUsageMap::ButtonBitToKey(5));
    EXPECT_FALSE(EvdevUsageMap::ConsumerUsageToKey(0));
}

}  // namespace
}  // namespace kv::vhid

/*
 * Translates between Linux input codes and the HID usages the virtual device reports, using three
 * fixed tables: keyboard-page usages, mouse button bits and consumer usages. Every lookup is a
 * linear scan of one table through two helpers. ByUsage goes from usage to key. ByKey goes from
 * key to usage and skips rows whose both_ways is false, so a key produced by two usages maps back
 * to only one of them. FromKey tries the tables in a fixed order to pick a channel for a physical
 * key, and ToKey dispatches on the usage's kind. Nothing is stored between calls.
 */
#include "driver/EvdevUsageMap.h"

#include <linux/input-event-codes.h>

namespace kv::vhid {
namespace {

using Row = EvdevUsageMap::Row;

// Keyboard page, as the kernel's generic HID input maps it, so a usage we send comes back
// from the virtual device as the same key.
constexpr Row kKeyboard[] = {
    {0x04, KEY_A, true},
    {0x05, KEY_B, true},
    {0x06, KEY_C, true},
    {0x07, KEY_D, true},
    {0x08, KEY_E, true},
    {0x09, KEY_F, true},
    {0x0A, KEY_G, true},
    {0x0B, KEY_H, true},
    {0x0C, KEY_I, true},
    {0x0D, KEY_J, true},
    {0x0E, KEY_K, true},
    {0x0F, KEY_L, true},
    {0x10, KEY_M, true},
    {0x11, KEY_N, true},
    {0x12, KEY_O, true},
    {0x13, KEY_P, true},
    {0x14, KEY_Q, true},
    {0x15, KEY_R, true},
    {0x16, KEY_S, true},
    {0x17, KEY_T, true},
    {0x18, KEY_U, true},
    {0x19, KEY_V, true},
    {0x1A, KEY_W, true},
    {0x1B, KEY_X, true},
    {0x1C, KEY_Y, true},
    {0x1D, KEY_Z, true},
    {0x1E, KEY_1, true},
    {0x1F, KEY_2, true},
    {0x20, KEY_3, true},
    {0x21, KEY_4, true},
    {0x22, KEY_5, true},
    {0x23, KEY_6, true},
    {0x24, KEY_7, true},
    {0x25, KEY_8, true},
    {0x26, KEY_9, true},
    {0x27, KEY_0, true},
    {0x28, KEY_ENTER, true},
    {0x29, KEY_ESC, true},
    {0x2A, KEY_BACKSPACE, true},
    {0x2B, KEY_TAB, true},
    {0x2C, KEY_SPACE, true},
    {0x2D, KEY_MINUS, true},
    {0x2E, KEY_EQUAL, true},
    {0x2F, KEY_LEFTBRACE, true},
    {0x30, KEY_RIGHTBRACE, true},
    {0x31, KEY_BACKSLASH, true},
    {0x32, KEY_BACKSLASH, false},  // non-US # and ~: the kernel gives it the backslash key
    {0x33, KEY_SEMICOLON, true},
    {0x34, KEY_APOSTROPHE, true},
    {0x35, KEY_GRAVE, true},
    {0x36, KEY_COMMA, true},
    {0x37, KEY_DOT, true},
    {0x38, KEY_SLASH, true},
    {0x39, KEY_CAPSLOCK, true},
    {0x3A, KEY_F1, true},
    {0x3B, KEY_F2, true},
    {0x3C, KEY_F3, true},
    {0x3D, KEY_F4, true},
    {0x3E, KEY_F5, true},
    {0x3F, KEY_F6, true},
    {0x40, KEY_F7, true},
    {0x41, KEY_F8, true},
    {0x42, KEY_F9, true},
    {0x43, KEY_F10, true},
    {0x44, KEY_F11, true},
    {0x45, KEY_F12, true},
    {0x46, KEY_SYSRQ, true},
    {0x47, KEY_SCROLLLOCK, true},
    {0x48, KEY_PAUSE, true},
    {0x49, KEY_INSERT, true},
    {0x4A, KEY_HOME, true},
    {0x4B, KEY_PAGEUP, true},
    {0x4C, KEY_DELETE, true},
    {0x4D, KEY_END, true},
    {0x4E, KEY_PAGEDOWN, true},
    {0x4F, KEY_RIGHT, true},
    {0x50, KEY_LEFT, true},
    {0x51, KEY_DOWN, true},
    {0x52, KEY_UP, true},
    {0x53, KEY_NUMLOCK, true},
    {0x54, KEY_KPSLASH, true},
    {0x55, KEY_KPASTERISK, true},
    {0x56, KEY_KPMINUS, true},
    {0x57, KEY_KPPLUS, true},
    {0x58, KEY_KPENTER, true},
    {0x59, KEY_KP1, true},
    {0x5A, KEY_KP2, true},
    {0x5B, KEY_KP3, true},
    {0x5C, KEY_KP4, true},
    {0x5D, KEY_KP5, true},
    {0x5E, KEY_KP6, true},
    {0x5F, KEY_KP7, true},
    {0x60, KEY_KP8, true},
    {0x61, KEY_KP9, true},
    {0x62, KEY_KP0, true},
    {0x63, KEY_KPDOT, true},
    {0x64, KEY_102ND, true},
    {0x65, KEY_COMPOSE, true},
    {0x66, KEY_POWER, true},
    {0x67, KEY_KPEQUAL, true},
    {0x68, KEY_F13, true},
    {0x69, KEY_F14, true},
    {0x6A, KEY_F15, true},
    {0x6B, KEY_F16, true},
    {0x6C, KEY_F17, true},
    {0x6D, KEY_F18, true},
    {0x6E, KEY_F19, true},
    {0x6F, KEY_F20, true},
    {0x70, KEY_F21, true},
    {0x71, KEY_F22, true},
    {0x72, KEY_F23, true},
    {0x73, KEY_F24, true},
    {0x74, KEY_OPEN, true},
    {0x75, KEY_HELP, true},
    {0x76, KEY_PROPS, true},
    {0x77, KEY_FRONT, true},
    {0x78, KEY_STOP, false},  // browser Stop on the consumer page has the same key
    {0x79, KEY_AGAIN, true},
    {0x7A, KEY_UNDO, true},
    {0x7B, KEY_CUT, true},
    {0x7C, KEY_COPY, true},
    {0x7D, KEY_PASTE, true},
    {0x7E, KEY_FIND, true},
    {0x7F, KEY_MUTE, false},  // these three go to the consumer page
    {0x80, KEY_VOLUMEUP, false},
    {0x81, KEY_VOLUMEDOWN, false},
    {0x85, KEY_KPCOMMA, true},
    {0x87, KEY_RO, true},
    {0x88, KEY_KATAKANAHIRAGANA, true},
    {0x89, KEY_YEN, true},
    {0x8A, KEY_HENKAN, true},
    {0x8B, KEY_MUHENKAN, true},
    {0x8C, KEY_KPJPCOMMA, true},
    {0x90, KEY_HANGEUL, true},
    {0x91, KEY_HANJA, true},
    {0x92, KEY_KATAKANA, true},
    {0x93, KEY_HIRAGANA, true},
    {0x94, KEY_ZENKAKUHANKAKU, true},
    {0xB6, KEY_KPLEFTPAREN, true},
    {0xB7, KEY_KPRIGHTPAREN, true},
    {0xE0, KEY_LEFTCTRL, true},
    {0xE1, KEY_LEFTSHIFT, true},
    {0xE2, KEY_LEFTALT, true},
    {0xE3, KEY_LEFTMETA, true},
    {0xE4, KEY_RIGHTCTRL, true},
    {0xE5, KEY_RIGHTSHIFT, true},
    {0xE6, KEY_RIGHTALT, true},
    {0xE7, KEY_RIGHTMETA, true},
};

// Bit b of the mouse report's button byte.
constexpr Row kButtons[] = {
    {0, BTN_LEFT, true}, {1, BTN_RIGHT, true}, {2, BTN_MIDDLE, true}, {3, BTN_SIDE, true}, {4, BTN_EXTRA, true},
};

// The consumer usages the program sends for its media and browser keys. The kernel gives the
// media player (0x183) KEY_CONFIG and "my computer", the local machine browser (0x194),
// KEY_FILE.
constexpr Row kConsumer[] = {
    {0x183, KEY_CONFIG, true},   {0xEA, KEY_VOLUMEDOWN, true}, {0xE9, KEY_VOLUMEUP, true},
    {0xE2, KEY_MUTE, true},      {0xB7, KEY_STOPCD, true},     {0xB6, KEY_PREVIOUSSONG, true},
    {0xCD, KEY_PLAYPAUSE, true}, {0xB5, KEY_NEXTSONG, true},   {0x18A, KEY_MAIL, true},
    {0x223, KEY_HOMEPAGE, true}, {0x192, KEY_CALC, true},      {0x224, KEY_BACK, true},
    {0x225, KEY_FORWARD, true},  {0x226, KEY_STOP, true},      {0x227, KEY_REFRESH, true},
    {0x221, KEY_SEARCH, true},   {0x22A, KEY_BOOKMARKS, true}, {0x194, KEY_FILE, true},
};

// The first matching row wins, and both_ways is ignored here, so a one-way row still decodes:
// keyboard usage 0x32 gives KEY_BACKSLASH just as 0x31 does. A usage in no row, such as keyboard
// 0x82, gives nothing.
std::optional<uint16_t> ByUsage(std::span<const Row> rows, uint16_t usage) {
    for (const Row& row : rows)
        if (row.usage == usage) return row.key;
    return std::nullopt;
}

// Only rows marked both_ways can answer, so a key named by several rows returns one usage.
// KEY_BACKSLASH finds 0x31 and never 0x32, and KEY_MUTE finds no keyboard row at all because its
// row 0x7F is one-way.
std::optional<uint16_t> ByKey(std::span<const Row> rows, uint16_t key) {
    for (const Row& row : rows)
        if (row.key == key && row.both_ways) return row.usage;
    return std::nullopt;
}

}  // namespace

// Spans over the static constexpr tables, which last for the whole program, so a returned span
// stays valid.
std::span<const Row> EvdevUsageMap::KeyboardRows() { return kKeyboard; }
std::span<const Row> EvdevUsageMap::ButtonRows() { return kButtons; }
std::span<const Row> EvdevUsageMap::ConsumerRows() { return kConsumer; }

// Each function below is one table in one direction. In the button table the "usage" is a bit
// index of the report's button byte, so ButtonBitToKey(2) is BTN_MIDDLE and
// KeyToButtonBit(BTN_EXTRA) is 4.
std::optional<uint16_t> EvdevUsageMap::KeyboardUsageToKey(uint16_t usage) { return ByUsage(kKeyboard, usage); }
std::optional<uint16_t> EvdevUsageMap::KeyToKeyboardUsage(uint16_t key) { return ByKey(kKeyboard, key); }
std::optional<uint16_t> EvdevUsageMap::ButtonBitToKey(uint16_t bit) { return ByUsage(kButtons, bit); }
std::optional<uint16_t> EvdevUsageMap::KeyToButtonBit(uint16_t key) { return ByKey(kButtons, key); }
std::optional<uint16_t> EvdevUsageMap::ConsumerUsageToKey(uint16_t usage) { return ByUsage(kConsumer, usage); }
std::optional<uint16_t> EvdevUsageMap::KeyToConsumerUsage(uint16_t key) { return ByKey(kConsumer, key); }

// The order keyboard, buttons, consumer decides the channel. It works together with the one-way
// keyboard rows, which make a key with a consumer meaning fall through the keyboard step.
std::optional<EvdevUsage> EvdevUsageMap::FromKey(uint16_t key) {
    using Kind = EvdevUsage::Kind;
    // KEY_A stops here as {kKeyboard, 0x04}. KEY_VOLUMEUP does not, because its keyboard row 0x80
    // is one-way.
    if (auto usage = KeyToKeyboardUsage(key)) return EvdevUsage{Kind::kKeyboard, *usage};
    if (auto bit = KeyToButtonBit(key)) return EvdevUsage{Kind::kMouseButton, *bit};
    // KEY_VOLUMEUP ends here as {kConsumer, 0xE9}, and KEY_STOP as {kConsumer, 0x226}, past its
    // one-way keyboard row 0x78. Consumer-only keys such as KEY_PLAYPAUSE give 0xCD.
    if (auto usage = KeyToConsumerUsage(key)) return EvdevUsage{Kind::kConsumer, *usage};
    return std::nullopt;
}

// Usages are unique within each table, so ToKey(FromKey(k)) gives k back for every key FromKey
// accepts. The other way round can change channel: {kKeyboard, 0x7F} gives KEY_MUTE, which FromKey
// turns into {kConsumer, 0xE2}.
std::optional<uint16_t> EvdevUsageMap::ToKey(const EvdevUsage& usage) {
    switch (usage.kind) {
        case EvdevUsage::Kind::kKeyboard: return KeyboardUsageToKey(usage.usage);
        case EvdevUsage::Kind::kMouseButton: return ButtonBitToKey(usage.usage);
        case EvdevUsage::Kind::kConsumer: return ConsumerUsageToKey(usage.usage);
    }
    // Reached only when kind holds a value other than the three enumerators, since the switch
    // returns for each of them.
    return std::nullopt;
}

}  // namespace kv::vhid

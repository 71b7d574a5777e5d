#pragma once
// Linux input codes (KEY_*, BTN_*) and the HID usages the virtual device reports: keyboard
// usages (page 7), the mouse's button bits and the consumer usages the program sends.
#include <compare>
#include <cstdint>
#include <optional>
#include <span>

namespace kv::vhid {

// One thing the virtual device can hold: a keyboard usage (0x00..0xFF), a mouse button bit
// (0..4) or a consumer usage.
struct EvdevUsage {
    enum class Kind : uint8_t { kKeyboard, kMouseButton, kConsumer };
    Kind kind = Kind::kKeyboard;
    uint16_t usage = 0;
    auto operator<=>(const EvdevUsage&) const = default;
};

class EvdevUsageMap {
public:
    // One row of a table. `both_ways` is false for a usage whose key belongs to another row
    // (two usages that the kernel turns into one key): the key maps back to the other row.
    struct Row {
        uint16_t usage;
        uint16_t key;
        bool both_ways;
    };

    static std::optional<uint16_t> KeyboardUsageToKey(uint16_t usage);
    static std::optional<uint16_t> KeyToKeyboardUsage(uint16_t key);
    static std::optional<uint16_t> ButtonBitToKey(uint16_t bit);
    static std::optional<uint16_t> KeyToButtonBit(uint16_t key);
    static std::optional<uint16_t> ConsumerUsageToKey(uint16_t usage);
    static std::optional<uint16_t> KeyToConsumerUsage(uint16_t key);

    // What a key of the real keyboard becomes on the virtual device. A key with a consumer
    // meaning (Mute, Volume, Stop) goes to the consumer channel even though the keyboard page
    // has usages for it too: that is where the program's own media keys go.
    static std::optional<EvdevUsage> FromKey(uint16_t key);
    static std::optional<uint16_t> ToKey(const EvdevUsage& usage);

    static std::span<const Row> KeyboardRows();
    static std::span<const Row> ButtonRows();
    static std::span<const Row> ConsumerRows();
};

}  // namespace kv::vhid

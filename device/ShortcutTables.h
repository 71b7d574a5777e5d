#pragma once
// The 15 built-in Windows shortcuts as the keyboard plays them from a macro slot.
#include <cstdint>
#include <vector>

namespace kv {

struct ShortcutEvent {
    uint8_t key_code = 0;
    bool press = true;
};

class ShortcutTables {
public:
    static constexpr uint8_t kLeftCtrl = 0xE0;
    static constexpr uint8_t kLeftAlt = 0xE2;
    static constexpr uint8_t kLeftWin = 0xE3;
    static constexpr uint8_t kSpace = 0x2C;

    // The keys of shortcut 1..15 in press order (modifier first); empty for any other value.
    static std::vector<uint8_t> Keys(int value);
    // Presses in key order, then releases in reverse: modifier, key, key up, modifier up.
    static std::vector<ShortcutEvent> Events(int value);
};

}  // namespace kv

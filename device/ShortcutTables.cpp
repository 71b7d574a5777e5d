#include "device/ShortcutTables.h"

namespace kv {

std::vector<uint8_t> ShortcutTables::Keys(int value) {
    switch (value) {
        case 1: return {kLeftCtrl, 0x04};          // Ctrl + A
        case 2: return {kLeftCtrl, 0x06};          // Ctrl + C
        case 3: return {kLeftCtrl, 0x1B};          // Ctrl + X
        case 4: return {kLeftCtrl, 0x19};          // Ctrl + V
        case 5: return {kLeftCtrl, 0x1D};          // Ctrl + Z
        case 6: return {kLeftCtrl, 0x16};          // Ctrl + S
        case 7: return {kLeftWin, 0x08};           // Win + E
        case 8: return {kLeftWin, 0x0F};           // Win + L
        case 9: return {kLeftWin, 0x07};           // Win + D
        case 10: return {kLeftAlt, 0x2B};          // Alt + Tab
        case 11: return {kLeftWin, 0x10};          // Win + M
        case 12: return {kLeftCtrl, 0x1A};         // Ctrl + W
        case 13: return {kLeftAlt, kSpace, 0x1B};  // Alt + Space + X (maximise)
        case 14: return {kLeftAlt, kSpace, 0x11};  // Alt + Space + N (minimise)
        case 15: return {kLeftAlt, 0x3D};          // Alt + F4
        default: return {};
    }
}

std::vector<ShortcutEvent> ShortcutTables::Events(int value) {
    const std::vector<uint8_t> keys = Keys(value);
    std::vector<ShortcutEvent> events;
    events.reserve(keys.size() * 2);
    for (uint8_t k : keys) events.push_back({k, true});
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) events.push_back({*it, false});
    return events;
}

}  // namespace kv

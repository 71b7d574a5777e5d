/*
 * Translates filtered key events into virtual-device actions, looking up the key's assignment row
 * from the monitor on each event. Key functions and mouse buttons follow both press and release,
 * while shortcuts and macros act only on the press. Macros are only queued here for another thread
 * to play.
 */
#include "device/AssignmentExecutor.h"

#include <chrono>
#include <thread>

#include "device/ConsumerUsages.h"
#include "device/FilterMonitor.h"
#include "device/ShortcutTables.h"
#include "device/VHidev.h"
#include "store/AssignmentKind.h"

namespace kv {

AssignmentExecutor::AssignmentExecutor(const HidUsbFilter::FilterMonitor& monitor, VHidev& device,
                                       LockedQueue<int>& macros)
    : monitor_(monitor), device_(device), macros_(macros) {}

// Stored mouse values are not bit numbers: 3 (right) maps to bit 1 and 2 (middle) to bit 2.
int AssignmentExecutor::MouseButtonBit(int value) {
    switch (value) {
        case 1: return 0;  // left
        case 3: return 1;  // right
        case 2: return 2;  // middle
        case 8: return 3;  // button 4
        case 7: return 4;  // button 5
        default: return -1;
    }
}

int AssignmentExecutor::OnKeyEvent(int keyCode, int, bool pressed) {
    const KeyMacroData* row = monitor_.FindKey(keyCode);
    if (!row) return 0;
    switch (static_cast<AssignmentKind>(row->macro_type)) {
        case AssignmentKind::KeyFunction: {
            const int value = row->macro_value;
            // Codes below 232 go out unchanged as keyboard-page usages; from 232 on,
            // ConsumerUsageOf maps 232..249 and returns 0 for the rest, which sends nothing.
            if (value < 232) {
                device_.PressUsage(VHidev::kKeyboardPage, value, pressed);
            } else if (const int usage = ConsumerUsageOf(value)) {
                device_.PressUsage(VHidev::kConsumerPage, usage, pressed);
            }
            break;
        }
        case AssignmentKind::MouseButton:
            if (const int bit = MouseButtonBit(row->macro_value); bit >= 0)
                device_.PressUsage(VHidev::kButtonPage, bit, pressed);
            break;
        case AssignmentKind::WindowsFunction:
            if (pressed) PlayShortcut(row->macro_value);
            break;
        case AssignmentKind::Macro:
            if (pressed) macros_.Push(row->macro_value);
            break;
        default: break;  // disabled and the rest: the key is held back and nothing replaces it
    }
    return 0;
}

void AssignmentExecutor::PlayShortcut(int value) {
    const std::vector<ShortcutEvent> events = ShortcutTables::Events(value);
    // Nothing is pressed if the value has no events or the device cannot be opened; the pause
    // falls between steps, not after the last, and the final reset releases anything the table
    // left held.
    if (events.empty() || !device_.EnsureOpen()) return;
    for (size_t i = 0; i < events.size(); ++i) {
        device_.PressUsage(VHidev::kKeyboardPage, events[i].key_code, events[i].press);
        if (i + 1 < events.size()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    device_.ResetVirtualReports();
}

}  // namespace kv

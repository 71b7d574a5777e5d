#pragma once
// Report building for the current keyboard family, free of I/O: the senders in
// KeyboardCommands only pace and send what these return.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "device/ShortcutTables.h"
#include "store/LightData.h"
#include "store/MacroRecord.h"

namespace kv {

using FeatureReport = std::array<uint8_t, 8>;     // byte 0 = report id 7
using WirelessPayload = std::array<uint8_t, 64>;  // starts BB AA 99 88
using MacroBlock = std::array<uint8_t, 168>;

class KeyboardReports {
public:
    static constexpr uint8_t kReportId = 0x07;
    static constexpr uint8_t kKeySlot = 0xFA;
    static constexpr uint8_t kMacroFirst = 0xF1;
    static constexpr uint8_t kMacroNext = 0x00;
    static constexpr uint8_t kSlotTable = 0xFB;
    static constexpr uint8_t kLighting = 0xF7;
    static constexpr uint8_t kReset = 0xF0;
    static constexpr uint8_t kFirmware = 0xFD;
    static constexpr uint8_t kMusicLevel = 0x23;

    static constexpr int kMacroSlots = 13;
    static constexpr int kKeySlots = 10;
    static constexpr int kMaxMacroEvents = 82;
    static constexpr int kMacroReports = 28;
    static constexpr int kSlotTableBytes = 28;

    // 07 FA 01 slot key 01 value 01; the clearing form is key 0, value 0.
    static FeatureReport KeySlot(int slot, int key_code, int value);
    static FeatureReport ClearKeySlot(int slot) { return KeySlot(slot, 0, 0); }

    // A block that only names the slot: the slot is cleared.
    static MacroBlock EmptyMacroBlock(int slot);
    // A recorded macro: press (type 2) and release (type 3) events with their delays; other
    // event types are skipped and events past the 82nd are left out. key_code and
    // play_times are 0 when the macro's header is missing.
    static MacroBlock RecordedMacroBlock(int slot, int key_code, int play_times,
                                         const std::vector<MacroRecord>& events);
    // A built-in shortcut (1..15): presses 0x01, releases 0x81; other values leave no events.
    static MacroBlock ShortcutMacroBlock(int slot, int key_code, int value);
    // Report i (0..27) of a block: 07, F1 for the first and 00 after, then 6 block bytes.
    static FeatureReport MacroBlockReport(const MacroBlock& block, int i);

    // The slot-table request, also the buffer the table is read into.
    static std::array<uint8_t, kSlotTableBytes> SlotTableRequest();

    // Lighting for a cable keyboard: 07 F7 (mode-1) colorindex direction s' b' opt, with the
    // colour bytes in 4, 5, 7 for mode 4 and the raw speed in 5 for mode 9.
    static FeatureReport CableLighting(const LightData& light, int mode, int custom_set_index);
    // The same through the receiver: BB AA 99 88 AA (mode-1) colorindex direction s' b' opt,
    // colour bytes in 7, 8, 10 for mode 4.
    static WirelessPayload WirelessLighting(const LightData& light, int mode, int custom_set_index);

    static FeatureReport CableReset();
    // The two payloads of a wireless reset, sent 1600 ms apart.
    static WirelessPayload WirelessResetFirst();
    static WirelessPayload WirelessResetSecond();

    // 07 23 45 67 89 effect colour level.
    static FeatureReport MusicLevel(int effect, int colour_index, int level);
    // level x sensitivity, truncated and limited to 0..255; sensitivity = slider position / 50.
    static int ScaledMusicLevel(int level, int sensitivity_position);
    // The level of one captured block: |sample at index - 10| >> 8 (0..128); 0 without
    // samples or when that position lies outside them.
    static int SampleLevel(std::span<const int16_t> samples, int index);

    static FeatureReport FirmwareRequest();

private:
    static WirelessPayload PayloadHeader();
};

}  // namespace kv

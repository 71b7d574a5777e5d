#include "device/KeyboardCommands.h"

#include <chrono>
#include <thread>
#include <vector>

namespace kv {

namespace {

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

constexpr int kLightingTab = 3;
constexpr uint32_t kMusicModeFlag = 0x200;

bool IsWireless(int connection_mode) { return connection_mode == 1 || connection_mode == 2; }

}  // namespace

KeyboardCommands::KeyboardCommands(HidKeyboard& keyboard, ProfileStore& store, IDeviceHost& host)
    : keyboard_(keyboard), store_(store), host_(host) {}

void KeyboardCommands::SendKeySlot(int key_code, int slot) {
    KeyMacroData record;
    if (!store_.GetKeyAssignment(host_.CurrentProfile(), host_.CurrentLayer(), key_code, record)) record = {};
    if (record.macro_value < 1) {
        keyboard_.SendFeature(KeyboardReports::ClearKeySlot(slot));
        return;
    }
    if (record.macro_type == 0 || record.macro_type == 3 || record.macro_type == 7) return;
    keyboard_.SendFeature(KeyboardReports::KeySlot(slot, key_code, record.macro_value));
}

void KeyboardCommands::SendBlock(const MacroBlock& block) {
    // SendFeature's 16 ms lead paces the reports; a failed one is recorded and the next goes on.
    for (int i = 0; i < KeyboardReports::kMacroReports; ++i)
        keyboard_.SendFeature(KeyboardReports::MacroBlockReport(block, i));
}

void KeyboardCommands::SendMacroSlot(int key_code, int slot, int kind, int value) {
    if (kind == 7) {
        SendBlock(KeyboardReports::ShortcutMacroBlock(slot, key_code, value));
    } else if (kind == 3) {
        MacroData macro;
        const bool found = store_.GetMacro(value, macro);
        std::vector<MacroRecord> events;
        store_.LoadMacroRecords(value, events);
        SendBlock(
            KeyboardReports::RecordedMacroBlock(slot, found ? key_code : 0, found ? macro.play_times : 0, events));
    } else {
        SendBlock(KeyboardReports::EmptyMacroBlock(slot));
    }
}

void KeyboardCommands::UploadKeyAssignments() {
    auto table = KeyboardReports::SlotTableRequest();
    keyboard_.ReadSlotTable(table, table);
    slot_table_ = table;

    // Slot 13 is left as it is.
    for (int slot = 1; slot <= 12; ++slot) {
        if (table[slot] == 0) continue;
        Pause(16);
        SendMacroSlot(table[slot], slot, 0, 0);
    }
    for (int slot = 1; slot <= KeyboardReports::kKeySlots; ++slot) {
        if (table[13 + slot] == 0) continue;
        Pause(16);
        SendKeySlot(0, slot);
    }

    std::vector<KeyMacroData> records;
    store_.LoadKeyAssignments(host_.CurrentProfile(), host_.CurrentLayer(), records);
    int macro_slot = 1;
    int key_slot = 1;
    for (const KeyMacroData& r : records) {
        if (r.macro_type == 0) continue;
        Pause(16);
        if (r.macro_type == 3 || r.macro_type == 7)
            SendMacroSlot(r.key_code, macro_slot++, r.macro_type, r.macro_value);
        else
            SendKeySlot(r.key_code, key_slot++);
    }
}

void KeyboardCommands::ApplyLighting() {
    const int mode = host_.CurrentLightMode();
    LightData light;
    if (!store_.GetLightData(host_.LightingProfile(), mode, light)) return;
    if (IsWireless(host_.CurrentConnectionMode()))
        keyboard_.WritePayload(KeyboardReports::WirelessLighting(light, mode, host_.CustomSetIndex()));
    else
        keyboard_.SendFeature(KeyboardReports::CableLighting(light, mode, host_.CustomSetIndex()));
}

void KeyboardCommands::ResetKeyboard() {
    if (IsWireless(host_.CurrentConnectionMode())) {
        keyboard_.WritePayload(KeyboardReports::WirelessResetFirst());
        Pause(1600);
        keyboard_.WritePayload(KeyboardReports::WirelessResetSecond());
    } else {
        keyboard_.SendFeature(KeyboardReports::CableReset());
        Pause(100);
    }
    host_.ReloadPagesAfterReset();
}

void KeyboardCommands::OnMusicSamples(std::span<const int16_t> samples, int index) {
    if (host_.CurrentTab() != kLightingTab || !(host_.CurrentLightModeFlags() & kMusicModeFlag)) return;
    SendMusicLevel(KeyboardReports::SampleLevel(samples, index));
}

void KeyboardCommands::SendMusicLevel(int level) {
    host_.SetAllPictureKeysColour(0xFFFF00);
    const MusicLevelSettings s = host_.MusicSettings();
    keyboard_.SendFeatureNow(KeyboardReports::MusicLevel(
        s.effect, s.colour_index, KeyboardReports::ScaledMusicLevel(level, s.sensitivity_position)));
}

}  // namespace kv

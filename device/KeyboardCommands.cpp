/*
 * Sends the current family's settings to the keyboard. Each job reads the store with the profile,
 * layer and lighting selections fixed in its JobSnapshot, builds reports with KeyboardReports and
 * writes them through HidKeyboard. Picture and page changes are posted through PageBridge. The
 * music path runs on the audio thread and reads the pages' published selections instead of a
 * snapshot.
 */
#include "device/KeyboardCommands.h"

#include <chrono>
#include <thread>
#include <vector>

namespace kv {

namespace {

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

KeyboardCommands::KeyboardCommands(HidKeyboard& keyboard, ProfileStore& store, PageBridge& pages)
    : keyboard_(keyboard), store_(store), pages_(pages) {}

void KeyboardCommands::SendKeySlot(const JobSnapshot& job, int key_code, int slot) {
    KeyMacroData record;
    // A missing assignment is replaced by a default record rather than whatever the lookup left in
    // record.
    if (!store_.GetKeyAssignment(job.selections.profile, job.selections.layer, key_code, record)) record = {};
    if (record.macro_value < 1) {
        keyboard_.SendFeature(KeyboardReports::ClearKeySlot(slot));
        return;
    }
    // Recorded macros and shortcuts (3, 7) belong in macro slots, and type 0 sends nothing, so
    // none of these takes a key slot.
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

void KeyboardCommands::UploadKeyAssignments(const JobSnapshot& job) {
    auto table = KeyboardReports::SlotTableRequest();
    // The request buffer also receives the answer: byte n holds macro slot n for 1..13, and key
    // slot k sits at byte 13 + k, so key slot 10 is byte 23.
    keyboard_.ReadSlotTable(table, table);
    slot_table_ = table;

    // Slot 13 is left as it is.
    for (int slot = 1; slot <= 12; ++slot) {
        if (job.Cancelled()) return;
        // Only occupied slots are cleared, each with an empty macro block.
        if (table[slot] == 0) continue;
        Pause(16);
        SendMacroSlot(table[slot], slot, 0, 0);
    }
    for (int slot = 1; slot <= KeyboardReports::kKeySlots; ++slot) {
        if (job.Cancelled()) return;
        if (table[13 + slot] == 0) continue;
        Pause(16);
        SendKeySlot(job, 0, slot);
    }

    std::vector<KeyMacroData> records;
    store_.LoadKeyAssignments(job.selections.profile, job.selections.layer, records);
    // Macro and key slots are numbered separately in store order, so an assignment that follows
    // two key assignments can still take macro slot 1.
    int macro_slot = 1;
    int key_slot = 1;
    for (const KeyMacroData& r : records) {
        if (job.Cancelled()) return;
        if (r.macro_type == 0) continue;
        Pause(16);
        if (r.macro_type == 3 || r.macro_type == 7)
            SendMacroSlot(r.key_code, macro_slot++, r.macro_type, r.macro_value);
        else
            SendKeySlot(job, r.key_code, key_slot++);
    }
}

void KeyboardCommands::ApplyLighting(const JobSnapshot& job) {
    const Selections& s = job.selections;
    // A light mode of 0 or below means none is shown, so the model's default mode is applied.
    const int mode = s.light_mode > 0 ? s.light_mode : job.model->default_mode;
    LightData light;
    if (!store_.GetLightData(s.lighting_profile, mode, light)) return;
    if (job.Wireless())
        keyboard_.WritePayload(KeyboardReports::WirelessLighting(light, mode, s.custom_set));
    else
        keyboard_.SendFeature(KeyboardReports::CableLighting(light, mode, s.custom_set));
}

void KeyboardCommands::ResetKeyboard(const JobSnapshot& job) {
    if (job.Wireless()) {
        keyboard_.WritePayload(KeyboardReports::WirelessResetFirst());
        Pause(1600);
        keyboard_.WritePayload(KeyboardReports::WirelessResetSecond());
    } else {
        keyboard_.SendFeature(KeyboardReports::CableReset());
        Pause(100);
    }
    // The reload is posted because this runs on the worker while the pages belong to the UI
    // thread.
    pages_.PostReloadAfterReset();
}

void KeyboardCommands::OnMusicSamples(std::span<const int16_t> samples, int index) {
    const Selections s = pages_.Snapshot();
    // Blocks that arrive while the shown mode lacks the music bit send nothing.
    if (!(s.light_mode_flags & Selections::kMusicMode)) return;
    SendMusicLevel(KeyboardReports::SampleLevel(samples, index), s.music);
}

void KeyboardCommands::SendMusicLevel(int level, const MusicLevelSettings& s) {
    pages_.PostAllKeysColour(0xFFFF00);
    // Example: a raw level of 40 at slider position 100 goes out as 80.
    keyboard_.SendFeatureNow(KeyboardReports::MusicLevel(
        s.effect, s.colour_index, KeyboardReports::ScaledMusicLevel(level, s.sensitivity_position)));
}

}  // namespace kv

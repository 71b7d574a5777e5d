#pragma once
// The command set of the current keyboard family (device types 201..299): key slots, macro
// blocks, lighting, reset and the music level, read from the store and the job's snapshot of
// the pages' selections and sent through HidKeyboard.
#include <cstdint>
#include <span>

#include "device/HidKeyboard.h"
#include "device/JobSnapshot.h"
#include "device/KeyboardReports.h"
#include "device/PageBridge.h"
#include "store/ProfileStore.h"

namespace kv {

class KeyboardCommands {
public:
    KeyboardCommands(HidKeyboard& keyboard, ProfileStore& store, PageBridge& pages);

    // Job 6: clears the occupied slots, then gives the current profile and layer's
    // assignments slots in store order (macros and shortcuts to macro slots, the rest to
    // key slots).
    void UploadKeyAssignments(const JobSnapshot& job);
    // One key-slot command for key_code from its stored assignment in the job's profile.
    void SendKeySlot(const JobSnapshot& job, int key_code, int slot);
    // One macro block as 28 feature reports: kind 3 a stored macro, kind 7 a built-in
    // shortcut, anything else clears the slot.
    void SendMacroSlot(int key_code, int slot, int kind, int value);
    // Job 7: the shown lighting mode's settings, as a feature on a cable and as a payload
    // through the receiver.
    void ApplyLighting(const JobSnapshot& job);
    // Job 10: the reset command, then the pages reload from the store.
    void ResetKeyboard(const JobSnapshot& job);
    // Audio capture thread: one level per captured block while the lighting tab shows a
    // music mode (as last published). index is the count of values the capture delivered.
    void OnMusicSamples(std::span<const int16_t> samples, int index);
    void SendMusicLevel(int level, const MusicLevelSettings& music);
    bool ReadFirmwareVersion(int& version) { return keyboard_.ReadFirmwareVersion(version); }

    // The slot table as the last upload read it (macro slots 1..13 at 1..13, key slots at 14..23).
    std::array<uint8_t, KeyboardReports::kSlotTableBytes> LastSlotTable() const { return slot_table_; }

private:
    void SendBlock(const MacroBlock& block);

    HidKeyboard& keyboard_;
    ProfileStore& store_;
    PageBridge& pages_;
    std::array<uint8_t, KeyboardReports::kSlotTableBytes> slot_table_{};
};

}  // namespace kv

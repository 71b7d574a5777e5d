#pragma once
// The command set of the legacy keyboard family (device types 200 and below): key map with
// its macros, lighting mode and parameters, custom colour sets, per-key colours, live colour
// frames and reset. Key positions come from the job's model (key_slots and light_slots).
#include <atomic>
#include <map>
#include <mutex>
#include <span>

#include "device/HidKeyboard.h"
#include "device/JobSnapshot.h"
#include "device/LegacyReports.h"
#include "device/PageBridge.h"
#include "store/ProfileStore.h"

namespace kv {

class LegacyCommands {
public:
    LegacyCommands(HidKeyboard& keyboard, ProfileStore& store, PageBridge& pages);

    // Job 6: the macros, then the key table of the current profile and layer.
    void UploadKeyMap(const JobSnapshot& job);
    // Gives every macro and shortcut key an index and uploads it; a failed chunk ends the
    // macro upload, and keys left without an index get no macro in the key map.
    void UploadMacrosLegacy(const JobSnapshot& job);
    // Job 7: the mode report after the lighting page applied a mode, else the parameters.
    void ApplyLightingLegacy(const JobSnapshot& job);
    // The lighting page's mode-apply handler calls this just before it queues job 7.
    void RequestModeReport() { send_parameters_.store(false); }
    // UI thread: the custom set chosen in the lighting page's list (device types below 200).
    void SelectCustomColourSet(const JobSnapshot& now);
    // Job 8 (every device type): colour set 0 in 8 chunks; the first failure ends it.
    void UploadKeyColours(const JobSnapshot& job);
    // The worker's live step: the keys' colours as one live frame, on a cable connection and
    // only when some key carries light (a colour of 2 or more). Before the first frame of the
    // run the live colour start goes out. True when the frame went out whole.
    bool StreamKeyColours(const JobSnapshot& job, std::span<const KeyColour> colours);
    // Job 10: the reset report, then the pages reload from the store.
    void ResetKeyboardLegacy(const JobSnapshot& job);

    // Key code -> macro index as the last macro upload assigned them.
    std::map<int, int> MacroIndices() const;

private:
    HidKeyboard& keyboard_;
    ProfileStore& store_;
    PageBridge& pages_;
    std::atomic<bool> send_parameters_{true};
    mutable std::mutex indices_mutex_;
    std::map<int, int> macro_index_;
};

}  // namespace kv

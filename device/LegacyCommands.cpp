/*
 * Sends the legacy family's settings through HidKeyboard, each command reading the store with the
 * job's selections. UploadKeyMap runs UploadMacrosLegacy first, which numbers the uploaded macros
 * and shortcuts and publishes a key-code-to-index map under a mutex. The key table is then built
 * from that map. An atomic flag kept across calls means only the first ApplyLightingLegacy call
 * sends the mode report.
 */
#include "device/LegacyCommands.h"

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

namespace kv {

namespace {

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Key-light rows of custom set i are stored under 128 + i, and UploadKeyColours sends set 0.
constexpr int kCustomSetBase = 128;

}  // namespace

LegacyCommands::LegacyCommands(HidKeyboard& keyboard, ProfileStore& store, PageBridge& pages)
    : keyboard_(keyboard), store_(store), pages_(pages) {}

std::map<int, int> LegacyCommands::MacroIndices() const {
    std::lock_guard lock(indices_mutex_);
    // Returns a copy, so callers read the map without holding the lock.
    return macro_index_;
}

void LegacyCommands::UploadMacrosLegacy(const JobSnapshot& job) {
    std::map<int, int> indices;
    std::vector<KeyMacroData> records;
    store_.LoadKeyAssignments(job.selections.profile, job.selections.layer, records);
    int c = 0;
    bool failed = false;
    for (const KeyMacroData& r : records) {
        if (r.macro_type != 3) continue;
        int play_times = 0;
        // Left empty when the macro's play times are not stored, so MacroBytes gets no count.
        std::optional<int> count;
        if (store_.GetMacroPlayTimes(r.macro_value, play_times)) count = play_times;
        std::vector<MacroRecord> events;
        store_.LoadMacroRecords(r.macro_value, events);
        const int n = static_cast<int>(events.size());
        const std::vector<uint8_t> bytes = LegacyReports::MacroBytes(count, events);
        Pause(10);
        for (int k = 0; k < LegacyReports::MacroChunkCount(n); ++k) {
            Pause(100);
            // A cancel or a failed chunk stops the whole upload. This macro gets no index and the
            // shortcuts are skipped, but the indices gathered so far are still published.
            if (job.Cancelled() || !keyboard_.WriteReport(LegacyReports::MacroChunk(bytes, n, c, k))) {
                failed = true;
                break;
            }
        }
        if (failed) break;
        // Indices count up from 0, recorded macros first and then shortcuts, so two macros and one
        // shortcut get 0, 1 and 2.
        indices[r.key_code] = c++;
    }
    if (!failed) {
        for (const KeyMacroData& r : records) {
            if (r.macro_type != 7) continue;
            Pause(10);
            keyboard_.WriteReport(LegacyReports::ShortcutChunk(r.macro_value, c));
            indices[r.key_code] = c++;
        }
    }
    std::lock_guard lock(indices_mutex_);
    macro_index_ = std::move(indices);
}

void LegacyCommands::UploadKeyMap(const JobSnapshot& job) {
    UploadMacrosLegacy(job);
    Pause(20);
    std::vector<KeyMacroData> records;
    store_.LoadKeyAssignments(job.selections.profile, job.selections.layer, records);
    // The assignments are read again and mapped through the indices just published, so a key whose
    // macro failed to upload has no index.
    const auto table = LegacyReports::KeyTable(records, job.model->key_slots, MacroIndices());
    for (int k = 0; k < LegacyReports::kKeyMapReports; ++k) {
        if (job.Cancelled()) return;
        Pause(10);
        keyboard_.WriteReport(LegacyReports::KeyMapReport(table, k));
    }
}

namespace {
int ShownMode(const JobSnapshot& job) {
    return job.selections.light_mode > 0 ? job.selections.light_mode : job.model->default_mode;
}
}  // namespace

void LegacyCommands::ApplyLightingLegacy(const JobSnapshot& job) {
    LightData light;
    if (!store_.GetLightData(job.selections.lighting_profile, ShownMode(job), light)) return;
    if (send_parameters_.load())
        keyboard_.WriteReport(LegacyReports::LightParamsReport(light));
    else
        keyboard_.WriteReport(LegacyReports::LightModeReport(light));
    // From now on this object sends only the parameters report.
    send_parameters_.store(true);
}

void LegacyCommands::SelectCustomColourSet(const JobSnapshot& now) {
    // Only device types below 200 take this command.
    if (now.device_type >= 200) return;
    LightData light;
    if (!store_.GetLightData(now.selections.lighting_profile, ShownMode(now), light)) return;
    const int index = now.selections.custom_set;
    keyboard_.SendFeature(LegacyReports::CustomSetFeature(light, index));
    // After the set is selected on the keyboard, the picture is recoloured from that set's stored
    // key lights.
    pages_.PostLightModeColor(0, 0);
    std::vector<KeyLightData> rows;
    store_.LoadKeyLights(kCustomSetBase + index, rows);
    for (const KeyLightData& row : rows) pages_.PostKeyColour(row.key_code, static_cast<uint32_t>(row.key_rgb));
}

void LegacyCommands::UploadKeyColours(const JobSnapshot& job) {
    std::vector<KeyLightData> rows;
    store_.LoadKeyLights(kCustomSetBase, rows);
    const auto table = LegacyReports::ColourTable(rows, job.model->light_slots);
    for (int i = 0; i < LegacyReports::kColourReports; ++i) {
        if (job.Cancelled()) return;
        Pause(1);
        if (!keyboard_.WriteReport(LegacyReports::ColourReport(table, i))) return;
    }
}

bool LegacyCommands::StreamKeyColours(const JobSnapshot& job, std::span<const KeyColour> colours) {
    // Live frames go only to a cable keyboard, and an all-dark frame sends nothing; false tells
    // the caller that nothing was streamed.
    if (job.connection_mode != 0) return false;
    if (!LegacyReports::FrameHasLight(colours)) return false;
    const auto table = LegacyReports::LiveTable(colours, job.model->light_slots);
    // Counted as done only once it went out, so a start that failed is tried again.
    if (!keyboard_.LiveStarted() && keyboard_.WriteReport(LegacyReports::LiveStartReport()))
        keyboard_.MarkLiveStarted();
    for (int k = 0; k < LegacyReports::kLiveReports; ++k) {
        Pause(1);
        // A failed live report ends the frame at once.
        if (!keyboard_.WriteLiveReport(LegacyReports::LiveReport(table, k))) return false;
    }
    return true;
}

void LegacyCommands::ResetKeyboardLegacy(const JobSnapshot&) {
    keyboard_.WriteReport(LegacyReports::ResetReport());
    Pause(100);
    pages_.PostReloadAfterReset();
}

}  // namespace kv

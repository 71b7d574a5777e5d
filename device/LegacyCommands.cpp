#include "device/LegacyCommands.h"

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

namespace kv {

namespace {

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

constexpr int kCustomSetBase = 128;

}  // namespace

LegacyCommands::LegacyCommands(HidKeyboard& keyboard, ProfileStore& store, const KeyboardModel& model,
                               IDeviceHost& host)
    : keyboard_(keyboard), store_(store), model_(model), host_(host) {}

std::map<int, int> LegacyCommands::MacroIndices() const {
    std::lock_guard lock(indices_mutex_);
    return macro_index_;
}

void LegacyCommands::UploadMacrosLegacy() {
    std::map<int, int> indices;
    std::vector<KeyMacroData> records;
    store_.LoadKeyAssignments(host_.CurrentProfile(), host_.CurrentLayer(), records);
    int c = 0;
    bool failed = false;
    for (const KeyMacroData& r : records) {
        if (r.macro_type != 3) continue;
        int play_times = 0;
        std::optional<int> count;
        if (store_.GetMacroPlayTimes(r.macro_value, play_times)) count = play_times;
        std::vector<MacroRecord> events;
        store_.LoadMacroRecords(r.macro_value, events);
        const int n = static_cast<int>(events.size());
        const std::vector<uint8_t> bytes = LegacyReports::MacroBytes(count, events);
        Pause(10);
        for (int k = 0; k < LegacyReports::MacroChunkCount(n); ++k) {
            Pause(100);
            if (!keyboard_.WriteReport(LegacyReports::MacroChunk(bytes, n, c, k))) {
                failed = true;
                break;
            }
        }
        if (failed) break;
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

void LegacyCommands::UploadKeyMap() {
    UploadMacrosLegacy();
    Pause(20);
    std::vector<KeyMacroData> records;
    store_.LoadKeyAssignments(host_.CurrentProfile(), host_.CurrentLayer(), records);
    const auto table = LegacyReports::KeyTable(records, model_.key_slots, MacroIndices());
    for (int k = 0; k < LegacyReports::kKeyMapReports; ++k) {
        Pause(10);
        keyboard_.WriteReport(LegacyReports::KeyMapReport(table, k));
    }
}

void LegacyCommands::ApplyLightingLegacy() {
    LightData light;
    if (!store_.GetLightData(host_.LightingProfile(), host_.CurrentLightMode(), light)) return;
    if (send_parameters_.load())
        keyboard_.WriteReport(LegacyReports::LightParamsReport(light));
    else
        keyboard_.WriteReport(LegacyReports::LightModeReport(light));
    send_parameters_.store(true);
}

void LegacyCommands::SelectCustomColourSet() {
    if (host_.CurrentDeviceType() >= 200) return;
    LightData light;
    if (!store_.GetLightData(host_.LightingProfile(), host_.CurrentLightMode(), light)) return;
    const int index = host_.CustomSetIndex();
    keyboard_.SendFeature(LegacyReports::CustomSetFeature(light, index));
    host_.SetLightModeColor(0, 0);
    std::vector<KeyLightData> rows;
    store_.LoadKeyLights(kCustomSetBase + index, rows);
    for (const KeyLightData& row : rows) host_.SetPictureKeyColour(row.key_code, static_cast<uint32_t>(row.key_rgb));
}

void LegacyCommands::UploadKeyColours() {
    std::vector<KeyLightData> rows;
    store_.LoadKeyLights(kCustomSetBase, rows);
    const auto table = LegacyReports::ColourTable(rows, model_.light_slots);
    for (int i = 0; i < LegacyReports::kColourReports; ++i) {
        Pause(1);
        if (!keyboard_.WriteReport(LegacyReports::ColourReport(table, i))) return;
    }
}

bool LegacyCommands::StreamKeyColours() {
    if (host_.CurrentConnectionMode() != 0) return false;
    const std::vector<KeyColour> colours = host_.PictureKeyColours();
    if (!LegacyReports::FrameHasLight(colours)) return false;
    const auto table = LegacyReports::LiveTable(colours, model_.light_slots);
    // Counted as done only once it went out, so a start that failed is tried again.
    if (!keyboard_.LiveStarted() && keyboard_.WriteReport(LegacyReports::LiveStartReport()))
        keyboard_.MarkLiveStarted();
    for (int k = 0; k < LegacyReports::kLiveReports; ++k) {
        Pause(1);
        if (!keyboard_.WriteLiveReport(LegacyReports::LiveReport(table, k))) return false;
    }
    return true;
}

void LegacyCommands::ResetKeyboardLegacy() {
    keyboard_.WriteReport(LegacyReports::ResetReport());
    Pause(100);
    host_.ReloadPagesAfterReset();
}

}  // namespace kv

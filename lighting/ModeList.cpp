/*
 * DefaultRows turns each layout mode into a stored row whose name is the mode's text number
 * written as decimal text. Items reads that number back as the item's text id and drops rows the
 * link or family cannot use. Selected finds the active mode among the kept items.
 */
#include "lighting/ModeList.h"

#include <string>

#include "lighting/LightControls.h"
#include "model/TextNumbers.h"

namespace kv {

using namespace lightctl;

std::vector<LightData> ModeList::DefaultRows(const KeyboardModel& model) {
    std::vector<LightData> rows;
    for (const LightModeInfo& info : model.light_modes) {
        LightData row;
        row.profile = 1;
        // Stored as text and parsed back by Items: name 305 is stored as "305" and listed with
        // text_id 305.
        row.name = std::to_string(info.name);
        row.mode = info.mode;
        row.brightness = model.default_brightness;
        row.speed = model.default_speed;
        row.direction = 0;
        row.colorful = 1;
        row.colorindex = 0;
        row.color_value = 0xFF;
        row.config_func = info.attribute;
        row.reserved = 0;
        row.status = 0;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<ModeListItem> ModeList::Items(const std::vector<LightData>& rows, int connectionMode, int deviceType) {
    const bool wireless = connectionMode == 1 || connectionMode == 2;
    std::vector<ModeListItem> items;
    for (const LightData& row : rows) {
        const auto bits = static_cast<uint32_t>(row.config_func);
        // Only a row whose bits are exactly kMusic is dropped; a mode with the music bit plus
        // others stays listed.
        if (wireless && bits == kMusic) continue;
        if (IsCurrentFamily(deviceType) && (bits & kScreen)) continue;
        items.push_back({ParseDecimalDigits(row.name), row.mode});
    }
    return items;
}

std::optional<size_t> ModeList::Selected(const std::vector<ModeListItem>& items, int activeMode) {
    // The first match wins when items share a mode. The index refers to the filtered items, not to
    // the rows.
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].mode == activeMode) return i;
    return std::nullopt;
}

}  // namespace kv

#include "lighting/ModeView.h"

#include "lighting/AreaColours.h"
#include "lighting/CapabilityTable.h"
#include "lighting/DirectionValues.h"
#include "lighting/LightColour.h"

namespace kv {

using namespace lightctl;

namespace {

// Colours of preset buttons 1..7 of every row; button 0 is "no colour" in rows 1 and 3
// (the mode's own colours) and black in row 2.
constexpr int kPresetColours[kPresetButtons] = {0, 0xFF, 0xFF00, 0xFF0000, 0xFFFF, 0xFF00FF, 0xFFFF00, 0xFFFFFF};

}  // namespace

ModeView ModeView::Of(const LightData& row, int deviceType) {
    const auto bits = static_cast<uint32_t>(row.config_func);
    ModeView v;
    v.shown = CapabilityTable::ShownControls(bits, deviceType);
    if (bits & kBrightness) v.brightness = row.brightness;
    if (bits & kSpeed) {
        v.speed = row.speed;
        v.preview.speed = row.speed;
    }
    // A mode without its own colour previews as its built-in colours, or as the preset
    // colour it uses.
    v.preview.colorful = true;
    if (const int radio = DirectionValues::CheckedRadio(bits, row.direction, deviceType)) v.checked.insert(radio);
    if (bits & kSingleColour && row.colorful == 1) v.checked.insert(kMulticolourCheck);
    if (bits & (kSingleColour | kColourEditor)) {
        v.preview.colorful = row.colorful == 1;
        v.preview.colour = row.color_value;
    }
    v.single_colour = row.color_value;
    v.editor_colour = LightColour::EditorColour(row);
    const std::pair<uint32_t, int> presetRows[] = {
        {kPresetRow1, kPresetRow1First}, {kPresetRow2, kPresetRow2First}, {kPresetRow3, kPresetRow3First}};
    for (const auto& [bit, first] : presetRows) {
        if (!(bits & bit) || row.colorindex < 0 || row.colorindex >= kPresetButtons) continue;
        v.checked.insert(first + row.colorindex);
        if (!(bits & (kSingleColour | kColourEditor)) && (row.colorindex > 0 || first == kPresetRow2First)) {
            v.preview.colorful = false;
            v.preview.colour = kPresetColours[row.colorindex];
        }
    }
    if (bits & kPainting) {
        v.picture = PictureMode::Painting;
        v.painting = true;
        v.preview.colorful = false;  // preview colour off: the keys show their painted colours
        v.preview.colour = 0;
    }
    if (bits & kMusic) {
        // The current family plays music on the keyboard itself; the picture still follows
        // the music engine once the mode is chosen.
        v.picture = PictureMode::Live;
        v.music_active = !IsCurrentFamily(deviceType);
    }
    if (bits & kScreen) {
        v.picture = PictureMode::Live;
        v.screen_active = true;
    }
    if (bits & kAreas) {
        for (int area = 1; area <= AreaColours::kAreas; ++area)
            v.checked.insert(AreaColours::CheckedButton(area, AreaColours::Get(row, area)));
    }
    return v;
}

}  // namespace kv

/*
 * Maps a lighting mode's capability bits to the page's control ids. ControlsOf lists the ids of
 * one bit, ShownControls merges them over every set bit into a set, so ids that several bits
 * share, such as the direction label, appear once. ModeControls is the whole id range the mode
 * governs, which the page hides wherever ShownControls leaves an id out.
 */
#include "lighting/CapabilityTable.h"

#include "lighting/LightControls.h"

namespace kv {
namespace {

using namespace lightctl;

void AddRange(std::vector<int>& ids, int first, int last) {
    for (int id = first; id <= last; ++id) ids.push_back(id);
}

}  // namespace

std::vector<int> CapabilityTable::ControlsOf(uint32_t bit, int deviceType) {
    std::vector<int> ids;
    switch (bit) {
        case kBrightness: return {kBrightnessLabel, kBrightnessSlider};
        case kSpeed: return {kSpeedLabel, kSpeedSlider};
        case kLeftRight: return {kDirectionLabel, kLeftRadio, kRightRadio};
        case kTopBottom: return {kDirectionLabel, kTopRadio, kBottomRadio};
        case kColourEditor: AddRange(ids, kEditorFirst, kEditorLast); return ids;
        case kSingleColour: return {kSingleColourButton, kMulticolourCheck};
        // Takes every id from the row's label up to its last preset button.
        case kPresetRow1: AddRange(ids, kPresetRow1Label, kPresetRow1First + kPresetButtons - 1); return ids;
        case kPresetRow2: AddRange(ids, kPresetRow2Label, kPresetRow2First + kPresetButtons - 1); return ids;
        case kPresetRow3: AddRange(ids, kPresetRow3Label, kPresetRow3First + kPresetButtons - 1); return ids;
        case kPainting:
            // Painting needs a colour to paint with: the single colour and the editor come along.
            ids = {kCustomSetCombo, kApplyButton, kSingleColourButton};
            AddRange(ids, kEditorFirst, kEditorLast);
            return ids;
        case kMusic:
            // The music controls come from one of two id ranges, chosen by the device family.
            if (IsCurrentFamily(deviceType))
                AddRange(ids, kMusicFamilyFirst, kMusicFamilyLast);
            else
                AddRange(ids, kMusicFirst, kMusicLast);
            return ids;
        case kAreas: AddRange(ids, kAreasFirst, kAreasLast); return ids;
        default:
            // kScreen shows nothing: the picture shows the live colours.
            return ids;
    }
}

std::set<int> CapabilityTable::ShownControls(uint32_t bits, int deviceType) {
    std::set<int> shown;
    // Visits the bits from lowest up, e.g. bits 0b101 visits 1, 2 and 4 and stops at 8; bit != 0
    // ends the loop once the top bit shifts out, where bit <= bits alone would stay true.
    for (uint32_t bit = 1; bit != 0 && bit <= bits; bit <<= 1) {
        if (!(bits & bit)) continue;
        if (bit == kTopBottom && (bits & kLeftRight)) continue;
        for (int id : ControlsOf(bit, deviceType)) shown.insert(id);
    }
    return shown;
}

const std::vector<int>& CapabilityTable::ModeControls() {
    // Built once, on first use, from every id between kBrightnessLabel and kAreasLast.
    static const std::vector<int> ids = [] {
        std::vector<int> all;
        AddRange(all, kBrightnessLabel, kAreasLast);
        return all;
    }();
    return ids;
}

}  // namespace kv

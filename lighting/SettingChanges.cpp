#include "lighting/SettingChanges.h"

#include "lighting/AreaColours.h"
#include "lighting/DirectionValues.h"
#include "lighting/LightColour.h"
#include "lighting/LightControls.h"

namespace kv {

using namespace lightctl;

const std::vector<ChangeRule>& SettingChanges::Rules() {
    // Sliders send with the wait dialog only when nothing waits: a quick second move is stored
    // and goes out with the job already queued.
    static const std::vector<ChangeRule> rules = {
        {LightChange::Brightness, WhenPainting::Either, LightField::Brightness, 7, true, true},
        {LightChange::Speed, WhenPainting::Either, LightField::Speed, 7, true, true},
        {LightChange::Direction, WhenPainting::Either, LightField::Direction, 7, true, true},
        {LightChange::Preset, WhenPainting::Either, LightField::Colorindex, 7, true, true},
        {LightChange::Multicolour, WhenPainting::Either, LightField::Colorful, 7, false, false},
        {LightChange::ColourEdited, WhenPainting::Outside, LightField::ColorValue, 7, false, false},
        // While painting the colour is only the brush; the keys go out when painted.
        {LightChange::ColourEdited, WhenPainting::While, LightField::ColorValue, 0, false, false},
        {LightChange::Area, WhenPainting::Either, LightField::AreaNibble, 7, false, false},
        {LightChange::KeyPainted, WhenPainting::Either, LightField::KeyColours, 8, false, true},
        // The legacy family switches sets by its own command from the page, not by a job.
        {LightChange::CustomSet, WhenPainting::Either, LightField::None, 0, false, false},
    };
    return rules;
}

const ChangeRule* SettingChanges::RuleFor(LightChange change, bool painting) {
    for (const ChangeRule& rule : Rules()) {
        if (rule.change != change) continue;
        if (rule.when == WhenPainting::Either || (rule.when == WhenPainting::While) == painting) return &rule;
    }
    return nullptr;
}

ChangeAction SettingChanges::After(LightChange change, bool painting, bool queueEmpty) {
    const ChangeRule* rule = RuleFor(change, painting);
    if (!rule || rule->job == 0) return {};
    if (rule->only_when_idle && !queueEmpty) return ChangeAction{rule->job, false, false, true};
    // The painted keys go out on every stroke: each stroke is one upload with its dialog.
    return ChangeAction{rule->job, rule->wait_dialog, false, !rule->wait_dialog};
}

ChangeAction SettingChanges::ModeSelected(uint32_t bits) {
    if (!(bits & kPainting) && (bits & (kMusic | kScreen))) return {};
    return ChangeAction{7, true, true};
}

bool SettingChanges::Store(LightData& row, const LightEdit& edit, int deviceType) {
    switch (edit.change) {
        case LightChange::Brightness: row.brightness = edit.value; return true;
        case LightChange::Speed: row.speed = edit.value; return true;
        case LightChange::Direction: {
            const std::optional<int> value = DirectionValues::Stored(edit.value, deviceType);
            if (!value) return false;
            row.direction = *value;
            return true;
        }
        case LightChange::Preset:
            for (int first : {kPresetRow1First, kPresetRow2First, kPresetRow3First}) {
                if (edit.value >= first && edit.value < first + kPresetButtons) {
                    row.colorindex = edit.value - first;
                    return true;
                }
            }
            return false;
        case LightChange::Multicolour:
            row.colorful = edit.value != 0 ? 1 : 0;
            if (!row.colorful) row.color_value = LightColour::kAfterMulticolour;
            return true;
        case LightChange::ColourEdited:
            // Picking a colour ends multicolour: the mode shows the picked colour.
            row.colorful = 0;
            row.color_value = edit.value & 0xFFFFFF;
            return true;
        case LightChange::Area: {
            const std::optional<AreaButton> button = AreaColours::FromButton(edit.value);
            return button && AreaColours::Set(row, button->area, button->choice);
        }
        case LightChange::KeyPainted:
        case LightChange::CustomSet: return false;
    }
    return false;
}

}  // namespace kv

#pragma once
// How the lighting page shows one mode's row: which controls, what they hold, which are
// checked, and the picture's state. The page applies it to its controls as given.
#include <cstdint>
#include <set>

#include "lighting/LightControls.h"
#include "store/LightData.h"

namespace kv {

// What the keyboard picture's preview is given (its own KeyColour draws it).
struct PreviewSettings {
    bool colorful = false;  // SetLightModeColor's first argument
    int colour = 0;         // 0x00BBGGRR, shown steady when not colorful
    int speed = 1;          // SetLightSpeed, 1..4
};

struct ModeView {
    std::set<int> shown;    // every other control of CapabilityTable::ModeControls is hidden
    std::set<int> checked;  // radios, preset, area buttons and the multicolour check to check
    int brightness = 0;     // slider 75; 0 when the mode has no brightness
    int speed = 0;          // slider 77; 0 when the mode has no speed
    int single_colour = 0;  // button 112
    int editor_colour = 0;  // palette, sliders 120..122 and edits 123..125
    lightctl::PictureMode picture = lightctl::PictureMode::Preview;
    PreviewSettings preview;  // SetLightModeColor and SetLightSpeed of the picture
    bool painting = false;
    bool music_active = false;  // the visualiser's live colours (types outside 200..299)
    bool screen_active = false;

    static ModeView Of(const LightData& row, int deviceType);
};

}  // namespace kv

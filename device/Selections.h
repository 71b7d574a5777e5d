#pragma once
// What the pages have chosen, as the device jobs and the audio thread read it. The pages
// publish a new value on the UI thread (SelectionBoard); a job takes one copy when it starts
// and keeps it to the end, so a change during a long upload never mixes two selections.
#include <cstdint>
#include <memory>
#include <vector>

#include "device/LegacyReports.h"

namespace kv {

// The level sender's settings (kept in memory only).
struct MusicLevelSettings {
    int effect = 1;                  // item data of the chosen music effect (low byte is sent)
    int colour_index = 0;            // 0..6, the selected colour button
    int sensitivity_position = 100;  // slider 0..200; the sensitivity is position / 50
    int capture_period_ms = 33;      // 33, 66 or 99: one level per captured block of this length
};

// The spectrum picture's settings (the stored music layer of the other families).
struct VisualizerSettings {
    int fore_mode = 15;  // colour table modes
    int fore_amplitude = 270;
    int back_mode = 0;
    int back_brightness = 100;  // percent
};

struct Selections {
    static constexpr int kLightingTab = 3;
    static constexpr uint32_t kMusicMode = 0x200;
    static constexpr uint32_t kScreenMode = 0x400;

    // The key-assignment page: its profile and Fn layer.
    int profile = 1;
    int layer = 0;
    // The lighting page: its profile (1: lighting is shared), the mode it shows, the index
    // (0..2) selected in its custom set list and the capability bits of the shown mode.
    int lighting_profile = 1;
    int light_mode = 0;
    int custom_set = 0;
    uint32_t light_mode_flags = 0;
    MusicLevelSettings music;
    VisualizerSettings visualizer;
    // The window: shown or hidden in the tray, and the tab in front.
    bool window_visible = false;
    int tab = 0;

    // A music or screen mode is the keyboard's lighting, shown or not: it keeps following the
    // sound or the screen with the window in the tray or another page in front.
    bool LiveLightingChosen() const { return (light_mode_flags & (kMusicMode | kScreenMode)) != 0; }
    // Someone can see the lighting page's picture.
    bool LightingPageSeen() const { return window_visible && tab == kLightingTab; }
};

}  // namespace kv

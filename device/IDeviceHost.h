#pragma once
// What the command sets take from the main window: the selections of its pages, the music
// settings, the lighting page's keyboard picture, and the reload of pages after a reset.
// Called from the device worker, from the audio capture thread (music level) and from the
// UI thread (custom colour set); the window marshals whatever touches widgets.
#include <cstdint>
#include <vector>

#include "device/LegacyReports.h"

namespace kv {

// The level sender's settings (kept in memory only).
struct MusicLevelSettings {
    int effect = 1;                  // item data of the chosen music effect (low byte is sent)
    int colour_index = 0;            // 0..6, the selected colour button
    int sensitivity_position = 100;  // slider 0..200; the sensitivity is position / 50
};

class IDeviceHost {
public:
    virtual ~IDeviceHost() = default;

    virtual int CurrentDeviceType() const = 0;
    // 0 cable, 1 or 2 wireless, -1 none (as the last device refresh found it).
    virtual int CurrentConnectionMode() const = 0;

    // The key-assignment page: its profile and Fn layer.
    virtual int CurrentProfile() const = 0;
    virtual int CurrentLayer() const = 0;

    // The lighting page: its profile (1: lighting is shared), the mode it shows, and the
    // index (0..2) selected in its custom set list.
    virtual int LightingProfile() const = 0;
    virtual int CurrentLightMode() const = 0;
    virtual int CustomSetIndex() const = 0;

    // The tab shown (3 = lighting) and the capability bits of the shown mode (0x200 music).
    virtual int CurrentTab() const = 0;
    virtual uint32_t CurrentLightModeFlags() const = 0;
    virtual MusicLevelSettings MusicSettings() const = 0;

    // The lighting page's keyboard picture.
    virtual std::vector<KeyColour> PictureKeyColours() const = 0;
    virtual void SetAllPictureKeysColour(uint32_t colour) = 0;
    virtual void SetPictureKeyColour(int key_code, uint32_t colour) = 0;
    virtual void SetLightModeColor(int mode, int colour) = 0;

    // After a reset: the macro page, the profile list with its assignments and the lighting
    // page reload from the store.
    virtual void ReloadPagesAfterReset() = 0;
};

}  // namespace kv

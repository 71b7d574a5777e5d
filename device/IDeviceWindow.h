#pragma once
// What the device worker needs from the main window. Calls come from the worker thread;
// the window marshals whatever touches widgets to the UI thread.
#include <cstdint>

namespace kv {

struct DeviceState {
    bool present = false;      // some command-capable interface is open
    bool matched = false;      // some catalogue mode was recognised
    int connection_mode = -1;  // 0 cable, 1 and 2 wireless, -1 none
};

class IDeviceWindow {
public:
    virtual ~IDeviceWindow() = default;

    // The home page's device list: every catalogue keyboard absent, then those found present.
    virtual void MarkAllKeyboardsAbsent() = 0;
    virtual void MarkKeyboardPresent(int deviceType) = 0;
    // The device-state display after a refresh (status line, tab column).
    virtual void ShowDeviceState(const DeviceState& state) = 0;
    // Disabled while a job runs so that the user cannot start another one meanwhile.
    virtual void EnableWindow(bool enable) = 0;
    virtual bool IsWindowVisible() const = 0;
    virtual int CurrentTab() const = 0;
    // Capability bits of the lighting mode the lighting page shows (0x200 music, 0x400 screen).
    virtual uint32_t CurrentLightModeFlags() const = 0;
    // Job 5: reload the pages the layout enables, then hand the remap table to the filter.
    virtual void ApplyProfile() = 0;
    // Job 1, after its refresh.
    virtual void StartMusicEngine() = 0;
    // Jobs 12 to 15.
    virtual void CheckSoftwareVersion() = 0;
    virtual void CheckFirmwareVersion() = 0;
    virtual void DownloadSoftware() = 0;
    virtual void DownloadFirmware() = 0;
    // The idle step while the lighting tab shows a music or screen mode on a legacy keyboard.
    virtual void LiveColourStep() = 0;
    // One macro from the playback queue.
    virtual void PlayMacro(int macroId) = 0;
};

}  // namespace kv

#pragma once
// What the device worker and presence show in the main window. Calls come from the worker
// thread; the window posts whatever touches widgets to the UI thread and never blocks.
#include <cstdint>
#include <vector>

namespace kv {

struct DeviceState {
    bool present = false;      // some command-capable interface is open
    bool matched = false;      // some catalogue mode was recognised
    int connection_mode = -1;  // 0 cable, 1 and 2 wireless, -1 none
    // A keyboard of ours is there but the system refused to open it (no access right).
    bool access_denied = false;
    // Device types of the catalogue keyboards found.
    std::vector<int> present_types;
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
    // A job that the wait dialog stands for has ended.
    virtual void CloseWaitDialog() = 0;
};

}  // namespace kv

#pragma once
// Carries out the current profile's assignments when the key filter reports their keys: key
// functions and media keys held as long as the key, mouse buttons, the built-in shortcuts,
// and macros queued for the device worker. Runs on the filter's event thread.
#include "device/IMonitorProxy.h"
#include "device/LockedQueue.h"

namespace kv {

class VHidev;
namespace HidUsbFilter {
class FilterMonitor;
}

class AssignmentExecutor : public HidUsbFilter::IMonitorProxy {
public:
    AssignmentExecutor(const HidUsbFilter::FilterMonitor& monitor, VHidev& device, LockedQueue<int>& macros);

    // Always 0, so every proxy sees every event.
    int OnKeyEvent(int keyCode, int page, bool pressed) override;
    // The shortcut of `value` (1..15), 10 ms between steps, then everything released.
    void PlayShortcut(int value);

    // The mouse button bit of a stored mouse value, -1 for values without one.
    static int MouseButtonBit(int value);

private:
    const HidUsbFilter::FilterMonitor& monitor_;
    VHidev& device_;
    LockedQueue<int>& macros_;
};

}  // namespace kv

#pragma once
// Which keyboard is attached: reacts to HID interfaces arriving and leaving, re-opens the
// keyboard and recognises the catalogue mode it is connected in.
#include <mutex>
#include <string>
#include <vector>

#include "device/IDeviceWindow.h"
#include "device/LockedQueue.h"
#include "model/CatalogueEntry.h"

namespace kv {

class HidKeyboard;

class DevicePresence {
public:
    static constexpr int kArrival = 0x8000;
    static constexpr int kRemoval = 0x8004;
    // The device notifier lost track (its event queue overflowed): look again.
    static constexpr int kRescan = 0x0007;

    DevicePresence(HidKeyboard& keyboard, LockedQueue<int>& jobs, IDeviceWindow& window);

    // The catalogue's mode list (read once at start-up).
    void SetModeList(std::vector<CatalogueEntry> modes);
    std::vector<CatalogueEntry> ModeList() const;

    // A device-interface event from the system (UI side): queues job 2 on the arrival of one
    // of our interfaces (or a rescan), job 3 on the removal of one that was present. The
    // interfaces of one keyboard arrive one after another: while a refresh is still waiting
    // in the queue, it covers the next arrival too.
    void OnDeviceChange(int event, const std::string& path);

    // The body of jobs 1, 2 and 3 (device worker): re-open, recognise, show the state.
    void Refresh(int currentDeviceType);

    DeviceState State() const;
    bool Present() const;
    bool Matched() const;

private:
    HidKeyboard& keyboard_;
    LockedQueue<int>& jobs_;
    IDeviceWindow& window_;

    mutable std::mutex mutex_;  // the mode list's present flags and the state below
    std::vector<CatalogueEntry> modes_;
    DeviceState state_;
    // A refresh is between its re-open and its result: a removal now may not be in it yet.
    bool refreshing_ = false;
};

}  // namespace kv

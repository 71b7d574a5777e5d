#pragma once
// The main window's side of the device: the job and macro queues, presence, the device
// worker with its job table, the bridge to the pages, device notifications and both command
// sets.
#include <functional>
#include <memory>
#include <string>

#include "device/DevicePresence.h"
#include "device/DeviceWorker.h"
#include "device/LockedQueue.h"
#include "device/PageBridge.h"
#include "device/RemapTableSlot.h"
#include "model/CurrentModel.h"

namespace kv {

class DeviceNotifier;
class HidKeyboard;
class KeyboardCommands;
class LegacyCommands;
class ProfileStore;

class DeviceLink {
public:
    // post runs a task on the UI thread later (the pages' updates from the device threads).
    DeviceLink(HidKeyboard& keyboard, ProfileStore& store, const CurrentModel& model, IDeviceWindow& window,
               PageBridge::Poster post);
    ~DeviceLink();

    LockedQueue<int>& Jobs() { return jobs_; }
    LockedQueue<int>& Macros() { return macros_; }
    DevicePresence& Presence() { return presence_; }
    DeviceWorker& Worker() { return *worker_; }
    HidKeyboard& Keyboard() { return keyboard_; }
    PageBridge& Pages() { return pages_; }
    RemapTableSlot& Remap() { return remap_; }
    const RemapTableSlot& Remap() const { return remap_; }

    // Follows hidraw through udev and, when given, the simulator folder; events go to `post`
    // on the notifier's thread.
    bool WatchDevices(const std::string& simulatorDir, std::function<void(int, const std::string&)> post);
    void StopWatching();

private:
    HidKeyboard& keyboard_;
    LockedQueue<int> jobs_;
    LockedQueue<int> macros_;
    PageBridge pages_;
    RemapTableSlot remap_;
    DevicePresence presence_;
    std::unique_ptr<KeyboardCommands> commands_;
    std::unique_ptr<LegacyCommands> legacy_;
    std::unique_ptr<DeviceWorker> worker_;
    std::unique_ptr<DeviceNotifier> notifier_;
};

}  // namespace kv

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

class AssignmentExecutor;
class DeviceNotifier;
class HidApi;
class MacroPlayer;
class VHidev;
namespace HidUsbFilter {
class FilterMonitor;
}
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

    // The bridge to the driver service: the virtual device on `backend`, the key filter on
    // `socketPath`, the execution of assignments and macro playback. Before the worker starts.
    void CreateBridge(const std::string& socketPath);
    // The driver check found the virtual device: key events are carried out from now on and
    // the pages' applies reach the key filter.
    void BridgeReady();
    VHidev* VirtualDevice() const { return vhidev_.get(); }
    HidUsbFilter::FilterMonitor* Monitor() const { return monitor_.get(); }

    // Follows hidraw through udev and, when given, the simulator folder; events go to `post`
    // on the notifier's thread.
    bool WatchDevices(const std::string& simulatorDir, std::function<void(int, const std::string&)> post);
    void StopWatching();

private:
    HidKeyboard& keyboard_;
    ProfileStore& store_;
    LockedQueue<int> jobs_;
    LockedQueue<int> macros_;
    PageBridge pages_;
    RemapTableSlot remap_;
    DevicePresence presence_;
    std::unique_ptr<KeyboardCommands> commands_;
    std::unique_ptr<LegacyCommands> legacy_;
    std::unique_ptr<VHidev> vhidev_;
    std::unique_ptr<HidUsbFilter::FilterMonitor> monitor_;
    std::unique_ptr<AssignmentExecutor> executor_;
    std::unique_ptr<MacroPlayer> macro_player_;
    std::unique_ptr<DeviceWorker> worker_;
    std::unique_ptr<DeviceNotifier> notifier_;
};

}  // namespace kv

#pragma once
// The main window's side of the device: the job queue, presence, the device worker with
// its job table, the player of assignments, the bridge to the pages, device notifications
// and both command sets.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "device/DevicePresence.h"
#include "device/DeviceWorker.h"
#include "device/LockedQueue.h"
#include "device/PageBridge.h"
#include "device/RemapTableSlot.h"
#include "execution/AssignmentEngine.h"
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
class LiveLighting;
class ProfileStore;

class DeviceLink {
public:
    // post runs a task on the UI thread later (the pages' updates from the device threads).
    DeviceLink(HidKeyboard& keyboard, ProfileStore& store, const CurrentModel& model, IDeviceWindow& window,
               PageBridge::Poster post);
    ~DeviceLink();

    // Where the screen mode keeps the desktop portal's restore token (Wayland): the settings file.
    void SetScreenCastSettings(const std::string& settingsFile);

    LockedQueue<int>& Jobs() { return jobs_; }
    DevicePresence& Presence() { return presence_; }
    DeviceWorker& Worker() { return *worker_; }
    HidKeyboard& Keyboard() { return keyboard_; }
    PageBridge& Pages() { return pages_; }
    RemapTableSlot& Remap() { return remap_; }
    const RemapTableSlot& Remap() const { return remap_; }

    // The bridge to the driver service on `socketPath`: the virtual device, the key filter,
    // the player of assignments. `storedAction` gets the other-data id of a pressed key's
    // program, web address, text or profile switch on the player thread (it posts it to the
    // window). Before the worker starts.
    void CreateBridge(const std::string& socketPath, std::function<void(int id)> storedAction);
    // Which built-in shortcuts the desktop performs itself, and performing one on the UI
    // thread (false: the key chord plays instead). Set before the bridge is ready.
    void SetDesktopShortcuts(std::function<bool(int)> handles, std::function<bool(int)> perform) {
        desktop_handles_ = std::move(handles);
        desktop_perform_ = std::move(perform);
    }
    // The driver check found the virtual device: key events are carried out from now on and
    // the pages' applies reach the key filter.
    void BridgeReady();
    VHidev* VirtualDevice() const { return vhidev_.get(); }
    HidUsbFilter::FilterMonitor* Monitor() const { return monitor_.get(); }
    MacroPlayer* Player() const { return player_.get(); }
    // The way out: what plays is cancelled and the table cleared, waiting at most `wait`
    // (a service that does not answer lets go of everything when the connections close).
    void Halt(std::chrono::milliseconds wait);
    // Every apply so far is carried out and the player has nothing left to write.
    bool Settled() const;

    // The version the keyboard gave at its last detection; -1 when it gave none.
    int FirmwareVersion() const { return firmware_version_.load(); }

    // Follows hidraw through udev and, when given, the simulator folder; events go to `post`
    // on the notifier's thread.
    bool WatchDevices(const std::string& simulatorDir, std::function<void(int, const std::string&)> post);
    void StopWatching();

private:
    HidKeyboard& keyboard_;
    ProfileStore& store_;
    LockedQueue<int> jobs_;
    std::atomic<int> firmware_version_{-1};
    PageBridge pages_;
    RemapTableSlot remap_;
    DevicePresence presence_;
    std::unique_ptr<KeyboardCommands> commands_;
    std::unique_ptr<LegacyCommands> legacy_;
    std::unique_ptr<LiveLighting> live_;  // the live step of the worker below
    std::unique_ptr<VHidev> vhidev_;
    std::unique_ptr<HidUsbFilter::FilterMonitor> monitor_;
    std::unique_ptr<MacroPlayer> player_;
    std::unique_ptr<AssignmentExecutor> executor_;
    std::unique_ptr<DeviceWorker> worker_;
    std::unique_ptr<DeviceNotifier> notifier_;
    std::function<bool(int)> desktop_handles_;
    std::function<bool(int)> desktop_perform_;
};

}  // namespace kv

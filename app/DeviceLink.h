#pragma once
// The main window's side of the device: the job and macro queues, the wait-dialog slot,
// presence, the device worker, device notifications and both command sets.
#include <memory>
#include <string>

#include "device/DevicePresence.h"
#include "device/DeviceWorker.h"
#include "device/IDeviceHost.h"
#include "device/LockedQueue.h"
#include "device/WaitDialogSlot.h"

namespace kv {

class DeviceNotifier;
class HidKeyboard;
class KeyboardCommands;
class LegacyCommands;
struct KeyboardModel;
class ProfileStore;

class DeviceLink : public IDeviceHost {
public:
    DeviceLink(HidKeyboard& keyboard, ProfileStore& store, const KeyboardModel& model, IDeviceWindow& window);
    ~DeviceLink() override;

    LockedQueue<int>& Jobs() { return jobs_; }
    LockedQueue<int>& Macros() { return macros_; }
    WaitDialogSlot& WaitSlot() { return wait_slot_; }
    DevicePresence& Presence() { return presence_; }
    DeviceWorker& Worker() { return *worker_; }
    HidKeyboard& Keyboard() { return keyboard_; }

    // Follows hidraw through udev and, when given, the simulator folder; events go to `post`
    // on the notifier's thread.
    bool WatchDevices(const std::string& simulatorDir, std::function<void(int, const std::string&)> post);
    void StopWatching();

    // IDeviceHost: what the pages would say; they arrive with their own issues.
    int CurrentDeviceType() const override { return worker_->CurrentDeviceType(); }
    int CurrentConnectionMode() const override { return presence_.State().connection_mode; }
    int CurrentProfile() const override;
    int CurrentLayer() const override { return 0; }
    int LightingProfile() const override { return 1; }
    int CurrentLightMode() const override;
    int CustomSetIndex() const override { return 0; }
    int CurrentTab() const override { return window_.CurrentTab(); }
    uint32_t CurrentLightModeFlags() const override { return window_.CurrentLightModeFlags(); }
    MusicLevelSettings MusicSettings() const override { return {}; }
    std::vector<KeyColour> PictureKeyColours() const override { return {}; }
    void SetAllPictureKeysColour(uint32_t) override {}
    void SetPictureKeyColour(int, uint32_t) override {}
    void SetLightModeColor(int, int) override {}
    void ReloadPagesAfterReset() override {}

private:
    HidKeyboard& keyboard_;
    ProfileStore& store_;
    const KeyboardModel& model_;
    IDeviceWindow& window_;
    LockedQueue<int> jobs_;
    LockedQueue<int> macros_;
    WaitDialogSlot wait_slot_;
    DevicePresence presence_;
    std::unique_ptr<KeyboardCommands> commands_;
    std::unique_ptr<LegacyCommands> legacy_;
    std::unique_ptr<DeviceWorker> worker_;
    std::unique_ptr<DeviceNotifier> notifier_;
};

}  // namespace kv

#include "app/DeviceLink.h"

#include "device/HidKeyboard.h"
#include "device/KeyboardCommands.h"
#include "device/LegacyCommands.h"
#include "device/SimProtocol.h"
#include "model/KeyboardModel.h"
#include "platform/DeviceNotifier.h"
#include "store/ProfileStore.h"

namespace kv {

DeviceLink::DeviceLink(HidKeyboard& keyboard, ProfileStore& store, const KeyboardModel& model, IDeviceWindow& window)
    : keyboard_(keyboard),
      store_(store),
      model_(model),
      window_(window),
      presence_(keyboard, jobs_, window),
      commands_(std::make_unique<KeyboardCommands>(keyboard, store, *this)),
      legacy_(std::make_unique<LegacyCommands>(keyboard, store, model, *this)) {
    DeviceCommands commands;
    commands.upload_key_assignments = [this] { commands_->UploadKeyAssignments(); };
    commands.upload_key_map = [this] { legacy_->UploadKeyMap(); };
    commands.apply_lighting = [this] { commands_->ApplyLighting(); };
    commands.apply_lighting_legacy = [this] { legacy_->ApplyLightingLegacy(); };
    commands.upload_key_colours = [this] { legacy_->UploadKeyColours(); };
    commands.reset_keyboard = [this] { commands_->ResetKeyboard(); };
    commands.reset_keyboard_legacy = [this] { legacy_->ResetKeyboardLegacy(); };
    worker_ = std::make_unique<DeviceWorker>(presence_, jobs_, macros_, wait_slot_, window, std::move(commands));
    // New work starts at once rather than at the next 16 ms step.
    jobs_.SetPushHook([this] { worker_->Wake(); });
    macros_.SetPushHook([this] { worker_->Wake(); });
}

DeviceLink::~DeviceLink() {
    StopWatching();
    worker_.reset();  // waits for a running job before the command sets go
}

bool DeviceLink::WatchDevices(const std::string& simulatorDir, std::function<void(int, const std::string&)> post) {
    notifier_ = std::make_unique<DeviceNotifier>(std::move(post));
    bool any = notifier_->WatchUdev();
    if (!simulatorDir.empty()) {
        any = notifier_->WatchFolder(simulatorDir, [simulatorDir](const std::string& entry) {
            return sim::DevicePathForEntryName(simulatorDir, entry).value_or(std::string());
        }) || any;
    }
    return any && notifier_->Start();
}

void DeviceLink::StopWatching() {
    if (notifier_) notifier_->Stop();
}

int DeviceLink::CurrentProfile() const {
    const int active = store_.GetActiveProfile();
    return active > 0 ? active : 1;
}

int DeviceLink::CurrentLightMode() const {
    const int active = store_.GetActiveLightMode(1);
    return active > 0 ? active : model_.default_mode;
}

}  // namespace kv

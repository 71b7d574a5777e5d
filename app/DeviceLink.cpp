#include "app/DeviceLink.h"

#include "device/HidKeyboard.h"
#include "device/KeyboardCommands.h"
#include "device/LegacyCommands.h"
#include "device/SimProtocol.h"
#include "platform/DeviceNotifier.h"
#include "store/ProfileStore.h"

namespace kv {

DeviceLink::DeviceLink(HidKeyboard& keyboard, ProfileStore& store, const CurrentModel& model, IDeviceWindow& window,
                       PageBridge::Poster post)
    : keyboard_(keyboard),
      pages_(std::move(post)),
      presence_(keyboard, jobs_, window),
      commands_(std::make_unique<KeyboardCommands>(keyboard, store, pages_)),
      legacy_(std::make_unique<LegacyCommands>(keyboard, store, pages_)),
      worker_(std::make_unique<DeviceWorker>(presence_, jobs_, macros_, window, pages_.Board(), model)) {
    using W = DeviceWorker;
    JobTable& table = worker_->Table();
    KeyboardCommands& current = *commands_;
    LegacyCommands& legacy = *legacy_;
    table.Register(W::kUploadAssignments,
                   ByFamily([&current](const JobSnapshot& j) { current.UploadKeyAssignments(j); },
                            [&legacy](const JobSnapshot& j) { legacy.UploadKeyMap(j); }));
    table.Register(W::kApplyLighting, ByFamily([&current](const JobSnapshot& j) { current.ApplyLighting(j); },
                                               [&legacy](const JobSnapshot& j) { legacy.ApplyLightingLegacy(j); }));
    // Every family takes the colour set in the legacy form.
    table.Register(W::kUploadKeyColours, [&legacy](const JobSnapshot& j) { legacy.UploadKeyColours(j); });
    table.Register(W::kResetKeyboard, ByFamily([&current](const JobSnapshot& j) { current.ResetKeyboard(j); },
                                               [&legacy](const JobSnapshot& j) { legacy.ResetKeyboardLegacy(j); }));
    // A changed selection may start the live colour step.
    pages_.Board().SetChangeHook([this] { worker_->Wake(); });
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

}  // namespace kv

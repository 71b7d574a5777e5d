#include "app/DeviceLink.h"

#include "device/AssignmentExecutor.h"
#include "device/FilterMonitor.h"
#include "device/HidKeyboard.h"
#include "device/KeyboardCommands.h"
#include "device/LegacyCommands.h"
#include "device/MacroPlayer.h"
#include "device/VHidev.h"
#include "platform/DeviceNotifier.h"
#include "store/ProfileStore.h"
#include "wire/SimProtocol.h"

namespace kv {

DeviceLink::DeviceLink(HidKeyboard& keyboard, ProfileStore& store, const CurrentModel& model, IDeviceWindow& window,
                       PageBridge::Poster post)
    : keyboard_(keyboard),
      store_(store),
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
    if (macro_player_) macro_player_->Cancel();
    worker_.reset();  // waits for a running job before the command sets go
    remap_.SetTarget(nullptr);
    monitor_.reset();  // stops the reader and clears the table
    if (vhidev_) vhidev_->ResetVirtualReports();
}

void DeviceLink::CreateBridge(const std::string& socketPath) {
    vhidev_ = std::make_unique<VHidev>(socketPath);
    monitor_ = std::make_unique<HidUsbFilter::FilterMonitor>(store_, *vhidev_, socketPath);
    executor_ = std::make_unique<AssignmentExecutor>(*monitor_, *vhidev_, macros_);
    macro_player_ = std::make_unique<MacroPlayer>(store_, *vhidev_);
    worker_->SetMacroPlayer(macro_player_.get());
}

void DeviceLink::BridgeReady() {
    vhidev_->ResetVirtualReports();
    monitor_->RegisterProxy(executor_.get(), &AssignmentExecutor::OnKeyEvent, 0);
    monitor_->OpenFilter();
    remap_.SetTarget(monitor_.get());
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

#include "app/DeviceLink.h"

#include "device/HidKeyboard.h"
#include "device/KeyboardCommands.h"
#include "device/LegacyCommands.h"
#include "execution/AssignmentExecutor.h"
#include "execution/FilterMonitor.h"
#include "execution/MacroPlayer.h"
#include "execution/StoredMacros.h"
#include "execution/VHidev.h"
#include "lighting/LiveLighting.h"
#include "platform/DeviceNotifier.h"
#include "platform/Settings.h"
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
      worker_(std::make_unique<DeviceWorker>(presence_, jobs_, window, pages_.Board(), model)) {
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
    // The firmware check after each detection reads the keyboard's version; the status of
    // keyvanectl shows it. (Asking the update service for a newer one is the update's work.)
    table.Register(W::kFirmwareCheck, [this](const JobSnapshot&) {
        int version = 0;
        firmware_version_ = keyboard_.ReadFirmwareVersion(version) ? version : -1;
    });
    // The music and screen modes: colours streamed by the legacy family, levels by the current.
    live_ = std::make_unique<LiveLighting>(
        pages_,
        [&legacy](const JobSnapshot& j, std::span<const KeyColour> colours) {
            return legacy.StreamKeyColours(j, colours);
        },
        [&current](std::span<const int16_t> block) { current.OnMusicSamples(block, static_cast<int>(block.size())); });
    worker_->SetLiveStep(live_.get());
    pages_.SetLightingCommands([&legacy] { legacy.RequestModeReport(); },
                               [this, &legacy] { legacy.SelectCustomColourSet(worker_->Snapshot()); });
    // A changed selection may start the live colour step.
    pages_.Board().SetChangeHook([this] { worker_->Wake(); });
}

void DeviceLink::SetScreenCastSettings(const std::string& settingsFile) {
    if (settingsFile.empty()) return;
    // Read and written on the screen's own threads, each time through a settings object of
    // that thread (QSettings objects are not shared between threads).
    live_->SetScreenTokens(
        {[settingsFile] { return Settings::AtPath(settingsFile).ReadScreenCastToken(); },
         [settingsFile](const std::string& token) { Settings::AtPath(settingsFile).WriteScreenCastToken(token); }});
}

DeviceLink::~DeviceLink() {
    StopWatching();
    worker_.reset();  // waits for a running job before the command sets go
    live_.reset();    // its recording thread may still send a level through the command set
    remap_.SetTarget(nullptr);
    monitor_.reset();  // stops the reader and clears the table
    player_.reset();   // cancels what plays and releases every virtual key
}

void DeviceLink::CreateBridge(const std::string& socketPath, std::function<void(int id)> storedAction) {
    vhidev_ = std::make_unique<VHidev>(socketPath);
    auto desktop = [this](int value) { return desktop_handles_ && desktop_handles_(value); };
    auto actions = [this, storedAction = std::move(storedAction)](const EngineOutput& action) {
        if (action.type == EngineOutput::Type::kStoredAction) return storedAction(action.value);
        // The desktop does it on the UI thread; when it has no way, the key chord plays.
        pages_.Post([this, value = action.value] {
            if (!desktop_perform_ || !desktop_perform_(value)) player_->PlayChord(value);
        });
    };
    player_ =
        std::make_unique<MacroPlayer>(*vhidev_, StoredMacros::From(store_), std::move(desktop), std::move(actions));
    monitor_ = std::make_unique<HidUsbFilter::FilterMonitor>(store_, socketPath);
    monitor_->SetKeyMapHook([this](AssignmentEngine::KeyMap map) { player_->SetTable(std::move(map)); });
    monitor_->SetReleaseHook([this] { player_->Cancel(); });
    executor_ = std::make_unique<AssignmentExecutor>(*player_);
}

void DeviceLink::Halt(std::chrono::milliseconds wait) {
    const auto end = std::chrono::steady_clock::now() + wait;
    const auto left = [end] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::max(end - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration::zero()));
    };
    if (player_) player_->Cancel();
    if (monitor_) monitor_->ClearRemapTable();
    if (player_) player_->WaitIdle(left());
    if (monitor_) monitor_->WaitApplied(left());
}

bool DeviceLink::Settled() const {
    return (!monitor_ || monitor_->WaitApplied(std::chrono::milliseconds(0))) && (!player_ || player_->Idle());
}

void DeviceLink::BridgeReady() {
    player_->Cancel();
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

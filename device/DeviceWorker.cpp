#include "device/DeviceWorker.h"

#include <thread>

namespace kv {

DeviceWorker::DeviceWorker(DevicePresence& presence, LockedQueue<int>& jobs, LockedQueue<int>& macros,
                           WaitDialogSlot& waitSlot, IDeviceWindow& window, DeviceCommands commands)
    : presence_(presence),
      jobs_(jobs),
      macros_(macros),
      wait_slot_(waitSlot),
      window_(window),
      commands_(std::move(commands)) {}

DeviceWorker::~DeviceWorker() {
    // The step uses this object; it must be over before the members go.
    while (!Stop()) {
    }
}

bool DeviceWorker::NeedsKeyboard(int job) {
    return job != kFirstDetection && job != kArrivalRefresh && job != kRemovalRefresh && job != kSoftwareCheck;
}

void DeviceWorker::Step() {
    bool worked = true;
    if (const auto head = jobs_.Front()) {
        const int job = *head;
        if (!NeedsKeyboard(job)) {
            jobs_.Pop();
            switch (job) {
                case kFirstDetection:
                    if (first_detection_done_) break;
                    first_detection_done_ = true;
                    presence_.Refresh(device_type_);
                    window_.StartMusicEngine();
                    break;
                case kArrivalRefresh:
                case kRemovalRefresh: presence_.Refresh(device_type_); break;
                case kSoftwareCheck: window_.CheckSoftwareVersion(); break;
            }
            ++jobs_run_;
        } else {
            const DeviceState state = presence_.State();
            jobs_.Pop();
            if (!state.present || !state.matched) {
                ++jobs_dropped_;
                idle_ = false;
                return;  // no macro this step either
            }
            RunDeviceJob(job);
        }
    } else if (presence_.Present() && window_.IsWindowVisible() && window_.CurrentTab() == kLightingTab &&
               device_type_ < 200 && (window_.CurrentLightModeFlags() & (0x200 | 0x400)) != 0) {
        window_.LiveColourStep();
    } else {
        worked = false;
    }
    if (const auto macro = macros_.Pop()) {
        window_.PlayMacro(*macro);
        worked = true;
    }
    idle_ = !worked;
}

void DeviceWorker::RunDeviceJob(int job) {
    window_.EnableWindow(false);
    bool closesWaitDialog = false;
    switch (job) {
        case kOtherDeviceType: break;
        case kApplyProfile: window_.ApplyProfile(); break;
        case kUploadAssignments:
            ByFamily(commands_.upload_key_assignments, commands_.upload_key_map);
            closesWaitDialog = true;
            break;
        case kApplyLighting:
            ByFamily(commands_.apply_lighting, commands_.apply_lighting_legacy);
            closesWaitDialog = true;
            break;
        case kUploadKeyColours:
            if (commands_.upload_key_colours) commands_.upload_key_colours();
            closesWaitDialog = true;
            break;
        case kResetKeyboard:
            ByFamily(commands_.reset_keyboard, commands_.reset_keyboard_legacy);
            closesWaitDialog = true;
            break;
        case kFirmwareCheck: window_.CheckFirmwareVersion(); break;
        case kSoftwareDownload: window_.DownloadSoftware(); break;
        case kFirmwareDownload: window_.DownloadFirmware(); break;
        default: break;  // an unknown code is taken off the queue and forgotten
    }
    window_.EnableWindow(true);
    ++jobs_run_;
    if (closesWaitDialog) {
        wait_slot_.JobEnded();
        std::this_thread::sleep_for(kAfterJobPause);
    }
}

void DeviceWorker::ByFamily(const std::function<void()>& current, const std::function<void()>& legacy) {
    const int type = device_type_;
    if (type <= 200) {
        if (legacy) legacy();
    } else if (type <= 299) {
        if (current) current();
    }
}

}  // namespace kv

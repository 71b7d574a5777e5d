#pragma once
// The device worker: every 16 ms it takes the head of the device job queue and runs it
// against the keyboard, then plays at most one queued macro.
#include <atomic>
#include <chrono>
#include <functional>

#include "device/CThreadBasic.h"
#include "device/DevicePresence.h"
#include "device/IDeviceWindow.h"
#include "device/LockedQueue.h"
#include "device/WaitDialogSlot.h"

namespace kv {

// The command-set operations a job runs; bound by the owner to the real command sets.
struct DeviceCommands {
    std::function<void()> upload_key_assignments;  // current family, job 6
    std::function<void()> upload_key_map;          // legacy family, job 6
    std::function<void()> apply_lighting;          // job 7
    std::function<void()> apply_lighting_legacy;
    std::function<void()> upload_key_colours;  // job 8, every family
    std::function<void()> reset_keyboard;      // job 10
    std::function<void()> reset_keyboard_legacy;
};

class DeviceWorker : public CThreadBasic {
public:
    enum Job {
        kFirstDetection = 1,
        kArrivalRefresh = 2,
        kRemovalRefresh = 3,
        kOtherDeviceType = 4,
        kApplyProfile = 5,
        kUploadAssignments = 6,
        kApplyLighting = 7,
        kUploadKeyColours = 8,
        kResetKeyboard = 10,
        kSoftwareCheck = 12,
        kFirmwareCheck = 13,
        kSoftwareDownload = 14,
        kFirmwareDownload = 15,
    };
    static constexpr int kLightingTab = 3;
    static constexpr std::chrono::milliseconds kAfterJobPause{100};
    // With nothing to do, the worker steps this seldom; new work and anything that could
    // start the live colour step wake it at once (Wake).
    static constexpr std::chrono::milliseconds kIdlePeriod{96};

    DeviceWorker(DevicePresence& presence, LockedQueue<int>& jobs, LockedQueue<int>& macros, WaitDialogSlot& waitSlot,
                 IDeviceWindow& window, DeviceCommands commands);
    ~DeviceWorker() override;

    // The model the window works with decides the command set (0 until one is selected).
    void SetCurrentDeviceType(int type) { device_type_ = type; }
    int CurrentDeviceType() const { return device_type_; }

    // One step; the thread calls it every period. Public so that tests can step by hand.
    void Step();
    // Jobs that ran, and jobs dropped because no matched keyboard was there.
    uint64_t JobsRun() const { return jobs_run_; }
    uint64_t JobsDropped() const { return jobs_dropped_; }

protected:
    void ThreadStep() override { Step(); }
    std::chrono::milliseconds NextPeriod() const override { return idle_ ? kIdlePeriod : Period(); }

private:
    static bool NeedsKeyboard(int job);
    void RunDeviceJob(int job);
    // Runs `current` for the current family, `legacy` for the legacy one, nothing above.
    void ByFamily(const std::function<void()>& current, const std::function<void()>& legacy);

    DevicePresence& presence_;
    LockedQueue<int>& jobs_;
    LockedQueue<int>& macros_;
    WaitDialogSlot& wait_slot_;
    IDeviceWindow& window_;
    DeviceCommands commands_;
    std::atomic<int> device_type_{0};
    bool first_detection_done_ = false;
    std::atomic<bool> idle_{false};  // the last step found nothing to do
    std::atomic<uint64_t> jobs_run_{0};
    std::atomic<uint64_t> jobs_dropped_{0};
};

}  // namespace kv

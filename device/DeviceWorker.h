#pragma once
// The device worker: takes the head of the device job queue and runs it against the
// keyboard through the job table. With nothing to do it sleeps until new work or a changed
// selection wakes it. Macros play on a thread of their own, so no job waits behind one.
#include <atomic>
#include <chrono>
#include <mutex>

#include "device/CThreadBasic.h"
#include "device/DevicePresence.h"
#include "device/IDeviceWindow.h"
#include "device/ILiveColourStep.h"
#include "device/JobTable.h"
#include "device/LockedQueue.h"
#include "device/SelectionBoard.h"
#include "model/CurrentModel.h"

namespace kv {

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
    static constexpr std::chrono::milliseconds kAfterJobPause{100};
    // With nothing to do and no live step, the worker sleeps until woken (Wake).
    static constexpr std::chrono::milliseconds kIdlePeriod{std::chrono::hours(1)};
    // How long destruction waits for a job to reach its next cancellation point.
    static constexpr std::chrono::milliseconds kStopWait{3000};

    // Takes the queue's push hook (a push wakes the worker); whoever pushes must stop before
    // the worker goes.
    DeviceWorker(DevicePresence& presence, LockedQueue<int>& jobs, IDeviceWindow& window,
                 const SelectionBoard& selections, const CurrentModel& model);
    ~DeviceWorker() override;

    // Handlers of jobs 4..15 are registered by their owners; jobs 1 to 3 refresh presence.
    JobTable& Table() { return table_; }
    // Set before Start; null leaves that part out.
    void SetLiveStep(ILiveColourStep* step) { live_step_ = step; }

    int CurrentDeviceType() const { return model_.DeviceType(); }
    // What a job starting now would see.
    JobSnapshot Snapshot() const;

    // Holds the worker between two steps: waits for a running step to end, and no step starts
    // while the returned lock is held. For work that must never run under a job (a model change).
    [[nodiscard]] std::unique_lock<std::mutex> Pause() { return std::unique_lock(step_mutex_); }

    // One step; the thread calls it. Public so that tests can step by hand.
    void Step();
    // Jobs that ran, and jobs dropped because no matched keyboard was there.
    uint64_t JobsRun() const { return jobs_run_; }
    // The job taken off the queue last, once it has run or been dropped (0: none yet). Jobs
    // that only hand their work to the update thread (the table's hands_over) are left out:
    // they run beside the keyboard's and the pages' jobs, at whatever moment they are asked.
    int LastJob() const { return last_job_; }
    uint64_t JobsDropped() const { return jobs_dropped_; }

protected:
    void ThreadStep() override { Step(); }
    std::chrono::milliseconds NextPeriod() const override { return idle_ ? kIdlePeriod : Period(); }

private:
    void StepLocked();
    void RunJob(int job);

    DevicePresence& presence_;
    LockedQueue<int>& jobs_;
    IDeviceWindow& window_;
    const SelectionBoard& selections_;
    const CurrentModel& model_;
    JobTable table_;
    ILiveColourStep* live_step_ = nullptr;
    bool live_running_ = false;  // the live step ran last time: it is stopped when it may not run
    std::mutex step_mutex_;
    std::atomic<bool> cancel_{false};
    bool first_detection_done_ = false;
    std::atomic<bool> idle_{false};  // the last step found nothing to do
    std::atomic<uint64_t> jobs_run_{0};
    std::atomic<int> last_job_{0};
    std::atomic<uint64_t> jobs_dropped_{0};
};

}  // namespace kv

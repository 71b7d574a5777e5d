#include "device/DeviceWorker.h"

#include <cstdio>
#include <thread>

namespace kv {

DeviceWorker::DeviceWorker(DevicePresence& presence, LockedQueue<int>& jobs, IDeviceWindow& window,
                           const SelectionBoard& selections, const CurrentModel& model)
    : presence_(presence), jobs_(jobs), window_(window), selections_(selections), model_(model) {
    // The worker sleeps while it has nothing to do: new work wakes it at once.
    jobs_.SetPushHook([this] { Wake(); });
    const auto refresh = [this](const JobSnapshot& job) { presence_.Refresh(job.device_type); };
    for (int job : {kFirstDetection, kArrivalRefresh, kRemovalRefresh}) table_.Register(job, refresh);
}

DeviceWorker::~DeviceWorker() {
    // A long job ends at its next report; the step uses this object, so it must be over
    // before the members go.
    cancel_ = true;
    if (!Stop(kStopWait)) {
        std::fputs("keyvane: the device worker is still finishing a job\n", stderr);
        Stop(std::chrono::hours(1));
    }
}

JobSnapshot DeviceWorker::Snapshot() const {
    JobSnapshot s;
    s.selections = selections_.Snapshot();
    s.model = model_.Get();
    s.device_type = s.model->device_type;
    s.connection_mode = presence_.State().connection_mode;
    s.cancel = &cancel_;
    return s;
}

void DeviceWorker::Step() {
    std::lock_guard lock(step_mutex_);
    StepLocked();
}

void DeviceWorker::StepLocked() {
    bool worked = true;
    if (const auto head = jobs_.Pop()) {
        const int job = *head;
        const JobTable::Rule rule = JobTable::RuleOf(job);
        if (rule.needs_keyboard) {
            const DeviceState state = presence_.State();
            if (!state.present || !state.matched) {
                ++jobs_dropped_;
                // A wait dialog shown for it would otherwise stay up with nothing to close it.
                if (rule.closes_wait_dialog) window_.CloseWaitDialog();
                last_job_ = job;
                idle_ = false;
                return;
            }
        }
        RunJob(job);
        if (!rule.hands_over) last_job_ = job;
    } else if (live_step_ && presence_.Present() && selections_.Snapshot().LiveLightingChosen()) {
        live_running_ = true;
        worked = live_step_->Step(Snapshot());
    } else {
        if (live_running_) live_step_->Stop();
        live_running_ = false;
        worked = false;
    }
    idle_ = !worked;
}

void DeviceWorker::RunJob(int job) {
    const JobTable::Rule rule = JobTable::RuleOf(job);
    if (job == kFirstDetection) {
        if (first_detection_done_) return;
        first_detection_done_ = true;
    }
    // One snapshot for the whole job: a selection changed meanwhile waits for the next job.
    const JobSnapshot snapshot = Snapshot();
    if (rule.needs_keyboard) window_.EnableWindow(false);
    table_.Run(job, snapshot);  // an unknown code is taken off the queue and forgotten
    if (rule.needs_keyboard) window_.EnableWindow(true);
    ++jobs_run_;
    if (rule.closes_wait_dialog) {
        window_.CloseWaitDialog();
        std::this_thread::sleep_for(kAfterJobPause);
    }
}

}  // namespace kv

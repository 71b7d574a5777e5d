#pragma once
// The hand-over of the wait dialog between the UI thread, which shows it for a queued job,
// and the device worker, which dismisses it when that job ends. A job may end before the
// dialog is up; the dismissal is then kept and the dialog is never shown, so the user is
// never left in front of a wait dialog that nothing closes.
#include <mutex>

namespace kv {

class IWaitDialog {
public:
    virtual ~IWaitDialog() = default;
    // Ends the dialog's modal loop; safe to call from any thread.
    virtual void Dismiss() = 0;
};

class WaitDialogSlot {
public:
    // UI thread, before the job is queued: a dialog for the next job is on its way.
    void Arm();
    // UI thread, once the dialog exists. False when its job has already ended: do not show it.
    bool Attach(IWaitDialog* dialog);
    // UI thread, when the dialog has closed.
    void Detach(IWaitDialog* dialog);
    // Device worker, when a job that closes the wait dialog has ended.
    void JobEnded();
    bool HasDialog() const;

private:
    mutable std::mutex mutex_;
    IWaitDialog* dialog_ = nullptr;
    bool armed_ = false;
    bool ended_early_ = false;
};

}  // namespace kv

/*
 * One mutex guards the dialog pointer and both flags. Arm marks a dialog as coming, a job end
 * before Attach is remembered so that Attach refuses, and Detach clears only the dialog it is
 * given.
 */
#include "ui/WaitDialogSlot.h"

namespace kv {

void WaitDialogSlot::Arm() {
    std::lock_guard lock(mutex_);
    armed_ = true;
    ended_early_ = false;
}

bool WaitDialogSlot::Attach(IWaitDialog* dialog) {
    std::lock_guard lock(mutex_);
    if (ended_early_) {
        armed_ = false;
        ended_early_ = false;
        return false;
    }
    dialog_ = dialog;
    return true;
}

void WaitDialogSlot::Detach(IWaitDialog* dialog) {
    std::lock_guard lock(mutex_);
    if (dialog_ == dialog) {
        dialog_ = nullptr;
        armed_ = false;
    }
}

void WaitDialogSlot::JobEnded() {
    std::lock_guard lock(mutex_);
    if (dialog_) {
        dialog_->Dismiss();
    } else if (armed_) {
        // No dialog is up yet, but one is coming: the end is kept so the next Attach refuses and
        // that dialog is never shown.
        ended_early_ = true;
    }
}

bool WaitDialogSlot::HasDialog() const {
    std::lock_guard lock(mutex_);
    return dialog_ != nullptr;
}

}  // namespace kv

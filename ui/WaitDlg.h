#pragma once
// The small animated square shown while the keyboard works on a job. It has no button:
// the device worker dismisses it, or ClosePopupWindows closes it.
#include "toolkit/MDialog.h"
#include "ui/WaitDialogSlot.h"

namespace kv {

class WaitDlg : public MDialog, public IWaitDialog {
public:
    static constexpr const char* kCaption = "WaitDlg";
    static constexpr int kSize = 102;
    enum Id { kAnimation = 30 };

    // From any thread.
    void Dismiss() override { DoOK(); }

protected:
    void InitUI(const Rect& client) override;
    int OnInitDialog() override;
    int OnMessage(unsigned, unsigned, unsigned, LParam) override { return 0; }
};

// Shows a wait dialog over the owner until it is dismissed. With a slot, the dialog is
// handed to it, and is not shown at all when the job has already ended.
int ShowWaitDialog(MWindow* owner, WaitDialogSlot* slot = nullptr);

}  // namespace kv

/*
 * Builds the wait dialog, a layered topmost square with a running GIF, and shows it modally,
 * centred on its owner. With a slot, the dialog is handed over for dismissal before its modal loop
 * starts. It is destroyed unshown when its job has already ended.
 */
#include "ui/WaitDlg.h"

#include "toolkit/CGifPicture.h"

namespace kv {

void WaitDlg::InitUI(const Rect&) {
    SetLayeredWindow(true);
    auto* gif = CreateControlAs<CGifPicture>("CGifPicture", kAnimation, Rect(1, 1, kSize - 1, kSize - 1));
    gif->SetGifFile("loading.gif");
    gif->SetRunState(1, 0);
    gif->AddMTimer();
}

int WaitDlg::OnInitDialog() {
    SetBackColor(0xFF333333u, 0xFF333333u);
    SetWindowPos(swp::kTopMost, 0, 0, 0, 0, swp::kNoMove | swp::kNoSize);
    SetMTimer(10);
    EnableWndDrag(true);
    return 1;
}

int ShowWaitDialog(MWindow* owner, WaitDialogSlot* slot) {
    WaitDlg dlg;
    Rect r(0, 0, WaitDlg::kSize, WaitDlg::kSize);
    if (owner) {
        const Rect o = owner->GetWindowRect();
        // This centres the dialog on the owner: an owner 800 wide at left 100 gives x = 100 + (800
        // - 102) / 2 = 449.
        const int x = o.left + (o.Width() - WaitDlg::kSize) / 2;
        const int y = o.top + (o.Height() - WaitDlg::kSize) / 2;
        r = Rect(x, y, x + WaitDlg::kSize, y + WaitDlg::kSize);
    }
    if (!dlg.Create(owner, WaitDlg::kCaption, ws::kDialogStyle, ws::kExToolWindow, r)) return 2;
    if (slot && !slot->Attach(&dlg)) {
        dlg.DestroyWindow();
        return 1;  // its job is already over
    }
    const int result = dlg.ShowModal(5);
    if (slot) slot->Detach(&dlg);
    dlg.DestroyWindow();
    return result;
}

}  // namespace kv

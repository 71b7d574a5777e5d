/*
 * Asks whether closing the main window hides it or quits, and keeps the answer through Settings as
 * exit mode 1 (hide) or 2 (quit). ShowCloseWindowTip creates, centres and runs the dialog modally.
 * InitUI builds a title, two radio buttons in one group and an apply button. OnInitDialog checks
 * the radio that matches the stored mode, and OnMessage writes the checked choice back on apply
 * and closes with OK.
 */
#include "ui/CloseWindowTipDlg.h"

#include "platform/Settings.h"
#include "toolkit/CRadioButton.h"
#include "toolkit/MButton.h"
#include "toolkit/MText.h"
#include "ui/UiText.h"

namespace kv {

void CloseWindowTipDlg::InitUI(const Rect& client) {
    const int w = client.Width(), h = client.Height();
    auto* title = CreateControlAs<MText>("MText", kTitle, Rect(w / 2 - 130, 5, w / 2 + 130, 35), UiText(170));
    title->SetAlignment(HAlign::Center);
    auto radio = [this](int id, const Rect& r, int text) {
        auto* b = CreateControlAs<CRadioButton>("CRadioButton", id, r, UiText(text));
        b->SetSkin("btn_radiobox.png", 8);
        b->SetGroup("exit_mode");
        return b;
    };
    // Hide starts checked here, but OnInitDialog sets both radios again from the stored mode.
    radio(kHide, Rect(30, 60, 355, 90), 171)->SetCheck(true);
    radio(kQuit, Rect(30, 95, 355, 125), 172);
    auto* apply = CreateControlAs<MButton>("MButton", kApply, Rect(w - 120, h - 50, w - 20, h - 20), UiText(22));
    apply->SetSkin("btn_apply.png", 4);
}

int CloseWindowTipDlg::OnInitDialog() {
    SetWindowPos(swp::kTopMost, 0, 0, 0, 0, swp::kNoMove | swp::kNoSize | swp::kShowWindow);
    // Only a stored 2 shows quit; any other value shows hide.
    const bool quit = settings_.ReadExitMode() == 2;
    GetControl(kQuit)->SetCheck(quit);
    GetControl(kHide)->SetCheck(!quit);
    return 1;
}

int CloseWindowTipDlg::OnMessage(unsigned id, unsigned event, unsigned, LParam) {
    if (event != ev::kClick) return 0;
    if (id == kApply) {
        // Writes 1 for hide and 2 otherwise, the same values read back in OnInitDialog. Clicks on
        // the radios also return 1, but nothing else happens.
        settings_.WriteExitMode(GetControl(kHide)->GetCheck() ? 1 : 2);
        DoOK();
    }
    return 1;
}

int ShowCloseWindowTip(MWindow* owner, Settings& settings) {
    CloseWindowTipDlg dlg(settings);
    // A dialog that fails to be created returns 2, as a close without OK does.
    if (!dlg.Create(owner, CloseWindowTipDlg::kCaption, ws::kDialogStyle, 0,
                    Rect(0, 0, CloseWindowTipDlg::kWidth, CloseWindowTipDlg::kHeight)))
        return 2;
    dlg.CenterWindow();
    const int result = dlg.ShowModal(5);
    dlg.DestroyWindow();
    return result;
}

}  // namespace kv

#pragma once
// Asked on the first close: hide to the tray, or quit. The choice is stored as "exit_mode".
#include "toolkit/MDialog.h"

namespace kv {

class Settings;

class CloseWindowTipDlg : public MDialog {
public:
    static constexpr const char* kCaption = "CloseWindowTipDlg";
    static constexpr int kWidth = 360;
    static constexpr int kHeight = 200;
    enum Id { kTitle = 30, kHide = 31, kQuit = 32, kApply = 33 };

    explicit CloseWindowTipDlg(Settings& settings) : settings_(settings) {}

protected:
    void InitUI(const Rect& client) override;
    int OnInitDialog() override;
    int OnMessage(unsigned id, unsigned event, unsigned param, LParam lParam) override;
    void DestroyDialog() override { DestroyWindow(); }

private:
    Settings& settings_;
};

// Shows the dialog modally over the owner; returns its result (2 when closed without OK).
int ShowCloseWindowTip(MWindow* owner, Settings& settings);

}  // namespace kv

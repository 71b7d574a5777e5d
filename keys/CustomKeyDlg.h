#pragma once
// Gives one key a macro (mode 3) or a system shortcut (mode 7): lists the values of that
// kind and stores the chosen one as the key's assignment in the profile.
#include "toolkit/MDialog.h"

namespace kv {

class ProfileStore;

class CustomKeyDlg : public MDialog {
public:
    static constexpr const char* kCaption = "CustomKeyDlg";
    static constexpr int kWidth = 660;
    static constexpr int kHeight = 360;
    enum Id {
        kTitleBand = 30,
        kTitle = 31,
        kClose = 32,
        kKeyFrame = 33,
        kKeyLabel = 34,
        kKindLabel = 35,
        kKindList = 36,
        kValueList = 37,
        kApply = 44
    };

    CustomKeyDlg(ProfileStore& store, int keyCode, int profile, int mode);
    ~CustomKeyDlg() override;

protected:
    // Every close from outside (the main window's pop-up sweep, the window manager) cancels.
    LResult OnWindowMessage(unsigned message, WParam wParam, LParam lParam) override;
    int OnInitDialog() override;
    void InitUI(const Rect& client) override;
    void UISize(const Rect& client) override;
    int OnMessage(unsigned id, unsigned event, unsigned param, LParam lParam) override;

private:
    void FillValues();
    void Save();
    void ShowChoiceTip();
    void OnEnterKey();

    ProfileStore& store_;
    int key_code_;
    int profile_;
    int mode_;
};

// Shows the dialog modally over the owner; 1 when an assignment was stored, 2 when cancelled.
int ShowCustomKeyDlg(MWindow* owner, ProfileStore& store, int keyCode, int profile, int mode);

}  // namespace kv

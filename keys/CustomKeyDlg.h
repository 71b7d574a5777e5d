#pragma once
// Gives one key a macro (mode 3), a system shortcut (mode 7), a program to start (8), a web
// address to open (9), a text to type (10) or a profile to switch to (11): lists or asks for
// the value of that kind and stores it as the key's assignment in the profile. A key that
// already has the mode's kind shows its value again.
#include "keys/ValueRowEditor.h"
#include "store/KeyMacroData.h"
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
    void SaveAction(KeyMacroData row);
    // The key's stored other data when its row is of this mode's kind.
    KeyOtherData Stored();
    void ShowChoiceTip();
    void OnEnterKey();

    ProfileStore& store_;
    int key_code_;
    int profile_;
    int mode_;
    ValueRowEditor value_row_;
};

// Shows the dialog modally over the owner; 1 when an assignment was stored, 2 when cancelled.
int ShowCustomKeyDlg(MWindow* owner, ProfileStore& store, int keyCode, int profile, int mode);

}  // namespace kv

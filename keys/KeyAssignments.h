#pragma once
// The key-assignment part of the keys page: the keyboard picture (67) with a mark and a tip
// on every assigned key, the function list (69), the key menu (restore, disable, macro,
// shortcut, program, web address, text, profile switch), saving a key's row and handing the
// profile to the key filter after each change,
// and the actions of stored rows that open programs, web addresses or switch profiles.
#include <functional>
#include <string>

#include "store/KeyMacroData.h"
#include "toolkit/Types.h"
#include "ui/PageContext.h"

namespace kv {

class KeyboardCtrl;
class KeyFuncControl;
class MControl;
class MText;
struct KeyPageState;

class KeyAssignments {
public:
    enum Id { kPicture = 67, kHint = 68, kFunctions = 69 };
    // Key menu commands (message 0x0721, command in lParam).
    enum Command {
        kRestore = 606,
        kDisable = 607,
        kMacro = 608,
        kShortcut = 609,
        kProgram = 610,
        kWebAddress = 611,
        kText = 612,
        kProfileSwitch = 613
    };
    static constexpr unsigned kMsgKeyMenu = 0x0721;
    static constexpr int kLockedKey = 255;

    KeyAssignments(PageContext& context, KeyPageState& state);

    void Build(MControl& container);
    void Layout(const Rect& page);
    void ApplyTexts();

    // The profile shown and carried out from now on; the device jobs see it too.
    void MakeCurrent(int profile);
    // Marks and tips of every assigned key of the profile (current layer).
    void ShowAssignments(int profile);
    // The current profile's rows to the key filter.
    void ApplyRemap();
    void SetPictureEnabled(bool enabled);

    // Picture notifications: 2 click, 5 right click.
    int OnPicture(unsigned event);
    int OnFunctionChosen();
    void OnMenuCommand(int command);
    // A stored row's action: program, web address, text, profile switch.
    void OnOtherData(int id);

    // Types a text for rows that type one; set by whoever can synthesise input.
    void SetTextTyper(std::function<void(const std::string&)> typer) { type_text_ = std::move(typer); }

private:
    KeyboardCtrl* Picture() const;
    KeyFuncControl* Functions() const;
    bool RefuseLockedKey();
    void SaveRow(KeyMacroData row);
    void SetTip(KeyMacroData row);
    void MarkFunctionOf(const KeyMacroData& row);
    void OpenKeyMenu();
    void OpenCustomKeyDialog(int mode);
    void SwitchToProfile(const std::string& param);

    PageContext& context_;
    KeyPageState& state_;
    std::function<void(const std::string&)> type_text_;
};

}  // namespace kv

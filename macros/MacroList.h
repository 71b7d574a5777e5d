#pragma once
// The macro column: the list of the user's macros (207) with the new, delete, copy, rename,
// import and export buttons, paste from the list's menu, and the macro files.
#include <QString>
#include <string>

#include "toolkit/Types.h"
#include "ui/PageContext.h"

namespace kv {

class DListBox;
class MacroEditor;
class MControl;
struct MacroPageState;

class MacroList {
public:
    enum Id {
        kArea = 205,
        kTitle = 206,
        kList = 207,
        kAdd = 217,
        kDelete = 218,
        kCopy = 219,
        kImport = 220,
        kExport = 221,
        kRename = 222
    };
    // Macro commands (message 0x0723, command in lParam); the list's menu sends them too.
    enum Command {
        kCmdAdd = 600,
        kCmdDelete = 605,
        kCmdCopy = 606,
        kCmdImport = 607,
        kCmdExport = 608,
        kCmdRename = 609,
        kCmdPaste = 610
    };
    static constexpr unsigned kMsgMacroCommand = 0x0723;

    MacroList(PageContext& context, MacroPageState& state, MacroEditor& editor);

    void Build(MControl& container);
    void Layout(const Rect& column);
    void ApplyTexts();
    void SetEditingEnabled(bool enabled);

    // Fills the list from the store; selects `select` when it is listed, else the first macro.
    void BuildList(int select = 0);
    int OnControl(unsigned id, unsigned event, unsigned param);
    void OnCommand(int command);

private:
    DListBox* List() const;
    QString ShownName(const std::string& stored) const;
    void Select();
    void Add();
    void Delete();
    void Copy();
    void Paste();
    void StartRename();
    void FinishRename();
    void Import();
    void Export();
    void OpenMenu();
    void StoreFailed();

    PageContext& context_;
    MacroPageState& state_;
    MacroEditor& editor_;
};

}  // namespace kv

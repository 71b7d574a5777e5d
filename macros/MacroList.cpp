/*
 * Runs the macro column: it creates and lays out the list and its buttons, then turns list events,
 * button clicks and menu commands into store operations. Each change goes to the store first and
 * reaches the list only after it succeeds; any store failure shows a message and rebuilds the list
 * from the store. Selection drives the shared MacroPageState and the editor, since Select either
 * shows the chosen macro or clears the editor and disables editing. Copy and paste share
 * state_.copied, which a rebuild or the deletion of that macro resets.
 */
#include "macros/MacroList.h"

#include <QCursor>
#include <vector>

#include "macros/ExchangeStore.h"
#include "macros/MacroEditor.h"
#include "macros/MacroFileWriter.h"
#include "macros/MacroPageState.h"
#include "store/MacroData.h"
#include "store/ProfileStore.h"
#include "toolkit/CArea.h"
#include "toolkit/DListBox.h"
#include "toolkit/MButton.h"
#include "toolkit/MDialog.h"
#include "toolkit/MText.h"
#include "toolkit/MenuWnd.h"
#include "ui/CUIMessageBox.h"
#include "ui/DefaultNames.h"
#include "ui/FileDialog.h"
#include "ui/NameRules.h"
#include "ui/TextIds.h"
#include "ui/UiText.h"

namespace kv {

namespace {

// Passed as the button argument of every message box this column shows.
constexpr int kMessageOneButton = 0;

// Pairs a button's control id with its text id; Build, Layout and ApplyTexts all walk the same
// table, so a button's place in it fixes its position.
struct ButtonInfo {
    int id;
    int text;
};
// Two to a row under the list.
constexpr ButtonInfo kButtons[] = {
    {MacroList::kAdd, text::kNewMacro}, {MacroList::kDelete, text::kDelete},
    {MacroList::kCopy, text::kCopy},    {MacroList::kRename, text::kNameRejectedTitle},
    {MacroList::kImport, 26},           {MacroList::kExport, 27},
};

}  // namespace

MacroList::MacroList(PageContext& context, MacroPageState& state, MacroEditor& editor)
    : context_(context), state_(state), editor_(editor) {}

DListBox* MacroList::List() const { return context_.window.GetControlAs<DListBox>(kList); }

void MacroList::Build(MControl& container) {
    auto* area = dynamic_cast<CArea*>(container.CreateControl("CArea", kArea));
    area->SetTransparent(0, 0);
    auto* title = dynamic_cast<MText*>(container.CreateControl("MText", kTitle));
    title->SetFontSize(15);
    title->SetVAlignment(VAlign::Center);
    auto* list = dynamic_cast<DListBox*>(container.CreateControl("DListBox", kList));
    list->EnableEdit(true);
    list->SetEditImage("img_edit.png");
    list->SetItemIcon("icon\\icon_circle.png");
    // All buttons share one skin; their titles are set later by ApplyTexts.
    for (const ButtonInfo& b : kButtons) container.CreateControl("MButton", b.id)->SetSkin("btn_apply.png", 4);
}

void MacroList::Layout(const Rect& column) {
    context_.window.GetControl(kArea)->SetRect(column);
    context_.window.GetControl(kTitle)->SetRect(Rect(column.left + 10, column.top + 10, column.right, column.top + 42));
    // Six buttons give (6 + 1) / 2 = 3 rows, so the buttons take the bottom 126 px of the column;
    // an odd count rounds up to a full row.
    const int rows = (std::size(kButtons) + 1) / 2;
    const int buttonsTop = column.bottom - rows * 42;
    List()->SetRect(Rect(column.left + 4, column.top + 56, column.right - 4, buttonsTop - 10));
    // Two buttons with 10 px margins and a 10 px gap fill the width: in a 240 px column w is 105,
    // so the buttons start at left + 10 and left + 125.
    const int w = (column.Width() - 30) / 2;
    for (size_t i = 0; i < std::size(kButtons); ++i) {
        const int x = column.left + 10 + static_cast<int>(i % 2) * (w + 10);
        const int y = buttonsTop + static_cast<int>(i / 2) * 42;
        context_.window.GetControl(kButtons[i].id)->SetRect(Rect(x, y, x + w, y + 34));
    }
}

// The list shows the text that DisplayMacroName derives from the stored name, the UI language and
// the localized default macro name; the store keeps the stored form.
QString MacroList::ShownName(const std::string& stored) const {
    return QString::fromStdString(
        DisplayMacroName(stored, UiLanguage(), UiText(text::kDefaultMacroName).toStdString()));
}

void MacroList::ApplyTexts() {
    context_.window.GetControlAs<MText>(kTitle)->SetTitle(UiText(text::kMacrosTitle));
    for (const ButtonInfo& b : kButtons) context_.window.GetControlAs<MButton>(b.id)->SetTitle(UiText(b.text));
    DListBox* list = List();
    // Item data holds the macro id, so each row is re-labelled from the store; a row whose macro
    // cannot be read keeps its old text.
    for (int i = 0; i < list->GetCount(); ++i) {
        MacroData macro;
        if (context_.store.GetMacro(list->GetItemData(i), macro)) list->ModifyItemString(i, ShownName(macro.name));
    }
}

void MacroList::SetEditingEnabled(bool enabled) {
    // Add and Import stay enabled because they need no selected macro; the editor follows the same
    // flag.
    for (int id : {kDelete, kCopy, kRename, kExport}) context_.window.GetControl(id)->SetEnabled(enabled);
    editor_.SetEditingEnabled(enabled);
}

// ---- building ------------------------------------------------------------------------------

void MacroList::BuildList(int select) {
    // A rebuild ends any recording first, because the shown macro and the editor are reset just
    // below.
    if (state_.mode == MacroPageState::kRecording) editor_.StopRecording();
    DListBox* list = List();
    list->DeleteAllItems();
    // The remembered copy is forgotten, so no paste is offered after a reload until something is
    // copied again.
    state_.copied = 0;
    state_.macro = 0;
    editor_.Clear();
    SetEditingEnabled(false);
    // With no store open, the list stays empty and editing stays disabled.
    if (!context_.store.Opened()) return;
    std::vector<MacroData> macros;
    context_.store.LoadMacros(macros);
    for (const MacroData& m : macros) list->AddString(ShownName(m.name), m.macro_id);
    if (list->GetCount() == 0) return;
    // A select of 0, or a macro no longer listed (SetCurData fails), falls back to the first row;
    // StoreFailed passes state_.macro, so the same macro stays selected when it still exists.
    if (select <= 0 || !list->SetCurData(select)) list->SetCurSel(0);
    Select();
}

// ---- operations ----------------------------------------------------------------------------

int MacroList::OnControl(unsigned id, unsigned event, unsigned param) {
    (void)param;
    // Every list event is reported as handled, including ones ignored here.
    if (id == kList) {
        switch (event) {
            case ev::kClick: Select(); break;
            case ev::kEditEnd: FinishRename(); break;
            case ev::kRightClick: OpenMenu(); break;
            case ev::kDeleteKey: Delete(); break;
            default: break;
        }
        return 1;
    }
    // Buttons react only to clicks; any other event returns 0.
    if (event != ev::kClick) return 0;
    switch (id) {
        case kAdd: Add(); break;
        case kDelete: Delete(); break;
        case kCopy: Copy(); break;
        case kRename: StartRename(); break;
        case kImport: Import(); break;
        case kExport: Export(); break;
        default: break;
    }
    return 1;
}

void MacroList::OnCommand(int command) {
    // Commands from the menu and from kMsgMacroCommand are all ignored while a recording runs.
    if (state_.mode == MacroPageState::kRecording) return;
    switch (command) {
        case kCmdAdd: Add(); break;
        case kCmdDelete: Delete(); break;
        case kCmdCopy: Copy(); break;
        case kCmdImport: Import(); break;
        case kCmdExport: Export(); break;
        case kCmdRename: StartRename(); break;
        case kCmdPaste: Paste(); break;
        default: break;
    }
}

void MacroList::OpenMenu() {
    // Every operation of the list, so a right-click is enough; paste only with a copy held.
    const bool selected = List()->GetCurSel() >= 0;
    MenuWnd menu;
    // If the menu cannot be created, nothing is shown; its items send kMsgMacroCommand, which the
    // page routes back to OnCommand.
    if (!menu.Create(&context_.window, QCursor::pos(), kMsgMacroCommand, {}, 30, 200)) return;
    menu.AddItem(kCmdAdd, UiText(text::kNewMacro));
    menu.AddItem(kCmdRename, UiText(text::kNameRejectedTitle), selected);
    menu.AddItem(kCmdCopy, UiText(text::kCopy), selected);
    if (state_.copied > 0) menu.AddItem(kCmdPaste, UiText(text::kPaste));
    menu.AddItem(kCmdDelete, UiText(text::kDelete), selected);
    menu.AddItem(kCmdImport, UiText(26));
    menu.AddItem(kCmdExport, UiText(27), selected);
    menu.Track();
    menu.DestroyWindow();
}

// Rebuilding from the store makes the list match what was actually stored after the failed
// operation.
void MacroList::StoreFailed() {
    ShowMessageBox(&context_.window, UiText(text::kMacrosTitle), UiText(text::kStoreFailed), kMessageOneButton);
    BuildList(state_.macro);
}

// A row's item data is its macro id; with no row selected, the editor is cleared and editing is
// disabled.
void MacroList::Select() {
    const int index = List()->GetCurSel();
    if (index < 0) {
        SetEditingEnabled(false);
        state_.macro = 0;
        editor_.Clear();
        return;
    }
    SetEditingEnabled(true);
    state_.macro = List()->GetItemData(index);
    editor_.Show(state_.macro);
}

void MacroList::Add() {
    DListBox* list = List();
    std::vector<std::string> names;
    // Uniqueness is checked against the names as the list shows them.
    for (int i = 0; i < list->GetCount(); ++i) names.push_back(list->GetItemText(i).toStdString());
    const std::string name = MakeUniqueName(UiText(text::kDefaultMacroName).toStdString(), names);
    // An id of 0 or below means the store did not add the macro.
    const int id = context_.store.AddMacro(name);
    if (id <= 0) {
        StoreFailed();
        return;
    }
    // The new row is selected at the index AddString returns, and Select then shows it in the
    // editor.
    list->SetCurSel(list->AddString(QString::fromStdString(name), id));
    Select();
}

void MacroList::Delete() {
    DListBox* list = List();
    const int index = list->GetCurSel();
    const int macro = list->GetItemData(index);
    if (index < 0 || macro <= 0) return;
    if (!context_.store.DeleteMacro(macro)) {
        StoreFailed();
        return;
    }
    // Forgetting a copy of the deleted macro keeps Paste from reaching for it.
    if (state_.copied == macro) state_.copied = 0;
    list->DeleteItem(index);
    // Selection moves to the row above: deleting row 3 selects row 2, and deleting row 0 selects
    // the new row 0. An emptied list gets -1, so Select clears the editor.
    list->SetCurSel(list->GetCount() == 0 ? -1 : std::max(index - 1, 0));
    editor_.Clear();
    // Keys that named the macro lost it with the delete: the key page and the filter follow.
    editor_.AssignmentsChanged();
    Select();
}

void MacroList::Copy() {
    // Copy remembers the macro and pastes it at once; a later paste from the menu makes another
    // copy from the same source while state_.copied still holds it.
    const int macro = List()->GetCurData();
    if (macro <= 0) return;
    state_.copied = macro;
    Paste();
}

void MacroList::Paste() {
    MacroData source;
    if (state_.copied <= 0 || !context_.store.GetMacro(state_.copied, source)) return;
    DListBox* list = List();
    std::vector<std::string> names;
    for (int i = 0; i < list->GetCount(); ++i) names.push_back(list->GetItemText(i).toStdString());
    MacroData copy = source;
    // The copy's name is the source name plus " -", made unique among the listed names.
    copy.name = MakeUniqueName(source.name + " -", names);
    // The header is stored first to obtain the new id that the records are stored under.
    const int id = context_.store.AddMacroData(copy);
    if (id <= 0) {
        StoreFailed();
        return;
    }
    std::vector<MacroRecord> records;
    context_.store.LoadMacroRecords(source.macro_id, records);
    // All events or none: a copy never lacks some of them.
    if (!records.empty() && !context_.store.ReplaceMacroRecords(id, records)) {
        // A failed record write removes the new header again, so no macro is left with only some
        // of its events.
        context_.store.DeleteMacro(id);
        StoreFailed();
        return;
    }
    // The copy is listed without being selected; the current selection and the editor stay as they
    // were.
    list->AddString(ShownName(copy.name), id);
}

void MacroList::StartRename() {
    DListBox* list = List();
    // The end of the edit comes back as kEditEnd, which OnControl hands to FinishRename.
    if (!list->ShowEdit()) return;
    list->UpdateControl();
    list->setFocus();
}

void MacroList::FinishRename() {
    DListBox* list = List();
    const int index = list->GetCurSel();
    const int macro = list->GetItemData(index);
    if (index < 0 || macro <= 0) return;
    // The name is trimmed first, so a name of spaces counts as empty. A rejected name puts the
    // stored name back in the row.
    const std::string name = list->GetItemText(index).trimmed().toStdString();
    const int problem = name.empty() ? text::kNameRejected : IsNameForbidden(name) ? text::kForbiddenName : 0;
    if (problem != 0) {
        ShowMessageBox(&context_.window, UiText(text::kNameRejectedTitle), UiText(problem), kMessageOneButton);
        MacroData stored;
        if (context_.store.GetMacro(macro, stored)) list->ModifyItemString(index, ShownName(stored.name));
        return;
    }
    if (!context_.store.RenameMacro(macro, name)) {
        StoreFailed();
        return;
    }
    // The row shows the name as typed, not through ShownName.
    list->ModifyItemString(index, QString::fromStdString(name));
    editor_.AssignmentsChanged();  // key tips name the macro
}

// ---- files ---------------------------------------------------------------------------------

void MacroList::Import() {
    // An empty path means the dialog was cancelled.
    const QString path = AskFileToOpen(&context_.window, QStringLiteral("Macros (*.xml)"));
    if (path.isEmpty()) return;
    ExchangeStore exchange(context_.store);
    const ExchangeStore::ImportedMacro imported = exchange.ImportMacro(path.toStdString());
    // A set error means the file could not be read, while an id of 0 or below with no error means
    // the store refused the macro; each case gets its own message.
    if (imported.error != ExchangeError::None) {
        ShowMessageBox(&context_.window, UiText(26), UiText(text::kImportUnreadable), kMessageOneButton);
        return;
    }
    if (imported.macro_id <= 0) {
        StoreFailed();
        return;
    }
    DListBox* list = List();
    list->SetCurSel(list->AddString(ShownName(imported.name), imported.macro_id));
    Select();
    // The number of adjusted values fills the placeholder of the import message.
    if (imported.adjusted > 0)
        ShowMessageBox(&context_.window, UiText(26), UiText(text::kImportMacroChanged), kMessageOneButton,
                       UiText(text::kImportAdjusted).arg(imported.adjusted));
}

void MacroList::Export() {
    const int index = List()->GetCurSel();
    const int macro = List()->GetItemData(index);
    if (index < 0 || macro <= 0) {
        ShowMessageBox(&context_.window, UiText(27), UiText(text::kSelectMacroToExport), kMessageOneButton);
        return;
    }
    const QString path =
        AskFileToSave(&context_.window, QStringLiteral("Macro (*.xml)"), List()->GetItemText(index) + ".xml");
    if (path.isEmpty()) return;
    ExchangeStore exchange(context_.store);
    // CollectMacro gathers the header and events from the store; only a failed write is reported.
    if (!MacroFileWriter::Save(path.toStdString(), exchange.CollectMacro(macro)))
        ShowMessageBox(&context_.window, UiText(27), UiText(text::kExportFailed), kMessageOneButton);
}

}  // namespace kv

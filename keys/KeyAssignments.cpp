/*
 * Runs the key assignment part of the keys page: the keyboard picture, its hint and the function
 * list. A click on the picture selects a key and marks its current function. A right click opens a
 * menu that restores the key, disables it, or opens CustomKeyDlg for one kind. A choice in the
 * function list stores a function row. Each stored change updates the key's mark and tip and
 * reapplies the remap table. OnOtherData carries out stored program, address, text and switch
 * rows; a switch makes its profile current, shows it and queues job kUploadAssignmentsJob.
 */
#include "keys/KeyAssignments.h"

#include <QCursor>
#include <charconv>
#include <cstdio>
#include <vector>

#include "device/IRemapTable.h"
#include "device/PageBridge.h"
#include "keys/AssignmentTip.h"
#include "keys/CustomKeyDlg.h"
#include "keys/KeyPageState.h"
#include "platform/ShellOpen.h"
#include "store/AssignmentKind.h"
#include "store/KeyOtherData.h"
#include "store/MacroData.h"
#include "store/ProfileStore.h"
#include "toolkit/KeyFuncControl.h"
#include "toolkit/KeyboardCtrl.h"
#include "toolkit/MDialog.h"
#include "toolkit/MText.h"
#include "toolkit/MenuWnd.h"
#include "ui/CUIMessageBox.h"
#include "ui/DefaultNames.h"
#include "ui/IJobQueue.h"
#include "ui/TextIds.h"
#include "ui/UiText.h"

namespace kv {

namespace {

constexpr std::uint32_t kHintGrey = 0xFF8A939Eu;
// Pushed to the job queue in SwitchToProfile.
constexpr int kUploadAssignmentsJob = 6;

// Adapts UiText to the std::string lookup that TipFor and the default-name helpers take.
std::string Lookup(int number) { return UiText(number).toStdString(); }

// Function list items whose descriptions come from the language texts.
struct ItemText {
    int item;
    int text;
};
// clang-format off
constexpr ItemText kMediaTexts[] = {
    {232, 272}, {233, 235}, {234, 234}, {235, 236}, {236, 231}, {237, 232},
    {238, 230}, {239, 233}, {240, 271}, {241, 273}, {242, 270}, {243, 276},
    {244, 277}, {245, 275}, {246, 274}, {247, 279}, {248, 278}, {249, 252},
};
// clang-format on
constexpr int kKeyboardFunctionCount = 7;  // 500..506

// The profile a switch row names: plain decimal above 0, nothing else.
int ProfileOf(const std::string& param) {
    // from_chars skips no spaces and takes a leading minus, and the whole string must be used. So
    // "12" gives 12, while "12a", " 12", "", "0" and "-3" all give 0, which means no profile.
    int profile = 0;
    const auto [end, error] = std::from_chars(param.data(), param.data() + param.size(), profile);
    return error == std::errc() && end == param.data() + param.size() && profile > 0 ? profile : 0;
}

}  // namespace

KeyAssignments::KeyAssignments(PageContext& context, KeyPageState& state) : context_(context), state_(state) {}

// Controls are looked up in the window by id on each call, so these accessors work only after
// Build.
KeyboardCtrl* KeyAssignments::Picture() const { return context_.window.GetControlAs<KeyboardCtrl>(kPicture); }

KeyFuncControl* KeyAssignments::Functions() const { return context_.window.GetControlAs<KeyFuncControl>(kFunctions); }

void KeyAssignments::Build(MControl& container) {
    auto* picture = dynamic_cast<KeyboardCtrl*>(container.CreateControl("KeyboardCtrl", kPicture));
    picture->SetKeyboardCtrlMode(KeyboardCtrl::kModeAssign);
    auto* hint = dynamic_cast<MText*>(container.CreateControl("MText", kHint));
    hint->SetTextColor(kHintGrey);
    hint->SetFontSize(13);
    auto* functions = dynamic_cast<KeyFuncControl*>(container.CreateControl("KeyFuncControl", kFunctions));
    functions->SetSkin("img_customkey.png", 4);
    functions->InitItemInfo();
}

void KeyAssignments::Layout(const Rect& page) {
    // The picture's place comes from the model's layout; the rest fills the space under it.
    const Rect picture = Picture()->GetRect();
    // Example: with no picture rect yet and a page whose top is 0, the hint sits from 356 to 380
    // and spans left 270 to right 10 short of the page edge.
    const int left = picture.IsEmpty() ? page.left + 270 : picture.left;
    const int right = picture.IsEmpty() ? page.right - 10 : picture.right;
    const int below = picture.IsEmpty() ? page.top + 350 : picture.bottom;
    context_.window.GetControl(kHint)->SetRect(Rect(left, below + 6, right, below + 30));
    // The function list takes the space under the hint, down to 12 above the page bottom.
    Functions()->SetRect(Rect(left, below + 36, right, page.bottom - 12));
}

void KeyAssignments::ApplyTexts() {
    Picture()->setAccessibleName(UiText(text::kKeyboardPicture));
    context_.window.GetControlAs<MText>(kHint)->SetTitle(UiText(text::kKeyFunctionsHint));
    KeyFuncControl* functions = Functions();
    // Each media item takes the language text paired with it in kMediaTexts.
    for (const ItemText& t : kMediaTexts) functions->SetItemDesc(t.item, UiText(t.text));
    // Keyboard function items 500 to 506 take consecutive texts, starting at
    // kKeyboardFunctionBase.
    for (int i = 0; i < kKeyboardFunctionCount; ++i)
        functions->SetItemDesc(500 + i, UiText(text::kKeyboardFunctionBase + i));
    // Groups kLetters through kOtherKeys take consecutive texts starting at kGroupLetters; the
    // keyboard functions group uses the ninth text of that run.
    for (int group = KeyFuncControl::kLetters; group <= KeyFuncControl::kOtherKeys; ++group)
        functions->SetGroupTitle(group, UiText(text::kGroupLetters + group - KeyFuncControl::kLetters));
    functions->SetGroupTitle(KeyFuncControl::kMedia, UiText(text::kGroupMedia));
    functions->SetGroupTitle(KeyFuncControl::kBrowser, UiText(text::kGroupBrowser));
    functions->SetGroupTitle(KeyFuncControl::kKeyboardFunctions, UiText(text::kGroupLetters + 8));
    functions->UpdateControl();
    // Tips carry language texts too.
    ShowAssignments(state_.profile);
}

// Sets the page's profile and publishes it on the device board together with the current layer, in
// one update.
void KeyAssignments::MakeCurrent(int profile) {
    state_.profile = profile;
    const int layer = state_.layer;
    context_.device.Board().Publish([&](Selections& s) {
        s.profile = profile;
        s.layer = layer;
    });
}

void KeyAssignments::SetPictureEnabled(bool enabled) { Picture()->SetEnabled(enabled); }

// Clears every key mark, tip and function check, then marks each key that has a stored row and
// gives it its tip. The picture is redrawn once, at the end.
void KeyAssignments::ShowAssignments(int profile) {
    KeyboardCtrl* picture = Picture();
    Functions()->SetItemCheckByItemData(0, 0, 0);
    picture->ResetAllItemCheck(false);
    picture->ResetTipKey();
    std::vector<KeyMacroData> rows;
    // Only the rows of state_.layer are loaded, so a key whose rows are all on other layers stays
    // unmarked.
    context_.store.LoadKeyAssignments(profile, state_.layer, rows);
    for (const KeyMacroData& row : rows) {
        picture->SetKeyCheck(row.key_code, true);
        SetTip(row);
    }
    picture->UpdateControl();
}

// row is taken by value, so the shown description can change without touching the stored row.
void KeyAssignments::SetTip(KeyMacroData row) {
    // A macro renamed since it was assigned is named as it is now; the row keeps what it
    // stored (profile files carry it).
    if (row.macro_type == static_cast<int>(AssignmentKind::Macro)) {
        MacroData macro;
        // If the macro is not found, the stored description stays.
        if (context_.store.GetMacro(row.macro_value, macro)) row.macro_desc = macro.name;
    }
    // So is a profile a key switches to, as the profile list shows it.
    if (row.macro_type == static_cast<int>(AssignmentKind::SwitchProfile)) {
        KeyOtherData other;
        std::string name;
        context_.store.GetKeyOtherData(row.macro_value, other.macro_desc, other.param, other.type);
        const int profile = ProfileOf(other.param);
        // The name is replaced only when the other-data row is itself a switch and names an
        // existing profile; otherwise the stored description is shown.
        if (other.type == row.macro_type && profile > 0 && context_.store.GetProfileName(profile, name))
            row.macro_desc = DisplayProfileName(name, UiLanguage(), Lookup(text::kDefaultProfileName));
    }
    const AssignmentTip tip = TipFor(row, Lookup, UiLanguage());
    // Kinds for which TipFor gives no tip keep only their check mark.
    if (tip.shown)
        Picture()->SetTipKey(row.key_code, QString::fromStdString(tip.kind), QString::fromStdString(tip.detail));
}

void KeyAssignments::ApplyRemap() { context_.remap.ApplyRemapTable(state_.profile, state_.layer); }

// ---- the picture -------------------------------------------------------------------------

bool KeyAssignments::RefuseLockedKey() {
    // kLockedKey takes no assignment: its selection is cleared and a message says why. Callers
    // stop when this returns true.
    if (state_.selected_key != kLockedKey) return false;
    Picture()->SetSelectItem(-1);
    ShowMessageBox(&context_.window, UiText(text::kLockedKeyTitle), UiText(text::kLockedKeyMessage), 0);
    return true;
}

int KeyAssignments::OnPicture(unsigned event) {
    if (event != ev::kClick && event != ev::kRightClick) return 0;
    state_.selected_key = Picture()->GetSelectItem();
    // A value of 0 or less means no key was hit; the click still counts as handled.
    if (state_.selected_key <= 0) return 1;
    if (RefuseLockedKey()) return 1;
    // The function list check is cleared first and set again only when the key has a key function
    // row.
    Functions()->SetItemCheckByItemData(0, 0, 0);
    KeyMacroData row;
    if (context_.store.GetKeyAssignment(state_.profile, state_.layer, state_.selected_key, row) &&
        row.macro_type == static_cast<int>(AssignmentKind::KeyFunction))
        MarkFunctionOf(row);
    if (event == ev::kRightClick) OpenKeyMenu();
    return 1;
}

void KeyAssignments::MarkFunctionOf(const KeyMacroData& row) {
    Functions()->SetItemCheckByItemData(row.macro_value, row.macro_value2, row.macro_value3);
}

void KeyAssignments::OpenKeyMenu() {
    // At the pointer; under the key when the menu was asked for from the keyboard.
    KeyboardCtrl* picture = Picture();
    QPoint at = QCursor::pos();
    const QRect key = picture->KeyRect(state_.selected_key);
    // A pointer outside the picture means the menu was asked for from the keyboard. The menu then
    // opens at the selected key's bottom left, unless that key has no rect.
    if (!picture->rect().contains(picture->mapFromGlobal(at)) && !key.isEmpty())
        at = picture->mapToGlobal(key.bottomLeft());
    MenuWnd menu;
    if (!menu.Create(&context_.window, at, kMsgKeyMenu, {}, 30, 200)) return;
    menu.AddItem(kRestore, UiText(text::kRestoreKey));
    menu.AddItem(kMacro, UiText(text::kKindMacro));
    menu.AddItem(kShortcut, UiText(text::kKindShortcut));
    menu.AddItem(kProgram, UiText(text::kMenuStartProgram));
    menu.AddItem(kWebAddress, UiText(text::kMenuOpenAddress));
    menu.AddItem(kText, UiText(text::kMenuTypeText));
    menu.AddItem(kProfileSwitch, UiText(text::kMenuSwitchProfile));
    menu.AddItem(kDisable, UiText(text::kDisabledKey));
    menu.Track();
    menu.DestroyWindow();
}

void KeyAssignments::OnMenuCommand(int command) {
    if (state_.selected_key <= 0) return;
    KeyMacroData row;
    switch (command) {
        case kRestore: break;  // no value: the store only deletes the key's row
        case kDisable:
            row.macro_type = static_cast<int>(AssignmentKind::Disabled);
            row.macro_value = 1;
            row.macro_desc = Lookup(text::kDisabledKey);
            break;
        // The dialog kinds return here, because the dialog stores the row itself and
        // OpenCustomKeyDialog refreshes the page.
        case kMacro: OpenCustomKeyDialog(static_cast<int>(AssignmentKind::Macro)); return;
        case kShortcut: OpenCustomKeyDialog(static_cast<int>(AssignmentKind::WindowsFunction)); return;
        case kProgram: OpenCustomKeyDialog(static_cast<int>(AssignmentKind::LaunchProgram)); return;
        case kWebAddress: OpenCustomKeyDialog(static_cast<int>(AssignmentKind::OpenWebsite)); return;
        case kText: OpenCustomKeyDialog(static_cast<int>(AssignmentKind::TypeText)); return;
        case kProfileSwitch: OpenCustomKeyDialog(static_cast<int>(AssignmentKind::SwitchProfile)); return;
        default: return;
    }
    SaveRow(row);
    // A restored or disabled key has no function to check in the list.
    Functions()->SetItemCheckByItemData(0, 0, 0);
}

void KeyAssignments::OpenCustomKeyDialog(int mode) {
    if (RefuseLockedKey()) return;
    // Only a return of 1, a stored assignment, redraws the page and reapplies the remap; a cancel
    // changes nothing.
    if (ShowCustomKeyDlg(&context_.window, context_.store, state_.selected_key, state_.profile, mode) != 1) return;
    ShowAssignments(state_.profile);
    ApplyRemap();
}

// ---- the function list -------------------------------------------------------------------

int KeyAssignments::OnFunctionChosen() {
    if (RefuseLockedKey()) return 1;
    int group = 0;
    KeyMacroData row;
    QString desc;
    // Without a current item in the list, nothing is stored.
    if (!Functions()->GetCurItemData(group, row.macro_value, row.macro_value2, row.macro_value3, desc)) return 1;
    // Item values below 500 are key functions and those from 500 up are extended functions; for
    // example, keyboard function 503 is stored as ExtendedFunction.
    row.macro_type =
        static_cast<int>(row.macro_value < 500 ? AssignmentKind::KeyFunction : AssignmentKind::ExtendedFunction);
    row.macro_desc = desc.toStdString();
    SaveRow(row);
    return 1;
}

void KeyAssignments::SaveRow(KeyMacroData row) {
    row.profile = state_.profile;
    row.fn_layer = state_.layer;
    row.key_code = state_.selected_key;
    if (row.key_code == 0) return;  // no key chosen yet: nothing to give the function to
    KeyboardCtrl* picture = Picture();
    // A program, address, text or profile row the key named goes with its old assignment.
    if (context_.store.ReplaceKeyAssignment(row) == 0) {
        // A result of 0 is shown as the key having no assignment: its tip, mark, selection and
        // function check are all cleared.
        picture->SetTipKey(row.key_code, QString(), QString());
        picture->SetKeyCheck(row.key_code, false);
        picture->SetSelectItem(-1);
        picture->UpdateControl();
        Functions()->SetItemCheckByItemData(0, 0, 0);
    } else {
        picture->SetKeyCheck(row.key_code, true);
        picture->UpdateControl();
        // SetTip gets the row just saved, so a macro or switch shows its current name.
        SetTip(row);
        const auto kind = static_cast<AssignmentKind>(row.macro_type);
        if (kind == AssignmentKind::KeyFunction || kind == AssignmentKind::ExtendedFunction) MarkFunctionOf(row);
    }
    // The remap table is applied after either outcome.
    ApplyRemap();
}

// ---- actions of stored rows ----------------------------------------------------------------

void KeyAssignments::OnOtherData(int id) {
    std::string desc, param;
    int type = 0;
    // id names an other-data row; an id the store cannot read does nothing.
    if (!context_.store.GetKeyOtherData(id, desc, param, type)) return;
    switch (static_cast<AssignmentKind>(type)) {
        case AssignmentKind::LaunchProgram: {
            std::string error;
            // A program that cannot start is only reported on stderr; the key press gets no other
            // answer.
            if (!ShellOpen::StartProgram(param, &error))
                std::fprintf(stderr, "keyvane: cannot start the program of a key: %s\n", error.c_str());
            break;
        }
        case AssignmentKind::OpenWebsite:
            // For an address, the value is the row's description, while a program's path is its
            // param.
            if (!ShellOpen::OpenWebAddress(desc)) std::fprintf(stderr, "keyvane: not a web address, not opened\n");
            break;
        case AssignmentKind::TypeText:
            // Typing needs a type_text_ handler; without one, or with an empty text, nothing is
            // typed.
            if (!desc.empty() && type_text_) type_text_(desc);
            break;
        case AssignmentKind::SwitchProfile: SwitchToProfile(param); break;
        default: break;
    }
}

void KeyAssignments::SwitchToProfile(const std::string& param) {
    const int profile = ProfileOf(param);
    std::string name;
    // A param that is not a positive number, or that names no stored profile, leaves everything as
    // it was.
    if (profile <= 0 || !context_.store.GetProfileName(profile, name)) return;
    // The list's selection and the stored active flag stay; the key switches what is carried
    // out, by the program and by the keyboard's own key slots. Nobody waits for the keyboard:
    // the switch came from a key press, not from a page.
    MakeCurrent(profile);
    ShowAssignments(profile);
    ApplyRemap();
    // The job is pushed last, after the page already shows the new profile and its remap is
    // applied.
    context_.jobs.Push(kUploadAssignmentsJob);
}

}  // namespace kv

/*
 * Runs the modal dialog that gives one key an assignment of a single kind, set by the mode. The
 * kind list holds only that kind. The value comes either from a list filled from the store
 * (macros, shortcuts, profiles) or from the value row editor (program, address, text). Create,
 * InitUI and OnInitDialog build the controls and show any stored value. Apply or Enter goes
 * through Save: macro and shortcut rows are written directly, while switch and editor kinds go to
 * SaveAction, which checks the value with ActionValue before storing. DoOK is reached only after a
 * store, and every other close is turned into a cancel.
 */
#include "keys/CustomKeyDlg.h"

#include "model/KeyCodes.h"
#include "platform/DesktopShortcuts.h"
#include "store/AssignmentKind.h"
#include "store/ProfileData.h"
#include "store/ProfileStore.h"
#include "toolkit/CArea.h"
#include "toolkit/CImageButton.h"
#include "toolkit/MButton.h"
#include "toolkit/MComboBox.h"
#include "toolkit/MText.h"
#include "ui/CUIMessageBox.h"
#include "ui/DefaultNames.h"
#include "ui/TextIds.h"
#include "ui/UiText.h"

#include <QApplication>
#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

#include <vector>

namespace kv {

namespace {
// FillValues fills the value list only for these three kinds; program, address and text modes take
// their value from value_row_ instead.
constexpr int kMacro = static_cast<int>(AssignmentKind::Macro);
constexpr int kShortcut = static_cast<int>(AssignmentKind::WindowsFunction);
constexpr int kSwitch = static_cast<int>(AssignmentKind::SwitchProfile);
// Shortcuts are numbered 1 to kShortcutCount, and each number is also the item data that Save
// stores as the row's macro_value.
constexpr int kShortcutCount = 15;
constexpr int kShortcutTextBase = 700;  // shortcut n is named by text 700 + n

// The name of the mode's kind: the title and the kind list's one entry.
int KindText(int mode) {
    // Any mode without a name of its own, the macro mode included, is titled and listed as a
    // macro.
    switch (static_cast<AssignmentKind>(mode)) {
        case AssignmentKind::WindowsFunction: return text::kKindShortcut;
        case AssignmentKind::LaunchProgram: return text::kKindProgram;
        case AssignmentKind::OpenWebsite: return text::kKindWebsite;
        case AssignmentKind::TypeText: return text::kKindText;
        case AssignmentKind::SwitchProfile: return text::kKindProfileSwitch;
        default: return text::kKindMacro;
    }
}

// The panels' colour is given in blue-green-red order (0x78500C).
void Tint(CArea* area, int alpha) {
    area->SetTransparent(alpha, alpha);
    area->SetBkColor(0x0C, 0x50, 0x78);
}
}  // namespace

// value_row_ gets the dialog and the mode here, but its controls are made only later, by Build in
// InitUI.
CustomKeyDlg::CustomKeyDlg(ProfileStore& store, int keyCode, int profile, int mode)
    : store_(store), key_code_(keyCode), profile_(profile), mode_(mode), value_row_(*this, mode) {}

CustomKeyDlg::~CustomKeyDlg() = default;

LResult CustomKeyDlg::OnWindowMessage(unsigned message, WParam wParam, LParam lParam) {
    // The pop-up sweep closes with 0, the window manager with 2: whatever a close carries, it
    // is a cancel, since only apply may end this dialog with 1.
    if (message == msg::kClose) return MDialog::OnWindowMessage(message, 2, lParam);
    return MDialog::OnWindowMessage(message, wParam, lParam);
}

void CustomKeyDlg::InitUI(const Rect& client) {
    // The title band and the key frame are translucent panels; UISize lays the title and the key
    // label over them.
    Tint(CreateArea(kTitleBand), 50);
    auto* title = CreateControlAs<MText>("MText", kTitle, {}, UiText(KindText(mode_)));
    title->SetAlignment(HAlign::Center);
    title->SetVAlignment(VAlign::Center);
    title->SetFontSize(16);
    auto* close = CreateControlAs<CImageButton>("CImageButton", kClose);
    close->SetSkin("main_sysbtn_close.png", 4);
    close->SetTooltip(UiText(1));
    close->setFocusPolicy(Qt::NoFocus);  // a caption button, outside the Tab chain

    Tint(CreateArea(kKeyFrame), 30);
    auto* key = CreateControlAs<MText>("MText", kKeyLabel, {}, QString::fromStdString(KeyCodeLabel(key_code_)));
    key->SetAlignment(HAlign::Center);
    key->SetVAlignment(VAlign::Center);
    key->SetFontSize(16);
    auto* kindLabel = CreateControlAs<MText>("MText", kKindLabel, {}, UiText(204));
    kindLabel->SetVAlignment(VAlign::Center);

    auto* kinds = CreateControlAs<MComboBox>("MComboBox", kKindList);
    kinds->SetSkin("img_combobox.png", 4);
    // The kind list's single entry carries the mode as its item data. Save and FillValues read the
    // kind back from that data, so the stored macro_type is the dialog's mode.
    kinds->AddString(UiText(KindText(mode_)), mode_);
    kinds->SetCurSel(0);
    // FillValues is what makes this list visible, and only for the macro, shortcut and switch
    // modes.
    auto* values = dynamic_cast<MComboBox*>(CreateControl("MComboBox", kValueList, {}, {}, false));
    values->SetSkin("img_combobox.png", 4);
    // Build runs before UISize, so that value_row_.Layout there has controls to place.
    value_row_.Build();
    // Enter inside the value field applies the dialog, just as the apply button does.
    value_row_.SetOnEnter([this] { Save(); });

    auto* apply = CreateControlAs<MButton>("MButton", kApply, {}, UiText(22));
    apply->SetSkin("btn_apply.png", 4);
    // place skips any id without a control.
    UISize(client);

    // Escape cancels and Enter applies, as in any dialog; a focused button keeps Enter.
    QWidget* window = GetSafeHwnd();
    // Both shortcuts are children of the window, so Qt deletes them with it.
    auto* cancel = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    QObject::connect(cancel, &QShortcut::activated, window, [this] { DoCancel(); });
    auto* enter = new QShortcut(window);
    // The main Return key and the keypad Enter are both bound. OnEnterKey decides between clicking
    // a focused button and saving.
    enter->setKeys({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    QObject::connect(enter, &QShortcut::activated, window, [this] { OnEnterKey(); });
}

void CustomKeyDlg::UISize(const Rect& client) {
    const int w = client.Width(), h = client.Height();
    auto place = [this](int id, const Rect& r) {
        if (MControl* c = GetControl(id)) c->SetRect(r);
    };
    // Fixed coordinates for a dialog of kWidth by kHeight; only the title, close and apply
    // positions follow the client size.
    place(kTitleBand, Rect(1, 1, w - 1, 51));
    place(kTitle, Rect(w / 2 - 100, 1, w / 2 + 100, 51));
    place(kClose, Rect(w - 50, 10, w - 20, 40));
    place(kKeyFrame, Rect(50, 130, 170, 198));
    place(kKeyLabel, Rect(50, 130, 170, 198));
    place(kKindLabel, Rect(200, 130, 320, 160));
    place(kKindList, Rect(200, 160, 400, 198));
    place(kValueList, Rect(410, 160, 610, 198));
    place(kApply, Rect(w - 170, h - 50, w - 50, h - 12));
    value_row_.Layout(client);
}

int CustomKeyDlg::OnInitDialog() {
    // FillValues runs first, so that a switch list can select the stored profile. Show then fills
    // the editor row from the same stored other data.
    FillValues();
    value_row_.Show(Stored());
    // Apply is the default button: it holds the focus when the window opens, unless there is
    // a value to enter.
    SetFocusControl(kApply);
    value_row_.FocusValue();
    return 1;
}

int CustomKeyDlg::OnMessage(unsigned id, unsigned event, unsigned, LParam) {
    // The value row sees each message first; a non-zero answer means it handled it, and the dialog
    // does nothing more.
    if (const int handled = value_row_.OnMessage(id, event)) return handled;
    if (event != ev::kClick) return 0;
    switch (id) {
        case kClose: DoCancel(); return 1;
        // The kind list has one entry, so choosing it refills the value list for the same kind and
        // resets the selection.
        case kKindList: FillValues(); return 1;
        case kValueList: ShowChoiceTip(); return 1;
        case kApply: Save(); return 1;
        default: return 0;
    }
}

// Fills the value list for the current kind. For a switch it selects the stored target or another
// profile; otherwise it selects the first entry. Either way it then refreshes the tip.
void CustomKeyDlg::FillValues() {
    auto* kinds = GetControlAs<MComboBox>(kKindList);
    auto* values = GetControlAs<MComboBox>(kValueList);
    if (!kinds || !values) return;
    const auto kind = static_cast<int>(kinds->GetCurData());
    if (kind != kMacro && kind != kShortcut && kind != kSwitch) return;
    values->SetVisible(true);
    // The list is cleared first, because a click on the kind list calls this again.
    values->DeleteAllItems();
    if (kind == kSwitch) {
        std::vector<ProfileData> profiles;
        store_.LoadProfiles(profiles);
        // Named as the profile list names them: default names in the current language.
        const std::string prefix = UiText(text::kDefaultProfileName).toStdString();
        for (const ProfileData& p : profiles)
            values->AddString(QString::fromStdString(DisplayProfileName(p.name, UiLanguage(), prefix)), p.profile);
        // The profile the key switches to now; else the first one that is not this one.
        const KeyOtherData stored = Stored();
        int chosen = 0;
        // Example: if the key stores a switch whose param is "4", the item with data 4 is chosen.
        // With no stored switch, the first profile whose id differs from profile_ is chosen, so
        // the key is not set to switch to its own profile. If no item matches, index 0 stays
        // selected.
        for (int i = 0; i < values->GetCount(); ++i) {
            const auto id = static_cast<int>(values->GetItemData(i));
            if (stored.type == kSwitch ? std::to_string(id) == stored.param : id != profile_) {
                chosen = i;
                break;
            }
        }
        values->SetCurSel(chosen);
        ShowChoiceTip();
        return;
    }
    if (kind == kMacro) {
        std::vector<MacroData> macros;
        store_.LoadMacros(macros);
        const std::string prefix = UiText(331).toStdString();
        for (const MacroData& m : macros)
            values->AddString(QString::fromStdString(DisplayMacroName(m.name, UiLanguage(), prefix)), m.macro_id);
    } else {
        for (int n = 1; n <= kShortcutCount; ++n) values->AddString(UiText(kShortcutTextBase + n), n);
    }
    values->SetCurSel(0);
    ShowChoiceTip();
}

// A shortcut that DesktopShortcuts handles but has no desktop way for gets a second tip line from
// text::kNoDesktopWayTip; any other value shows only its name.
void CustomKeyDlg::ShowChoiceTip() {
    // Shortcut names are longer than the list is wide; the tip shows the whole name.
    auto* values = GetControlAs<MComboBox>(kValueList);
    QString tip = values->GetItemText(values->GetCurSel());
    const auto kind = static_cast<int>(GetControlAs<MComboBox>(kKindList)->GetCurData());
    const auto value = static_cast<int>(values->GetCurData());
    if (kind == kShortcut && DesktopShortcuts::Handles(value) && !DesktopShortcuts::HasDesktopWay(value))
        tip += QLatin1Char('\n') + UiText(text::kNoDesktopWayTip);
    values->SetTooltip(tip);
}

// Reads the kind and the chosen value, refuses a macro without key events, and then builds the
// key's base-layer row. Macros and shortcuts are stored directly, with the list entry's text as
// their description; switch and editor kinds are passed on to SaveAction.
void CustomKeyDlg::Save() {
    auto* kinds = GetControlAs<MComboBox>(kKindList);
    auto* values = GetControlAs<MComboBox>(kValueList);
    const auto kind = static_cast<int>(kinds->GetCurData());
    const auto value = static_cast<int>(values->GetCurData());
    // An empty macro list leaves value 0, which has no events either.
    if (kind == kMacro && store_.CountMacroKeyEvents(value) <= 0) {
        ShowMessageBox(this, UiText(206), UiText(293), CUIMessageBox::kOk);
        return;
    }
    KeyMacroData row;
    row.profile = profile_;
    // Layer 0 and layout 0: the dialog writes only the base-layer row, the same row that Stored
    // reads back.
    row.fn_layer = 0;
    row.key_code = key_code_;
    row.layout_value = 0;
    row.macro_type = kind;
    // These kinds need an other-data row as well, so SaveAction checks and stores them instead.
    if (kind == kSwitch || ValueRowEditor::Handles(kind)) {
        SaveAction(row);
        return;
    }
    row.macro_value = value;
    // The description is the text the user saw in the list, such as a shortcut's language name or
    // a macro's display name.
    row.macro_desc = values->GetItemText(values->GetCurSel()).toStdString();
    store_.ReplaceKeyAssignment(row);
    // DoOK closes with 1, which makes ShowCustomKeyDlg report a stored assignment.
    DoOK();
}

// row arrives with its profile, key, layer and kind already set; this adds the description and the
// other-data row.
void CustomKeyDlg::SaveAction(KeyMacroData row) {
    ActionValue::Result value;
    if (row.macro_type == kSwitch) {
        auto* values = GetControlAs<MComboBox>(kValueList);
        const int index = values->GetCurSel();
        // With no selection (an empty profile list), profile 0 with no name is handed on, and
        // ActionValue decides on it like any other value.
        value = index < 0 ? ActionValue::Profile(0, {})
                          : ActionValue::Profile(static_cast<int>(values->GetItemData(index)),
                                                 values->GetItemText(index).toStdString());
    } else {
        value = value_row_.Read();
    }
    if (value.refused != 0) {
        // Only the too-long-text message carries a number, which kMaxTextChars fills. For example,
        // a 1200-character text is refused with the limit 1000 in the message.
        const bool counted = value.refused == text::kTextTooLong;
        const QString body = counted ? UiText(value.refused).arg(ActionValue::kMaxTextChars) : UiText(value.refused);
        ShowMessageBox(this, UiText(KindText(mode_)), body, CUIMessageBox::kOk);
        // Focus returns to the value so the user can correct it without a click.
        value_row_.FocusValue();
        return;
    }
    row.macro_desc = value.desc;
    // Unlike a macro or shortcut, the value lives only in this dialog: a store that refuses it
    // is said, and the dialog stays open with what the user entered.
    if (store_.ReplaceKeyAssignment(row, &value.other) == 0) {
        ShowMessageBox(this, UiText(KindText(mode_)), UiText(text::kStoreFailed), CUIMessageBox::kOk);
        return;
    }
    DoOK();
}

// Reads the key's base-layer row. When that row is of this mode's kind, its macro_value names the
// other-data row, which is read into the result. Otherwise, or when the key has no row, a default
// KeyOtherData is returned.
KeyOtherData CustomKeyDlg::Stored() {
    KeyOtherData stored;
    KeyMacroData row;
    if (!store_.GetKeyAssignment(profile_, 0, key_code_, row) || row.macro_type != mode_) return stored;
    store_.GetKeyOtherData(row.macro_value, stored.macro_desc, stored.param, stored.type);
    return stored;
}

void CustomKeyDlg::OnEnterKey() {
    // A focused button of this dialog receives Enter as a click, so Enter on the close button
    // cancels instead of applying. When any other widget has the focus, Enter goes to Save.
    auto* focused = dynamic_cast<MButton*>(QApplication::focusWidget());
    if (focused && focused->GetDialog() == this) {
        focused->Notify(ev::kClick);
        return;
    }
    Save();
}

int ShowCustomKeyDlg(MWindow* owner, ProfileStore& store, int keyCode, int profile, int mode) {
    CustomKeyDlg dlg(store, keyCode, profile, mode);
    // If Create fails, the function returns 2, the same as a cancel, so the caller refreshes
    // nothing.
    if (!dlg.Create(owner, CustomKeyDlg::kCaption, ws::kDialogStyle, 0,
                    Rect(0, 0, CustomKeyDlg::kWidth, CustomKeyDlg::kHeight)))
        return 2;
    dlg.CenterWindow();
    const int result = dlg.ShowModal(sw::kShow);
    // The window is destroyed after ShowModal has returned the close code, and before dlg goes out
    // of scope.
    dlg.DestroyWindow();
    return result;
}

}  // namespace kv

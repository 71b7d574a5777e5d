/*
 * Builds, labels, places, fills and reads the custom key editor's value row for the three kinds
 * that carry a value: a program path with a file chooser, a web address, or a multi-line text.
 * Every public method first checks Handles(mode_), so an editor made for any other kind creates
 * and touches no controls. Build creates the controls and ends by applying the texts; Layout,
 * Show, FocusValue, OnMessage and Read reach them only after it. Read turns what was typed into an
 * ActionValue::Result, handing ActionValue the ShellOpen program check or address converter for it
 * to judge.
 */
#include "keys/ValueRowEditor.h"

#include <QLineEdit>

#include "platform/ShellOpen.h"
#include "store/AssignmentKind.h"
#include "toolkit/CImageButton.h"
#include "toolkit/MDialog.h"
#include "toolkit/MEdit.h"
#include "toolkit/MText.h"
#include "toolkit/MTextEdit.h"
#include "ui/FileDialog.h"
#include "ui/TextIds.h"
#include "ui/UiText.h"

namespace kv {

namespace {
// The three kinds as plain ints, so they compare directly with mode_ and with a stored row's type.
constexpr int kProgramKind = static_cast<int>(AssignmentKind::LaunchProgram);
constexpr int kWebKind = static_cast<int>(AssignmentKind::OpenWebsite);
constexpr int kTextKind = static_cast<int>(AssignmentKind::TypeText);
}  // namespace

ValueRowEditor::ValueRowEditor(MDialog& dialog, int mode) : dialog_(dialog), mode_(mode) {}

bool ValueRowEditor::Handles(int mode) { return mode == kProgramKind || mode == kWebKind || mode == kTextKind; }

void ValueRowEditor::Build() {
    if (!Handles(mode_)) return;
    auto* label = dialog_.CreateControlAs<MText>("MText", kLabel);
    label->SetVAlignment(VAlign::Center);
    // Text mode builds kText and no kField, and only program mode builds kChoose; later lookups
    // rely on the absent controls not being found.
    if (mode_ == kTextKind) {
        dialog_.CreateControlAs<MTextEdit>("MTextEdit", kText);
    } else {
        auto* field = dialog_.CreateControlAs<MEdit>("MEdit", kField);
        // Room for any path (PATH_MAX) and for an address one past the longest kept, so that
        // a longer one is refused with a message rather than cut short without a word.
        field->SetMaxLength(mode_ == kProgramKind ? 4096 : static_cast<int>(ActionValue::kMaxAddressChars) + 1);
    }
    if (mode_ == kProgramKind) {
        auto* choose = dialog_.CreateControlAs<CImageButton>("CImageButton", kChoose);
        choose->SetSkin("imgbtn_import.png", 4);
    }
    ApplyTexts();
}

void ValueRowEditor::ApplyTexts() {
    if (!Handles(mode_)) return;
    QString label;
    if (mode_ == kProgramKind) {
        label = UiText(text::kProgramFileLabel);
        dialog_.GetControl(kChoose)->SetTooltip(UiText(text::kChooseProgramTip));
    } else if (mode_ == kWebKind) {
        label = UiText(text::kWebAddressLabel);
    } else {
        label = UiText(text::kTextLabel).arg(ActionValue::kMaxTextChars);
    }
    dialog_.GetControlAs<MText>(kLabel)->SetTitle(label);
    if (MControl* field = dialog_.GetControl(mode_ == kTextKind ? kText : kField)) field->setAccessibleName(label);
}

void ValueRowEditor::Layout(const Rect& client) {
    if (!Handles(mode_)) return;
    // The row ends 50 pixels short of the client's right edge. In program mode the field stops 46
    // pixels before that end, leaving the 38-pixel chooser an 8-pixel gap: with a width of 600,
    // right is 550, the field spans 200..504 and the button 512..550.
    const int right = client.Width() - 50;
    const auto place = [this](int id, const Rect& r) {
        if (MControl* c = dialog_.GetControl(id)) c->SetRect(r);
    };
    // All four ids are placed in every mode; place skips the ones this mode never built.
    place(kLabel, Rect(200, 204, right, 228));
    place(kField, Rect(200, 230, mode_ == kProgramKind ? right - 46 : right, 268));
    place(kChoose, Rect(right - 38, 230, right, 268));
    place(kText, Rect(200, 230, right, 294));
}

void ValueRowEditor::Show(const KeyOtherData& stored) {
    // A stored row of another kind leaves the controls as they are.
    if (!Handles(mode_) || stored.type != mode_) return;
    const QString value = QString::fromStdString(ActionValue::Shown(stored));
    // Only one of the two controls exists for a given mode, so exactly one of these lookups
    // receives the value.
    if (auto* lines = dialog_.GetControlAs<MTextEdit>(kText)) lines->SetText(value);
    if (auto* field = dialog_.GetControlAs<MEdit>(kField)) field->SetText(value);
}

void ValueRowEditor::FocusValue() {
    if (Handles(mode_)) dialog_.SetFocusControl(mode_ == kTextKind ? kText : kField);
}

int ValueRowEditor::OnMessage(unsigned id, unsigned event) {
    if (id == kChoose && event == ev::kClick && mode_ == kProgramKind) {
        ChooseProgram();
        return 1;
    }
    // The field ends its edit on Enter and on losing the focus; only Enter leaves it focused.
    if (id == kField && event == ev::kEditEnd && on_enter_) {
        auto* field = dialog_.GetControlAs<MEdit>(kField);
        if (field && field->Editor()->hasFocus()) on_enter_();
    }
    // Events of the row's own controls count as handled even when nothing is done with them;
    // anything from kChoose other than a click in program mode is reported as not the row's.
    return id == kField || id == kText || id == kLabel ? 1 : 0;
}

void ValueRowEditor::ChooseProgram() {
    auto* field = dialog_.GetControlAs<MEdit>(kField);
    // The chooser starts from the path already typed; an empty answer, as from a cancelled dialog,
    // leaves the field unchanged.
    const QString chosen = AskProgramToOpen(&dialog_, UiText(text::kChooseProgramTip),
                                            UiText(text::kProgramsFilter) + QStringLiteral(" (*)"), field->GetText());
    if (chosen.isEmpty()) return;
    field->SetText(chosen);
    // Focus goes back to the field, where Enter then reaches on_enter_.
    dialog_.SetFocusControl(kField);
}

ActionValue::Result ValueRowEditor::Read() const {
    if (mode_ == kTextKind) return ActionValue::Text(dialog_.GetControlAs<MTextEdit>(kText)->GetText().toStdString());
    const std::string value = dialog_.GetControlAs<MEdit>(kField)->GetText().toStdString();
    // The path goes to ActionValue together with ShellOpen's verdict on it; an address goes with
    // the converter function itself, for ActionValue to call.
    if (mode_ == kProgramKind) return ActionValue::Program(value, ShellOpen::CheckProgram(value));
    return ActionValue::WebAddress(value, &ShellOpen::WebAddressUrl);
}

}  // namespace kv

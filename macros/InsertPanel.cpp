/*
 * Runs the macro page's insert panel, which adds a typed key or a delay to the event list next to
 * the selected event. Build creates the controls, Layout places them, and ApplyTexts fills their
 * texts. OnControl then routes focus, captured keys and clicks, while ShowFieldOf keeps only the
 * field of the checked radio visible. Capturing a key moves the shared page mode from idle to
 * capturing and back, so it cannot start while the page is recording. Insert edits the list in
 * place and returns true, and the caller must then save the events.
 */
#include "macros/InsertPanel.h"

#include "macros/MacroPageState.h"
#include "macros/MacroRecording.h"
#include "model/KeyNames.h"
#include "model/RecorderHook.h"
#include "model/X11KeyMap.h"
#include "toolkit/CRadioButton.h"
#include "toolkit/CRecordList.h"
#include "toolkit/MButton.h"
#include "toolkit/MComboBox.h"
#include "toolkit/MDialog.h"
#include "toolkit/MEdit.h"
#include "toolkit/MText.h"
#include "ui/TextIds.h"
#include "ui/UiText.h"

namespace kv {

namespace {
// The radios and fields are paired by index, so kFields[i] is the field shown while kRadios[i] is
// checked; ShowFieldOf and Layout both rely on this order.
constexpr int kRadios[] = {InsertPanel::kKeyboard, InsertPanel::kMouse, InsertPanel::kDelay};
constexpr int kFields[] = {InsertPanel::kKeyField, InsertPanel::kMouseButton, InsertPanel::kDelayField};
// ApplyTexts adds "after" as entry 0 and "before" as entry 1, so only entry 1 places an insertion
// before the selection.
constexpr int kPlaceBefore = 1;  // entry of combo 209
}  // namespace

InsertPanel::InsertPanel(PageContext& context, MacroPageState& state) : context_(context), state_(state) {}

void InsertPanel::Build(MControl& container) {
    auto* title = dynamic_cast<MText*>(container.CreateControl("MText", kTitle));
    title->SetVAlignment(VAlign::Center);
    dynamic_cast<MComboBox*>(container.CreateControl("MComboBox", kPlace))->SetSkin("img_combobox.png", 4);
    for (int id : kRadios) {
        auto* radio = container.CreateControl("CRadioButton", id);
        radio->SetSkin("btn_radiobox.png", 8);
        radio->SetGroup("MACRO_EVENT");
    }
    auto* key = dynamic_cast<MEdit*>(container.CreateControl("MEdit", kKeyField));
    key->SetSkin("img_edit.png", 4);
    // Key capture lets the field take the pressed key itself, which OnControl receives as
    // ev::kKeyCaptured, instead of typing text.
    key->SetKeyCapture(true);
    auto* mouse = dynamic_cast<MComboBox*>(container.CreateControl("MComboBox", kMouseButton, {}, {}, false));
    mouse->SetSkin("img_combobox.png", 4);
    auto* delay = dynamic_cast<MEdit*>(container.CreateControl("MEdit", kDelayField, {}, {}, false));
    delay->SetSkin("img_edit.png", 4);
    delay->SetDigitsOnly(true);
    // Five digits cap a typed delay at 99999, so typed.toInt() in Insert cannot overflow.
    delay->SetMaxLength(5);
    container.CreateControl("MButton", kInsert)->SetSkin("btn_apply.png", 4);
}

int InsertPanel::Layout(int left, int top, int width) {
    auto place = [this](int id, const Rect& r) { context_.window.GetControl(id)->SetRect(r); };
    place(kTitle, Rect(left, top, left + width, top + 30));
    place(kPlace, Rect(left, top + 36, left + width, top + 70));
    // The three radios share the width equally; with a width of 300 each takes 100, and any
    // remainder is left at the right.
    const int third = width / 3;
    for (int i = 0; i < 3; ++i) place(kRadios[i], Rect(left + i * third, top + 80, left + (i + 1) * third, top + 108));
    // All three fields get the same rectangle, because ShowFieldOf leaves only one of them
    // visible.
    for (int id : kFields) place(id, Rect(left, top + 116, left + width, top + 150));
    place(kInsert, Rect(left + width - 120, top + 160, left + width, top + 194));
    // The Insert button's bottom edge is the panel's bottom, which the caller uses to lay out what
    // follows.
    return top + 194;
}

void InsertPanel::ApplyTexts() {
    context_.window.GetControlAs<MText>(kTitle)->SetTitle(UiText(text::kInsertEvent));
    auto* place = context_.window.GetControlAs<MComboBox>(kPlace);
    // On the first call the combos are empty and get filled; later calls, for example after a
    // language change, only retitle the existing entries so the selection is kept.
    if (place->GetCount() == 0) {
        place->AddString(UiText(text::kInsertAfter));
        place->AddString(UiText(text::kInsertBefore));
        place->SetCurSel(0);
    } else {
        place->SetItemText(0, UiText(text::kInsertAfter));
        place->SetItemText(1, UiText(text::kInsertBefore));
    }
    for (int i = 0; i < 3; ++i)
        context_.window.GetControlAs<MControlFont>(kRadios[i])->SetTitle(UiText(text::kInsertKeyboard + i));
    auto* mouse = context_.window.GetControlAs<MComboBox>(kMouseButton);
    for (int i = 0; i < 3; ++i) {
        // Each mouse entry carries i + 1 as its item data, and is added only when the combo does
        // not have it yet.
        if (mouse->GetCount() <= i)
            mouse->AddString(UiText(text::kMouseLeft + i), i + 1);
        else
            mouse->SetItemText(i, UiText(text::kMouseLeft + i));
    }
    // A negative selection means nothing is chosen yet, so the first button is selected.
    if (mouse->GetCurSel() < 0) mouse->SetCurSel(0);
    context_.window.GetControlAs<MEdit>(kKeyField)->SetPlaceholder(UiText(text::kPressAKey));
    context_.window.GetControlAs<MControlFont>(kInsert)->SetTitle(UiText(text::kInsert));
}

void InsertPanel::SetEnabled(bool enabled) {
    enabled_ = enabled;
    for (int id :
         {int(kPlace), int(kKeyboard), int(kMouse), int(kDelay), int(kKeyField), int(kDelayField), int(kMouseButton)})
        context_.window.GetControl(id)->SetEnabled(enabled);
    // Insert stays disabled while the mouse radio is checked, matching ShowFieldOf.
    context_.window.GetControl(kInsert)->SetEnabled(enabled && !context_.window.GetControl(kMouse)->GetCheck());
}

void InsertPanel::Reset() {
    // A capture still running is ended first, so the keyboard grab and the capturing mode do not
    // outlive the reset.
    EndCapture();
    context_.window.GetControlAs<MComboBox>(kPlace)->SetCurSel(0);
    context_.window.GetControl(kKeyboard)->SetCheck(true);
    ShowFieldOf(kKeyboard);
    context_.window.GetControlAs<MEdit>(kKeyField)->SetText({});
    captured_key_ = 0;
}

void InsertPanel::ShowFieldOf(int radio) {
    for (int i = 0; i < 3; ++i) context_.window.GetControl(kFields[i])->SetVisible(kRadios[i] == radio);
    // Switching to a field clears its previous value: the mouse combo returns to its first button
    // and the delay field empties.
    if (radio == kMouse) context_.window.GetControlAs<MComboBox>(kMouseButton)->SetCurSel(0);
    if (radio == kDelay) context_.window.GetControlAs<MEdit>(kDelayField)->SetText({});
    // Mouse buttons cannot be stored in a macro.
    context_.window.GetControl(kInsert)->SetEnabled(enabled_ && radio != kMouse);
}

void InsertPanel::EndCapture() {
    auto* field = context_.window.GetControlAs<MEdit>(kKeyField);
    field->GrabKeyboard(false);
    // Only capturing is undone; if the page is recording, the mode is left alone.
    if (state_.mode == MacroPageState::kCapturing) state_.mode = MacroPageState::kIdle;
}

bool InsertPanel::OnControl(unsigned id, unsigned event, unsigned param, LParam lParam, CRecordList& events) {
    auto* field = context_.window.GetControlAs<MEdit>(kKeyField);
    if (id == kKeyField) {
        switch (event) {
            case ev::kEditFocus:
                // Capture starts only from idle, so focusing the field during a recording does
                // nothing.
                if (state_.mode != MacroPageState::kIdle) return false;
                field->SetText({});
                captured_key_ = 0;
                state_.mode = MacroPageState::kCapturing;
                field->GrabKeyboard(true);
                return false;
            case ev::kKeyCaptured:
                // A key counts only while capturing and when lParam is nonzero.
                if (state_.mode == MacroPageState::kCapturing && lParam != 0) {
                    // Keys with no virtual-key mapping come back as 0 and are ignored, keeping the
                    // previously captured key and text.
                    if (const int vk = X11KeyCodeToVk(static_cast<int>(param))) {
                        captured_key_ = vk;
                        field->SetText(QString::fromStdString(TypedKeyName(vk)));
                    }
                }
                // None of the capture events change the list, so they all return false and nothing
                // is saved.
                return false;
            case ev::kEditEnd: EndCapture(); return false;
            default: return false;
        }
    }
    // Everything below reacts to clicks only.
    if (event != ev::kClick) return false;
    switch (id) {
        case kKeyboard:
        case kMouse:
        case kDelay: ShowFieldOf(static_cast<int>(id)); return false;
        case kInsert: return Insert(events);
        default: return false;
    }
}

bool InsertPanel::Insert(CRecordList& events) {
    const bool before = context_.window.GetControlAs<MComboBox>(kPlace)->GetCurSel() == kPlaceBefore;
    const int selected = events.GetCurSel();
    // The insertion index covers four cases; with no selection it goes at the top (before) or the
    // end (after). With event 2 selected, "before" gives 2 and "after" gives 3.
    const int at = selected < 0 ? (before ? 0 : events.GetCount()) : (before ? selected : selected + 1);
    if (context_.window.GetControl(kKeyboard)->GetCheck()) {
        // Nothing is inserted until a key has been captured.
        if (captured_key_ == 0) return false;
        const QString desc = QString::fromStdString(RecordedEventText(captured_key_));
        // The press goes in at the insertion index with its release right after it, both with a
        // zero delay, and the release is selected so a further insert follows the pair.
        events.InsertItem(at, RecordItem{desc, MacroRecording::kPress, captured_key_, 0});
        events.InsertItem(at + 1, RecordItem{desc, MacroRecording::kRelease, captured_key_, 0});
        events.SetCurSel(at + 1);
        return true;
    }
    if (context_.window.GetControl(kDelay)->GetCheck()) {
        // The delay waits after the event before the insertion point.
        const QString typed = context_.window.GetControlAs<MEdit>(kDelayField)->GetText();
        // At index 0 there is no earlier event to carry the delay. For example, after event 2, at
        // is 3 and event 2 gets the delay; before event 2, event 1 gets it.
        if (at == 0 || typed.isEmpty()) return false;
        events.SetItemDelay(at - 1, typed.toInt());
        events.SetCurSel(at - 1);
        return true;
    }
    // The mouse radio falls through to here and changes nothing.
    return false;
}

}  // namespace kv

/*
 * Shows and edits one stored macro on the macro page: its event list, play count and delay
 * options, plus the insert panel and the recorder. Show loads a macro's header and records from
 * the store into the controls. Each edit is written back at once, with SaveOptions storing the
 * header and SaveEvents replacing every record. When a write fails, a message is shown and the
 * controls are reloaded from the store. MacroPageState holds the shared macro id and the mode:
 * recording, capturing a key in the insert panel, or idle. Starting a recording requires idle and
 * disables editing and the page tabs until StopRecording saves what was recorded.
 */
#include "macros/MacroEditor.h"

#include <QWidget>
#include <algorithm>
#include <vector>

#include "macros/MacroPageState.h"
#include "macros/MacroRecorder.h"
#include "macros/MacroRecording.h"
#include "store/MacroData.h"
#include "store/MacroRecord.h"
#include "store/ProfileStore.h"
#include "toolkit/CArea.h"
#include "toolkit/CRecordList.h"
#include "toolkit/MButton.h"
#include "toolkit/MDialog.h"
#include "toolkit/MEdit.h"
#include "toolkit/MText.h"
#include "ui/CUIMessageBox.h"
#include "ui/IconButton.h"
#include "ui/PageMessages.h"
#include "ui/TextIds.h"
#include "ui/UiText.h"

namespace kv {

namespace {

constexpr int kMessageOneButton = 0;
// Options that do not use a fixed delay still store 10 as the delay time.
constexpr int kDelayWhenNotFixed = 10;
// The radio order matches the stored delay_type minus 1, which Show and DelayType both rely on.
constexpr int kDelayRadios[] = {MacroEditor::kRecordedDelays, MacroEditor::kNoDelays, MacroEditor::kFixedDelay};

constexpr IconButton kEventButtons[] = {
    {MacroEditor::kEditDelay, "btn_record_time.png", text::kDelayTimeTip},
    {MacroEditor::kMoveUp, "btn_record_up.png", text::kMoveUpTip},
    {MacroEditor::kMoveDown, "btn_record_down.png", text::kMoveDownTip},
    {MacroEditor::kDeleteEvent, "btn_record_del.png", text::kDelete},
};

// The decimal value of a field's leading digits, 0 without any; saturates instead of wrapping.
long long LeadingNumber(const QString& text) {
    // Reads the digits up to the first non-digit after trimming: "  123ms" gives 123, and "abc" or
    // "" give 0.
    long long value = 0;
    for (QChar c : text.trimmed()) {
        if (!c.isDigit()) break;
        // The cap of 2^40 is applied at every step, so even a long digit string never overflows;
        // 2^40 × 10 still fits in a long long.
        value = std::min(value * 10 + c.digitValue(), 1LL << 40);
    }
    return value;
}

}  // namespace

MacroEditor::MacroEditor(PageContext& context, MacroPageState& state)
    : context_(context),
      state_(state),
      insert_(context, state),
      recorder_(std::make_unique<MacroRecorder>(
          [this](const MacroRecording::Step& step) {
              CRecordList* events = Events();
              // A step may carry the measured delay of the event before it; that delay is set on
              // the list before the new event is appended with delay 0.
              if (step.previous_delay && events->GetCount() > 0) events->UpdateDelayTime(*step.previous_delay);
              events->AddString(QString::fromStdString(step.desc), step.type, step.value, 0);
          },
          [this] { StopRecording(); }, context.driver_socket)) {}

MacroEditor::~MacroEditor() = default;

CRecordList* MacroEditor::Events() const { return context_.window.GetControlAs<CRecordList>(kEvents); }

void MacroEditor::Build(MControl& container) {
    for (int id : {kEventsArea, kOptionsArea}) {
        auto* area = dynamic_cast<CArea*>(container.CreateControl("CArea", id));
        area->SetTransparent(18, 18);
        area->SetBkColor(0xFF, 0xFF, 0xFF);
    }
    auto* title = dynamic_cast<MText*>(container.CreateControl("MText", kEventsTitle));
    title->SetFontSize(15);
    title->SetVAlignment(VAlign::Center);
    IconButton::Build(container, kEventButtons);
    for (int id : {kColumnKey, kColumnAction, kColumnDelay}) {
        auto* header = dynamic_cast<MText*>(container.CreateControl("MText", id));
        header->SetVAlignment(VAlign::Center);
        header->SetTextColor(0xFF8A949E);
    }
    container.CreateControl("CRecordList", kEvents);
    auto* hint = dynamic_cast<MText*>(container.CreateControl("MText", kEmptyHint));
    hint->SetAlignment(HAlign::Center);
    hint->SetMultiLine(true);
    hint->SetTextColor(0xFF8A949E);
    container.CreateControl("MButton", kSave)->SetSkin("btn_apply.png", 4);

    dynamic_cast<MText*>(container.CreateControl("MText", kRepeatLabel))->SetVAlignment(VAlign::Center);
    auto* plays = dynamic_cast<MEdit*>(container.CreateControl("MEdit", kRepeatCount, {}, "1"));
    plays->SetSkin("img_edit.png", 4);
    plays->SetDigitsOnly(true);
    plays->SetMaxLength(5);
    for (int id : kDelayRadios) {
        auto* radio = container.CreateControl("CRadioButton", id);
        radio->SetSkin("btn_radiobox.png", 8);
        radio->SetGroup("DELAY_TIME");
    }
    auto* fixed = dynamic_cast<MEdit*>(container.CreateControl("MEdit", kFixedDelayEdit, {}, "10"));
    fixed->SetSkin("img_edit.png", 4);
    fixed->SetDigitsOnly(true);
    fixed->SetMaxLength(5);
    dynamic_cast<MText*>(container.CreateControl("MText", kMilliseconds))->SetVAlignment(VAlign::Center);
    container.CreateControl("MButton", kStartRecording)->SetSkin("btn_apply.png", 4);
    container.CreateControl("MButton", kEndRecording, {}, {}, false)->SetSkin("btn_apply.png", 4);
    insert_.Build(container);
    // Clear runs once the controls exist, because it sets their default values and the empty hint.
    Clear();
}

void MacroEditor::Layout(const Rect& events, const Rect& options) {
    auto place = [this](int id, const Rect& r) { context_.window.GetControl(id)->SetRect(r); };
    place(kEventsArea, events);
    // The icon row is right-aligned at 36 pixels per button; this is its left edge, and the title
    // stops 8 pixels short of it.
    const int buttons = events.right - 16 - static_cast<int>(std::size(kEventButtons)) * 36;
    // Wide enough for the recording hint, which replaces the title while recording.
    place(kEventsTitle, Rect(events.left + 16, events.top + 10, buttons - 8, events.top + 42));
    IconButton::PlaceRow(context_.window, kEventButtons, buttons, events.top + 12, 28, 36);
    const int listLeft = events.left + 10, listRight = events.right - 10;
    // Column offsets are relative to the list's left edge. With a list 600 wide the action column
    // starts at 270 and the delay column at 420.
    const int keyX = 16, actionX = (listRight - listLeft) * 45 / 100, delayX = (listRight - listLeft) * 70 / 100;
    place(kColumnKey, Rect(listLeft + keyX, events.top + 50, listLeft + actionX, events.top + 76));
    place(kColumnAction, Rect(listLeft + actionX, events.top + 50, listLeft + delayX, events.top + 76));
    place(kColumnDelay, Rect(listLeft + delayX, events.top + 50, listRight, events.top + 76));
    const Rect list(listLeft, events.top + 78, listRight, events.bottom - 58);
    place(kEvents, list);
    // A short measure reads better than the whole width.
    const int hintWidth = std::min(list.right - list.left - 48, 400),
              hintLeft = (list.left + list.right - hintWidth) / 2;
    place(kEmptyHint, Rect(hintLeft, list.top + 48, hintLeft + hintWidth, list.top + 120));
    // The list gets the same offsets so that its rows line up under the headers.
    Events()->SetColumns(keyX, actionX, delayX);
    place(kStartRecording, Rect(events.left + 16, events.bottom - 48, events.left + 196, events.bottom - 12));
    // Start and End share one rectangle because SetRecordingShown makes only one of them visible.
    place(kEndRecording, Rect(events.left + 16, events.bottom - 48, events.left + 196, events.bottom - 12));
    place(kSave, Rect(events.right - 136, events.bottom - 48, events.right - 16, events.bottom - 12));

    place(kOptionsArea, options);
    const int left = options.left + 16, right = options.right - 16;
    place(kRepeatLabel, Rect(left, options.top + 14, right - 90, options.top + 48));
    place(kRepeatCount, Rect(right - 80, options.top + 14, right, options.top + 48));
    int y = options.top + 60;
    for (int id : kDelayRadios) {
        place(id, Rect(left, y, right - 130, y + 28));
        y += 34;
    }
    // After the loop y lies one step below the last radio, so y - 34 is the fixed-delay radio's
    // row, and the edit and its unit sit beside it.
    place(kFixedDelayEdit, Rect(right - 120, y - 34, right - 40, y - 4));
    place(kMilliseconds, Rect(right - 34, y - 34, right, y - 4));
    // The insert panel starts 24 below the radios and takes the option area's inner width.
    insert_.Layout(left, y + 24, right - left);
}

void MacroEditor::ApplyTexts() {
    auto title = [this](int id, int number) {
        context_.window.GetControlAs<MControlFont>(id)->SetTitle(UiText(number));
    };
    // The title follows the mode, so a language change during recording keeps the recording hint.
    title(kEventsTitle, state_.mode == MacroPageState::kRecording ? text::kRecordingHint : text::kEvents);
    IconButton::ApplyTips(context_.window, kEventButtons);
    title(kColumnKey, text::kEventColumnKey);
    // The three column titles are consecutive text ids.
    title(kColumnAction, text::kEventColumnKey + 1);
    title(kColumnDelay, text::kEventColumnKey + 2);
    title(kSave, text::kSave);
    title(kRepeatLabel, text::kRepeatCount);
    for (int i = 0; i < 3; ++i) title(kDelayRadios[i], text::kRecordDelays + i);
    title(kMilliseconds, text::kMilliseconds);
    title(kStartRecording, text::kStartRecording);
    title(kEndRecording, text::kEndRecording);
    insert_.ApplyTexts();
    UpdateEmptyHint();
}

void MacroEditor::SetEditingEnabled(bool enabled) {
    for (int id : {kRepeatCount, kRecordedDelays, kNoDelays, kFixedDelay, kStartRecording, kEditDelay, kMoveUp,
                   kMoveDown, kDeleteEvent, kEvents, kSave})
        context_.window.GetControl(id)->SetEnabled(enabled);
    // The fixed-delay edit is enabled only when editing is on and the fixed-delay radio is
    // checked.
    context_.window.GetControl(kFixedDelayEdit)->SetEnabled(enabled && DelayType() == MacroRecording::kFixedDelay);
    insert_.SetEnabled(enabled);
}

// ---- showing -------------------------------------------------------------------------------

void MacroEditor::Clear() {
    Events()->DeleteAllItems();
    insert_.Reset();
    context_.window.GetControlAs<MEdit>(kRepeatCount)->SetText("1");
    context_.window.GetControl(kRecordedDelays)->SetCheck(true);
    auto* fixed = context_.window.GetControlAs<MEdit>(kFixedDelayEdit);
    fixed->SetText("10");
    fixed->SetEnabled(false);
    UpdateEmptyHint();
}

void MacroEditor::Show(int macro) {
    Clear();
    // copied is reset to 0 whenever a macro is shown.
    state_.copied = 0;
    MacroData header;
    if (context_.store.GetMacro(macro, header)) {
        context_.window.GetControlAs<MEdit>(kRepeatCount)->SetText(QString::number(header.play_times));
        // Only delay types 1 to 3 select a radio; any other stored value leaves the
        // recorded-delays default set by Clear.
        if (header.delay_type >= 1 && header.delay_type <= 3) {
            context_.window.GetControl(kDelayRadios[header.delay_type - 1])->SetCheck(true);
        }
        if (header.delay_type == MacroRecording::kFixedDelay) {
            auto* fixed = context_.window.GetControlAs<MEdit>(kFixedDelayEdit);
            fixed->SetText(QString::number(header.delay_time));
            fixed->SetEnabled(true);
        }
    }
    std::vector<MacroRecord> records;
    context_.store.LoadMacroRecords(macro, records);
    CRecordList* events = Events();
    for (const MacroRecord& r : records)
        events->AddString(QString::fromStdString(r.desc), r.type, r.value, r.delay_time);
    // Nothing starts selected after loading.
    if (events->GetCount() > 0) events->SetCurSel(-1);
    UpdateEmptyHint();
}

void MacroEditor::UpdateEmptyHint() {
    // A new user meets an empty list first: say how it fills.
    auto* hint = context_.window.GetControlAs<MText>(kEmptyHint);
    // The hint is hidden while recording, even on an empty list, because events are about to
    // arrive.
    const bool shown = Events()->GetCount() == 0 && state_.mode != MacroPageState::kRecording;
    // With a macro selected the hint explains filling it; with none, creating one.
    if (shown) hint->SetTitle(UiText(state_.macro > 0 ? text::kMacroEmptyHint : text::kNoMacrosHint));
    hint->SetVisible(shown);
}

int MacroEditor::DelayType() const {
    for (int i = 0; i < 3; ++i)
        if (context_.window.GetControl(kDelayRadios[i])->GetCheck()) return i + 1;
    // If no radio is checked, recorded delays is assumed.
    return MacroRecording::kRecordedDelays;
}

int MacroEditor::FixedDelay() const {
    // The edit takes at most five digits, and the clamp to INT32_MAX only guards the narrowing
    // cast.
    return static_cast<int>(
        std::min<long long>(LeadingNumber(context_.window.GetControlAs<MEdit>(kFixedDelayEdit)->GetText()), INT32_MAX));
}

// ---- saving --------------------------------------------------------------------------------

void MacroEditor::AssignmentsChanged() { context_.window.PostMessage(kMsgAssignmentsChanged, 0, 0); }

void MacroEditor::SaveOptions() {
    if (state_.macro <= 0) return;
    auto* plays = context_.window.GetControlAs<MEdit>(kRepeatCount);
    const long long typed = LeadingNumber(plays->GetText());
    const int count = static_cast<int>(std::clamp<long long>(typed, kMinPlayTimes, kMaxPlayTimes));
    // The field is rewritten whenever the stored count differs from its text. For example "007"
    // becomes "7", and an empty field shows kMinPlayTimes.
    if (count != typed || plays->GetText() != QString::number(count)) plays->SetText(QString::number(count));
    MacroData header;
    header.macro_id = state_.macro;
    header.play_times = count;
    header.delay_type = DelayType();
    header.delay_time = header.delay_type == MacroRecording::kFixedDelay ? FixedDelay() : kDelayWhenNotFixed;
    if (!context_.store.UpdateMacroSettings(header)) {
        ShowMessageBox(&context_.window, UiText(text::kMacrosTitle), UiText(text::kStoreFailed), kMessageOneButton);
        // Reloading after a failed write puts the stored values back into the controls.
        Show(state_.macro);
        return;
    }
    // On success, kMsgAssignmentsChanged is posted so other views can pick up the new settings.
    AssignmentsChanged();
}

void MacroEditor::SaveEvents() {
    if (state_.macro <= 0) return;
    std::vector<MacroRecord> records;
    const std::vector<RecordItem> items = Events()->GetRecordItems();
    records.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        MacroRecord r;
        r.macro_id = state_.macro;
        r.type = items[i].type;
        // record_index is the event's position in the list, so the list order is the stored order.
        r.record_index = static_cast<int>(i);
        r.value = items[i].value;
        r.delay_time = items[i].delay;
        r.desc = items[i].desc.toStdString();
        records.push_back(std::move(r));
    }
    // All of them or none: the stored events are never half of an edit.
    if (!context_.store.ReplaceMacroRecords(state_.macro, records)) {
        ShowMessageBox(&context_.window, UiText(text::kMacrosTitle), UiText(text::kStoreFailed), kMessageOneButton);
        const int selected = Events()->GetCurSel();
        Show(state_.macro);
        // The earlier selection is restored, clamped to the reloaded count; an empty list gives
        // -1, meaning no selection.
        Events()->SetCurSel(std::min(selected, Events()->GetCount() - 1));
        return;
    }
    UpdateEmptyHint();
    AssignmentsChanged();
}

// ---- events --------------------------------------------------------------------------------

void MacroEditor::MoveSelected(int by) {
    CRecordList* events = Events();
    const int from = events->GetCurSel();
    const int to = from + by;
    // A move past either end or without a selection does nothing; moving event 0 up gives -1 and
    // is ignored.
    if (from < 0 || to < 0 || to >= events->GetCount()) return;
    events->SwapItem(from, to);
    events->SetCurSel(to);
    SaveEvents();
}

void MacroEditor::DeleteSelected() {
    CRecordList* events = Events();
    const int index = events->GetCurSel();
    if (index < 0) return;
    events->DeleteItem(index);
    // The selection stays at the same index, or moves to the new last event; deleting index 4 of 5
    // selects 3.
    events->SetCurSel(std::min(index, events->GetCount() - 1));
    SaveEvents();
}

// ---- recording -----------------------------------------------------------------------------

void MacroEditor::SetRecordingShown(bool recording) {
    context_.window.GetControl(kStartRecording)->SetVisible(!recording);
    context_.window.GetControl(kEndRecording)->SetVisible(recording);
    context_.window.GetControlAs<MControlFont>(kEventsTitle)
        ->SetTitle(UiText(recording ? text::kRecordingHint : text::kEvents));
    // The title turns red while recording and white otherwise.
    context_.window.GetControlAs<MControlFont>(kEventsTitle)->SetTextColor(recording ? 0xFFFF6B6B : 0xFFFFFFFF);
    UpdateEmptyHint();
}

void MacroEditor::StartRecording() {
    // Recording needs a selected macro and an idle page, so it cannot start during a key capture
    // in the insert panel.
    if (state_.macro <= 0 || state_.mode != MacroPageState::kIdle) return;
    const int delayType = DelayType();
    const int fixed = FixedDelay();
    // If the recorder fails to start, the page is left exactly as it was.
    if (!recorder_->Start(context_.window.GetSafeHwnd(), delayType, fixed)) return;
    // The mode is set before SetRecordingShown, whose UpdateEmptyHint reads it to hide the hint.
    state_.mode = MacroPageState::kRecording;
    SetEditingEnabled(false);
    if (recording_changed_) recording_changed_(true);
    SetRecordingShown(true);
    if (context_.enable_tabs) context_.enable_tabs(false);
}

void MacroEditor::StopRecording() {
    // The guard lets the recorder's stop callback and the End button both call this without
    // stopping twice.
    if (state_.mode != MacroPageState::kRecording) return;
    recorder_->Stop();
    // Idle is set before the display switches back so the empty hint can reappear; then the
    // recorded events are saved before editing is re-enabled.
    state_.mode = MacroPageState::kIdle;
    SetRecordingShown(false);
    SaveEvents();
    SetEditingEnabled(true);
    if (recording_changed_) recording_changed_(false);
    if (context_.enable_tabs) context_.enable_tabs(true);
}

int MacroEditor::OnControl(unsigned id, unsigned event, unsigned param, LParam lParam) {
    // Ids 208 to 216 belong to the insert panel, and its changes to the list are saved right away.
    if (id >= InsertPanel::kTitle && id <= InsertPanel::kInsert) {
        if (insert_.OnControl(id, event, param, lParam, *Events())) SaveEvents();
        return 1;
    }
    if (id == kEvents) {
        // The end of an edit in the list, such as a delay change, is saved only while an event is
        // selected.
        if (event == ev::kEditEnd && Events()->GetCurSel() >= 0) SaveEvents();
        if (event == ev::kDeleteKey) DeleteSelected();
        return 1;
    }
    if (id == kRepeatCount || id == kFixedDelayEdit) {
        if (event == ev::kEditEnd) SaveOptions();
        return 1;
    }
    // Returning 0 tells the caller the event was not handled here; every path above returns 1.
    if (event != ev::kClick) return 0;
    switch (id) {
        case kRecordedDelays:
        case kNoDelays:
        case kFixedDelay:
            // Choosing a delay radio enables the fixed-delay edit only for the fixed option and
            // stores the new delay type at once.
            context_.window.GetControl(kFixedDelayEdit)->SetEnabled(id == kFixedDelay);
            SaveOptions();
            break;
        case kStartRecording: StartRecording(); break;
        case kEndRecording: StopRecording(); break;
        // The delay editor opens on the selected row.
        case kEditDelay: Events()->ShowDelayEdit(Events()->GetCurSel()); break;
        case kMoveUp: MoveSelected(-1); break;
        case kMoveDown: MoveSelected(1); break;
        case kDeleteEvent: DeleteSelected(); break;
        case kSave: SaveEvents(); break;
        default: break;
    }
    return 1;
}

}  // namespace kv

#pragma once
// The right part of the macro page: the shown macro's events (242) with move, delete and save,
// its options (repeat count and delay mode), recording from the keyboard, and the insert panel.
#include <functional>
#include <memory>

#include "macros/InsertPanel.h"
#include "toolkit/Types.h"
#include "ui/PageContext.h"

namespace kv {

class CRecordList;
class MacroRecorder;
class MControl;
struct MacroPageState;

class MacroEditor {
public:
    enum Id {
        kRepeatCount = 223,
        kRepeatLabel = 224,
        kRecordedDelays = 225,
        kNoDelays = 226,
        kFixedDelay = 227,
        kFixedDelayEdit = 228,
        kMilliseconds = 229,
        kStartRecording = 230,
        kEndRecording = 231,
        kEventsArea = 232,
        kEventsTitle = 233,
        kEditDelay = 234,
        kMoveUp = 235,
        kMoveDown = 236,
        kDeleteEvent = 237,
        kOptionsArea = 238,
        kColumnKey = 239,
        kColumnAction = 240,
        kColumnDelay = 241,
        kEvents = 242,
        kSave = 243,
        kEmptyHint = 850  // the program's own: what to do while the list is empty
    };

    MacroEditor(PageContext& context, MacroPageState& state);
    ~MacroEditor();

    void Build(MControl& container);
    // events: the event panel; options: the panel of options, recording and inserting.
    void Layout(const Rect& events, const Rect& options);
    void ApplyTexts();
    void SetEditingEnabled(bool enabled);

    void Clear();
    void Show(int macro);
    void StartRecording();
    void StopRecording();
    // The key page shows the current profile again and hands it to the key filter.
    void AssignmentsChanged();

    int OnControl(unsigned id, unsigned event, unsigned param, LParam lParam);
    // Told when recording starts (true) and ends, so the rest of the page holds still.
    void OnRecordingChanged(std::function<void(bool)> changed) { recording_changed_ = std::move(changed); }

private:
    CRecordList* Events() const;
    int DelayType() const;
    int FixedDelay() const;
    void SaveOptions();
    void SaveEvents();
    void MoveSelected(int by);
    void DeleteSelected();
    void SetRecordingShown(bool recording);
    void UpdateEmptyHint();

    PageContext& context_;
    MacroPageState& state_;
    InsertPanel insert_;
    std::unique_ptr<MacroRecorder> recorder_;
    std::function<void(bool)> recording_changed_;
};

}  // namespace kv

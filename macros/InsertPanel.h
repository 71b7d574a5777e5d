#pragma once
// The insert panel of the macro page: a key typed into the capture field (213) goes in as its
// press and release, or a delay (214) becomes the delay before the insertion point, after or
// before the selected event (209). Mouse buttons (215) are shown but cannot be stored: macro
// events are keys only, so Insert stays disabled for them.
#include "toolkit/Types.h"
#include "ui/PageContext.h"

namespace kv {

class CRecordList;
class MControl;
struct MacroPageState;

class InsertPanel {
public:
    enum Id {
        kTitle = 208,
        kPlace = 209,
        kKeyboard = 210,
        kMouse = 211,
        kDelay = 212,
        kKeyField = 213,
        kDelayField = 214,
        kMouseButton = 215,
        kInsert = 216
    };

    InsertPanel(PageContext& context, MacroPageState& state);

    void Build(MControl& container);
    // Places the panel from its top-left corner within the given width; returns its bottom.
    int Layout(int left, int top, int width);
    void ApplyTexts();
    void SetEnabled(bool enabled);
    // Back to the first entries: after the selection, keyboard, an empty field.
    void Reset();

    // True when the events changed (the caller saves them).
    bool OnControl(unsigned id, unsigned event, unsigned param, LParam lParam, CRecordList& events);

private:
    void ShowFieldOf(int radio);
    void EndCapture();
    bool Insert(CRecordList& events);

    PageContext& context_;
    MacroPageState& state_;
    int captured_key_ = 0;  // virtual-key code typed into the capture field
    bool enabled_ = false;
};

}  // namespace kv

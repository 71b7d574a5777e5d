#pragma once
// What each change on the lighting page stores and which device job it queues, as a table
// the page only drives: store the row, then queue what the matching rule says.
#include <cstdint>
#include <vector>

#include "store/LightData.h"

namespace kv {

enum class LightChange { Brightness, Speed, Direction, Preset, Multicolour, ColourEdited, Area, KeyPainted, CustomSet };

// The part of the store a change writes.
enum class LightField {
    None,
    Brightness,
    Speed,
    Direction,
    Colorindex,
    Colorful,    // and color_value when unchecked
    ColorValue,  // and colorful when it was on
    AreaNibble,  // a nibble of speed, direction or colorindex
    KeyColours,  // colour set 128 in t_key_light_data, not the mode's row
};

// Rows that depend on painting (bit 0x100) say which side they cover.
enum class WhenPainting { Either, Outside, While };

struct ChangeRule {
    LightChange change;
    WhenPainting when;
    LightField field;
    int job;              // device job to queue: 7 lighting, 8 per-key colours, 0 none
    bool only_when_idle;  // queue only when the job queue is empty: the job sends what is stored then
    bool wait_dialog;
};

struct ChangeAction {
    int job = 0;  // 0: queue nothing
    bool wait_dialog = false;
    bool clear_legacy_flag = false;  // ApplyLightingLegacy sends the mode again
    // Queue it only when the same job is not already waiting: the waiting one reads the row
    // when it runs, so it sends this change too.
    bool unless_queued = false;
    bool operator==(const ChangeAction&) const = default;
};

// One control's change: the slider position, the check state (0/1), the colour, or for
// direction radios, preset and area buttons the control's id.
struct LightEdit {
    LightChange change;
    int value = 0;
};

class SettingChanges {
public:
    static const std::vector<ChangeRule>& Rules();

    // The first rule for the change on this side of painting; nullptr when there is none.
    static const ChangeRule* RuleFor(LightChange change, bool painting);

    // What to queue after the row is stored. A slider moved while jobs wait queues its job
    // without the wait dialog unless that job already waits, so the last value stored always
    // reaches the keyboard; changes without the dialog (colours, areas) coalesce likewise, so
    // a colour dragged across the wheel does not queue one job per step.
    static ChangeAction After(LightChange change, bool painting, bool queueEmpty);

    // What choosing a mode in the list queues, by the mode's bits: the music and screen
    // modes are driven live and send nothing.
    static ChangeAction ModeSelected(uint32_t bits);

    // Writes an edit into the mode's row. False, changing nothing, when the control does not
    // belong to the change or the change writes nothing in the row.
    static bool Store(LightData& row, const LightEdit& edit, int deviceType);
};

}  // namespace kv

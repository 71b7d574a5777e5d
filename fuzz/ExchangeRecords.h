#pragma once
// Field-by-field comparison of the exchange records for the round-trip checks of the fuzz
// targets. Only what the files carry is compared; the rest must stay at its default.
#include "macros/MacroExchange.h"
#include "macros/ProfileExchange.h"

namespace kv::fuzz {

inline bool SameRecords(const std::vector<MacroRecord>& a, const std::vector<MacroRecord>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].desc != b[i].desc || a[i].type != b[i].type || a[i].value != b[i].value ||
            a[i].delay_time != b[i].delay_time || a[i].record_index != b[i].record_index) {
            return false;
        }
    }
    return true;
}

// A macro file has no macro_id; a profile file does, so the caller says whether to compare it.
inline bool SameMacro(const MacroExchange& a, const MacroExchange& b, bool withId) {
    return a.info.name == b.info.name && a.info.play_times == b.info.play_times &&
           a.info.delay_type == b.info.delay_type && a.info.delay_time == b.info.delay_time &&
           (!withId || a.info.macro_id == b.info.macro_id) && SameRecords(a.records, b.records);
}

inline bool SameItem(const KeyMacroData& a, const KeyMacroData& b) {
    return a.fn_layer == b.fn_layer && a.key_code == b.key_code && a.layout_value == b.layout_value &&
           a.layout_desc == b.layout_desc && a.macro_type == b.macro_type && a.macro_value == b.macro_value &&
           a.macro_value2 == b.macro_value2 && a.macro_value3 == b.macro_value3 && a.macro_desc == b.macro_desc;
}

inline bool SameProfile(const ProfileExchange& a, const ProfileExchange& b) {
    if (a.name != b.name || a.items.size() != b.items.size() || a.macros.size() != b.macros.size()) return false;
    for (size_t i = 0; i < a.items.size(); ++i) {
        if (!SameItem(a.items[i], b.items[i])) return false;
    }
    for (size_t i = 0; i < a.macros.size(); ++i) {
        if (!SameMacro(a.macros[i], b.macros[i], true)) return false;
    }
    return true;
}

// What a reader promises about the fields no file carries: events are numbered by their
// position and belong to no macro yet, and no header has a link count.
inline bool RecordsAsRead(const MacroExchange& m, bool idCarried) {
    if (m.info.link_count != 0 || (!idCarried && m.info.macro_id != 0)) return false;
    for (size_t i = 0; i < m.records.size(); ++i) {
        const MacroRecord& r = m.records[i];
        if (r.record_index != static_cast<int>(i) || r.macro_id != 0 || r.record_id != 0) return false;
    }
    return true;
}

}  // namespace kv::fuzz

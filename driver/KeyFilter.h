#pragma once
// The decoded key table and the keys held through it: decides for every physical key event
// whether it goes to the program or passes on to the virtual device. No I/O, so every backend
// (simulator, evdev) shares it.
#include <cstdint>
#include <span>
#include <vector>

#include "wire/FilterWire.h"

namespace kv::vhid {

struct FilterAction {
    enum Kind : uint8_t {
        kReport,       // a key event for the program
        kPassThrough,  // a press or release for the virtual device's keyboard report
    };
    Kind kind = kReport;
    uint16_t usage = 0;
    bool pressed = false;
    bool operator==(const FilterAction&) const = default;
};

class KeyFilter {
public:
    KeyFilter();

    // Takes the table (only entries on the keyboard page with the intercept flag count).
    // A table key still held that leaves the table gets its release reported; a pass-through
    // key still down that joins the table is released on the virtual device first, so the
    // program sees neither a lone release nor a key stuck down.
    std::vector<FilterAction> SetTable(std::span<const TableEntry> entries);
    std::vector<FilterAction> Clear() { return SetTable({}); }
    // One physical key event. A release goes where its press went, whatever the table says
    // now; a release of a key whose press was already settled by a table change is dropped.
    std::vector<FilterAction> OnKey(uint16_t usage, bool pressed);
    // The key source went away: every key it held is let go.
    std::vector<FilterAction> ReleaseAllHeld();

    bool Intercepts(uint16_t usage) const { return table_[usage]; }
    // The key is down through the filter (reported or passed on).
    bool Holds(uint16_t usage) const { return held_report_[usage] || held_pass_[usage]; }
    size_t TableSize() const { return table_count_; }

private:
    std::vector<bool> table_;
    size_t table_count_ = 0;
    std::vector<bool> held_report_;  // pressed and reported to the program
    std::vector<bool> held_pass_;    // pressed and passed on
};

}  // namespace kv::vhid

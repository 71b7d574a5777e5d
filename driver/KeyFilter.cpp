/*
 * Keeps three 65536-entry bit vectors indexed by usage: the intercept table and two held sets
 * recording which side each down key went to. OnKey routes a press by the table and records the
 * side, so the matching release follows it. SetTable rebuilds the table and emits the releases
 * that keep both sides consistent, and ReleaseAllHeld empties both held sets. A usage is never in
 * both held sets, because a press marks one only when neither is marked.
 */
#include "driver/KeyFilter.h"

namespace kv::vhid {

namespace {
constexpr size_t kUsages = 65536;
constexpr uint8_t kKeyboardPage = 7;
constexpr uint8_t kInterceptFlag = 2;
}  // namespace

KeyFilter::KeyFilter() : table_(kUsages, false), held_report_(kUsages, false), held_pass_(kUsages, false) {}

std::vector<FilterAction> KeyFilter::SetTable(std::span<const TableEntry> entries) {
    std::vector<bool> next(kUsages, false);
    size_t count = 0;
    for (const auto& e : entries) {
        // Entries with key code 0, another page, no intercept flag, or a code already taken are
        // skipped, so count is the number of distinct usages: two entries for 0x04 count once.
        if (e.key_code == 0 || e.page != kKeyboardPage || !(e.flags & kInterceptFlag) || next[e.key_code]) continue;
        next[e.key_code] = true;
        ++count;
    }
    std::vector<FilterAction> out;
    for (size_t u = 0; u < kUsages; ++u) {
        const auto usage = static_cast<uint16_t>(u);
        // The key is unmarked as well as released, so its later physical release finds neither set
        // and OnKey drops it.
        if (held_report_[u] && !next[u]) {
            held_report_[u] = false;
            out.push_back({FilterAction::kReport, usage, false});
        }
        if (held_pass_[u] && next[u]) {
            held_pass_[u] = false;
            out.push_back({FilterAction::kPassThrough, usage, false});
        }
    }
    table_ = std::move(next);
    table_count_ = count;
    return out;
}

std::vector<FilterAction> KeyFilter::OnKey(uint16_t usage, bool pressed) {
    if (pressed) {
        // A repeated press (no release between) stays on the side its first press went to.
        if (held_report_[usage]) return {{FilterAction::kReport, usage, true}};
        if (held_pass_[usage]) return {{FilterAction::kPassThrough, usage, true}};
        if (table_[usage]) {
            held_report_[usage] = true;
            return {{FilterAction::kReport, usage, true}};
        }
        held_pass_[usage] = true;
        return {{FilterAction::kPassThrough, usage, true}};
    }
    if (held_report_[usage]) {
        held_report_[usage] = false;
        return {{FilterAction::kReport, usage, false}};
    }
    if (held_pass_[usage]) {
        held_pass_[usage] = false;
        return {{FilterAction::kPassThrough, usage, false}};
    }
    return {};
}

std::vector<FilterAction> KeyFilter::ReleaseAllHeld() {
    std::vector<FilterAction> out;
    for (size_t u = 0; u < kUsages; ++u) {
        const auto usage = static_cast<uint16_t>(u);
        if (held_report_[u]) out.push_back({FilterAction::kReport, usage, false});
        if (held_pass_[u]) out.push_back({FilterAction::kPassThrough, usage, false});
        held_report_[u] = false;
        held_pass_[u] = false;
    }
    return out;
}

}  // namespace kv::vhid

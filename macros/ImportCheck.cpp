#include "macros/ImportCheck.h"

#include <algorithm>
#include <charconv>

#include "store/MacroData.h"

namespace kv {

namespace {

bool KnownKind(int kind) {
    switch (static_cast<AssignmentKind>(kind)) {
        case AssignmentKind::Disabled:
        case AssignmentKind::KeyFunction:
        case AssignmentKind::Macro:
        case AssignmentKind::MouseButton:
        case AssignmentKind::Multimedia:
        case AssignmentKind::WindowsFunction:
        case AssignmentKind::LaunchProgram:
        case AssignmentKind::OpenWebsite:
        case AssignmentKind::TypeText:
        case AssignmentKind::SwitchProfile:
        case AssignmentKind::ExtendedFunction: return true;
        default: return false;
    }
}

bool RunsStoredAction(int kind) {
    return kind >= static_cast<int>(AssignmentKind::LaunchProgram) &&
           kind <= static_cast<int>(AssignmentKind::SwitchProfile);
}

bool HasControl(const std::string& s) {
    return std::any_of(s.begin(), s.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

// A profile id as the switch stores it: plain decimal, above 0, nothing around it.
std::optional<int> ProfileId(const std::string& param) {
    int id = 0;
    const auto [end, error] = std::from_chars(param.data(), param.data() + param.size(), id);
    if (param.empty() || error != std::errc() || end != param.data() + param.size() || id <= 0) return std::nullopt;
    return id;
}

}  // namespace

int ImportCheck::KeepInRange(MacroExchange& macro) {
    int changed = 0;
    const auto within = [&changed](int& value, int low, int high) {
        const int kept = std::clamp(value, low, high);
        if (kept != value) ++changed;
        value = kept;
    };
    within(macro.info.play_times, kMinPlayTimes, kMaxPlayTimes);
    within(macro.info.delay_time, 0, kMaxMacroDelayMs);
    for (MacroRecord& record : macro.records) within(record.delay_time, 0, kMaxMacroDelayMs);
    return changed;
}

// What the key would do is what the row the id names says (the program runs by the row's
// type, not the assignment's), so the row must exist, be of the same kind and be usable.
std::optional<ImportCheck::Action> ImportCheck::ActionOf(const KeyMacroData& item, const Rules& rules) {
    const std::optional<KeyOtherData> row = rules.other_data ? rules.other_data(item.macro_value) : std::nullopt;
    if (!row || row->type != item.macro_type) return std::nullopt;
    Action action{item.key_code, static_cast<AssignmentKind>(item.macro_type), {}};
    switch (action.kind) {
        case AssignmentKind::LaunchProgram:
            // Only an absolute path is ever started; a control character would hide part of
            // it from the user asked to confirm it.
            if (row->param.empty() || row->param.front() != '/' || HasControl(row->param)) return std::nullopt;
            action.what = row->param;
            break;
        case AssignmentKind::OpenWebsite: {
            const std::optional<std::string> url = rules.web_url ? rules.web_url(row->macro_desc) : std::nullopt;
            if (!url) return std::nullopt;
            action.what = *url;
            break;
        }
        case AssignmentKind::TypeText:
            if (row->macro_desc.empty()) return std::nullopt;
            action.what = row->macro_desc;
            break;
        case AssignmentKind::SwitchProfile: {
            const std::optional<int> id = ProfileId(row->param);
            std::optional<std::string> name = id && rules.profile_name ? rules.profile_name(*id) : std::nullopt;
            if (!name) return std::nullopt;
            action.what = std::move(*name);
            break;
        }
        default: return std::nullopt;
    }
    return action;
}

ImportCheck::ProfileResult ImportCheck::CheckProfile(const ProfileExchange& file, const Rules& rules) {
    ProfileResult result;
    result.kept.name = file.name;
    for (const KeyMacroData& item : file.items) {
        std::optional<Reason> refused;
        std::optional<Action> action;
        if (item.fn_layer != 0) {
            refused = Reason::OtherLayer;
        } else if (!rules.key_codes.contains(item.key_code)) {
            refused = Reason::UnknownKey;
        } else if (!KnownKind(item.macro_type)) {
            refused = Reason::UnknownKind;
        } else if (RunsStoredAction(item.macro_type)) {
            action = ActionOf(item, rules);
            if (!action) refused = Reason::NoAction;
        }
        if (refused) {
            result.dropped.push_back({item.key_code, *refused});
            continue;
        }
        if (action) result.actions.push_back(std::move(*action));
        result.kept.items.push_back(item);
    }
    // The macros come along whatever their keys: the macro list holds them on their own.
    for (MacroExchange macro : file.macros) {
        result.adjusted += KeepInRange(macro);
        result.kept.macros.push_back(std::move(macro));
    }
    return result;
}

}  // namespace kv

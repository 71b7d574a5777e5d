/*
 * Export reads a profile's base-layer assignments and the macros they name from the ProfileStore.
 * Import reads a file with its reader, runs ImportCheck on a profile, then adds the macros before
 * the profile, so macro assignments can be pointed at the new copies. Every row is added by its
 * own store call.
 */
#include "macros/ExchangeStore.h"

#include <algorithm>
#include <map>

#include "macros/MacroFileReader.h"
#include "macros/ProfileFileReader.h"
#include "store/AssignmentKind.h"
#include "store/ProfileStore.h"

namespace kv {

ProfileExchange ExchangeStore::CollectProfile(int profile, const std::string& name) {
    ProfileExchange out;
    out.name = name;
    // Only layer 0 is collected, and CheckProfile refuses any item whose fn_layer is not 0.
    store_.LoadKeyAssignments(profile, 0, out.items);
    for (const KeyMacroData& item : out.items) {
        // Each macro item adds one entry, so two keys on macro 7 give two copies of macro 7.
        if (item.macro_type != static_cast<int>(AssignmentKind::Macro)) continue;
        MacroExchange macro;
        if (store_.GetMacro(item.macro_value, macro.info)) {
            store_.LoadMacroRecords(item.macro_value, macro.records);
        } else {
            // A failed lookup gives a default header and loads no records, but the entry stays, so
            // the list still has one entry per macro item.
            macro.info = MacroData{};
        }
        out.macros.push_back(std::move(macro));
    }
    return out;
}

MacroExchange ExchangeStore::CollectMacro(int macro_id) {
    MacroExchange out;
    // Unlike CollectProfile, records are loaded even when the header lookup fails.
    if (!store_.GetMacro(macro_id, out.info)) out.info = MacroData{};
    store_.LoadMacroRecords(macro_id, out.records);
    return out;
}

int ExchangeStore::AddMacro(MacroExchange macro, const std::string& name, int* adjusted) {
    *adjusted += ImportCheck::KeepInRange(macro);
    MacroData header = macro.info;
    header.name = name;
    // The name comes from the caller, not the file's header, and the copy starts with no links.
    header.link_count = 0;
    const int id = store_.AddMacroData(header);
    // An id of 0 or below is a failed insert: no records are written, and the id is returned
    // unchanged.
    if (id <= 0) return id;
    int index = 0;
    // Taken by value so the file's macro_id and record_index are replaced: records are renumbered
    // 0, 1, 2 in file order, whatever indices they carried.
    for (MacroRecord record : macro.records) {
        record.macro_id = id;
        record.record_index = index++;
        store_.AddMacroRecord(record);
    }
    return id;
}

ImportCheck::Rules ExchangeStore::RulesFor(std::set<int> key_codes, WebUrl web_url) {
    ImportCheck::Rules rules;
    rules.key_codes = std::move(key_codes);
    rules.web_url = std::move(web_url);
    // Both lambdas capture this, so the returned Rules must not outlive this ExchangeStore.
    rules.other_data = [this](int id) -> std::optional<KeyOtherData> {
        KeyOtherData row;  // the lookup leaves a missing row as preset: type 0
        // An id of 0 or below, a failed lookup and a type-0 row all give no row, so ActionOf
        // refuses the item.
        if (id <= 0 || !store_.GetKeyOtherData(id, row.macro_desc, row.param, row.type) || row.type == 0) {
            return std::nullopt;
        }
        return row;
    };
    rules.profile_name = [this](int profile) -> std::optional<std::string> {
        std::string name;
        if (!store_.GetProfileName(profile, name)) return std::nullopt;
        return name;
    };
    return rules;
}

ExchangeStore::ImportedProfile ExchangeStore::StoreProfile(const ImportCheck::ProfileResult& checked,
                                                           const std::string& path) {
    ImportedProfile result;
    result.dropped = checked.dropped;
    result.adjusted = checked.adjusted;
    if (checked.NothingToStore()) {
        result.error = ExchangeError::NothingUsable;
        return result;
    }
    const ProfileExchange& file = checked.kept;

    std::vector<MacroData> existing;
    store_.LoadMacros(existing);
    std::map<int, int> newIds;  // file id -> new id; a later copy of the same id wins
    for (const MacroExchange& macro : file.macros) {
        bool same = false;
        // Both must match: a file macro "Copy" with id 4 is skipped only when an existing macro is
        // "Copy" with id 4; a match on the name alone is added again.
        for (const MacroData& e : existing) {
            same = same || (e.name == macro.info.name && e.macro_id == macro.info.macro_id);
        }
        if (same) continue;  // the keys keep naming it
        const int id = AddMacro(macro, macro.info.name, &result.adjusted);
        newIds[macro.info.macro_id] = id;  // a failed insert pairs with 0, dropping its keys
        if (id > 0) result.new_macros.push_back(id);
    }

    result.name = NameFromPath(path);
    // The profile is named after the file's path, not file.name.
    result.profile = store_.AddProfile(ProfileData{0, result.name, "", 0, 0});
    // On a failed insert the macros added above stay and are still listed in new_macros.
    if (result.profile <= 0) return result;
    // Taken by value so the file's profile field is replaced by the new profile's id.
    for (KeyMacroData item : file.items) {
        item.profile = result.profile;
        if (item.macro_type == static_cast<int>(AssignmentKind::Macro)) {
            // An id with no entry, such as a skipped duplicate, keeps the file's id and so names
            // the existing macro.
            if (auto it = newIds.find(item.macro_value); it != newIds.end()) item.macro_value = it->second;
        }
        store_.SaveKeyAssignment(item);
    }
    return result;
}

ExchangeStore::ImportedProfile ExchangeStore::ImportProfile(const std::string& path, const ImportCheck::Rules& rules) {
    ProfileExchange file;
    // A reader error returns before any check, with no profile and empty lists.
    if (const ExchangeError error = ProfileFileReader::Read(path, file); error != ExchangeError::None) {
        ImportedProfile result;
        result.error = error;
        return result;
    }
    // The check's list of actions is not used here: every kept item is stored without
    // confirmation.
    return StoreProfile(ImportCheck::CheckProfile(file, rules), path);
}

ExchangeStore::ImportedMacro ExchangeStore::ImportMacro(const std::string& path) {
    ImportedMacro result;
    MacroExchange file;
    result.error = MacroFileReader::Read(path, file);
    if (result.error != ExchangeError::None) return result;
    result.name = NameFromPath(path);
    // A failed insert leaves macro_id at 0 or below while error stays None.
    result.macro_id = AddMacro(file, result.name, &result.adjusted);
    return result;
}

std::string ExchangeStore::NameFromPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    // A file name with nothing before a dot would give a nameless profile or macro, which the
    // lists cannot show or rename: such a file keeps its whole name.
    const size_t dot = file.find('.');
    // "dir/Gaming.v2.xml" gives "Gaming", "dir/.hidden.xml" keeps ".hidden.xml", and a path ending
    // in "/" gives an empty name.
    return dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
}

}  // namespace kv

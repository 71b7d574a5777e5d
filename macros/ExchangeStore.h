#pragma once
// Moves exchange files' content between the store and the plain records: what an export
// writes, and what an import adds. No UI: the caller asks for the path, shows what was left
// out, asks about the keys that run things, shows the new profile or macros, and makes the
// profile current.
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "macros/ExchangeError.h"
#include "macros/ImportCheck.h"
#include "macros/MacroExchange.h"
#include "macros/ProfileExchange.h"

namespace kv {

class ProfileStore;

class ExchangeStore {
public:
    struct ImportedProfile {
        ExchangeError error = ExchangeError::None;
        int profile = 0;                            // the new profile's id, 0 when none was added
        std::string name;                           // its name, from the file's name
        std::vector<int> new_macros;                // macros added, above 0 only, in file order
        int adjusted = 0;                           // play counts and delays brought into range
        std::vector<ImportCheck::Dropped> dropped;  // rows left out
    };
    struct ImportedMacro {
        ExchangeError error = ExchangeError::None;
        int macro_id = 0;
        std::string name;
        int adjusted = 0;
    };

    explicit ExchangeStore(ProfileStore& store) : store_(store) {}

    // Layer 0 of the profile, and one macro per macro assignment in item order, repeats
    // kept; an id without a macro row gives an empty macro with id 0.
    ProfileExchange CollectProfile(int profile, const std::string& name);
    MacroExchange CollectMacro(int macro_id);

    // The URL the program opens for a stored web address (the platform's rule).
    using WebUrl = std::function<std::optional<std::string>(const std::string&)>;
    // What an imported profile is checked against: these keys, and this store's other-data
    // rows and profiles.
    ImportCheck::Rules RulesFor(std::set<int> key_codes, WebUrl web_url);

    // Adds what a check kept: the file's macros (except those whose name and id already match
    // an existing macro) and a new profile named after the path with the kept assignments,
    // macro ids pointed at the copies. Nothing when the check kept nothing of a file with
    // assignments. Rows added before a failure stay.
    ImportedProfile StoreProfile(const ImportCheck::ProfileResult& checked, const std::string& path);
    // Reads, checks and stores without asking anyone.
    ImportedProfile ImportProfile(const std::string& path, const ImportCheck::Rules& rules);
    // Adds the file's macro as a new one, every time.
    ImportedMacro ImportMacro(const std::string& path);

    // The file's name without its folder, cut before its first "."; the whole name when that
    // leaves nothing (no ".", or a name starting with one).
    static std::string NameFromPath(const std::string& path);

private:
    // Adds the macro with its play count and delays brought into the macro page's ranges (a
    // file is outside input: none may hold the player for ever); *adjusted counts the changes.
    int AddMacro(MacroExchange macro, const std::string& name, int* adjusted);

    ProfileStore& store_;
};

}  // namespace kv

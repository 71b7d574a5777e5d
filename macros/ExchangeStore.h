#pragma once
// Moves exchange files' content between the store and the plain records: what an export
// writes, and what an import adds. No UI: the caller asks for the path, shows the new
// profile or macros, and makes the profile current.
#include <string>
#include <vector>

#include "macros/ExchangeError.h"
#include "macros/MacroExchange.h"
#include "macros/ProfileExchange.h"

namespace kv {

class ProfileStore;

class ExchangeStore {
public:
    struct ImportedProfile {
        ExchangeError error = ExchangeError::None;
        int profile = 0;              // the new profile's id, 0 when none was added
        std::string name;             // its name, from the file's name
        std::vector<int> new_macros;  // macros added, above 0 only, in file order
        int adjusted = 0;             // play counts and delays brought into range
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

    // Adds the file's macros (except those whose name and id already match an existing
    // macro) and a new profile with its assignments, macro ids pointed at the copies.
    // Rows added before a failure stay.
    ImportedProfile ImportProfile(const std::string& path);
    // Adds the file's macro as a new one, every time.
    ImportedMacro ImportMacro(const std::string& path);

    // The file's name without its folder, cut before its first "."; the whole name when that
    // leaves nothing (no ".", or a name starting with one).
    static std::string NameFromPath(const std::string& path);

private:
    // Adds the macro with its play count and delays brought into the macro page's ranges (a
    // file is outside input: none may hold the player for ever); *adjusted counts the changes.
    int AddMacro(const MacroExchange& macro, const std::string& name, int* adjusted);

    ProfileStore& store_;
};

}  // namespace kv

#pragma once
// Decides what of an imported profile or macro file may be stored. A file is outside input:
// a row for a key the keyboard lacks, on a layer the pages never show or of a kind nothing
// carries out is left out; play counts and delays are brought into the macro page's ranges;
// and the rows that start programs, open addresses, type texts or switch profiles are listed
// with what they would really do, so the user can see them before they can run.
// Plain C++: the caller hands in the layout's keys and the store's lookups.
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "macros/MacroExchange.h"
#include "macros/ProfileExchange.h"
#include "store/AssignmentKind.h"
#include "store/KeyOtherData.h"

namespace kv {

class ImportCheck {
public:
    struct Rules {
        std::set<int> key_codes;  // the keys of the current model's layout
        // The stored parameters an assignment of kinds 8 to 11 names by its macro_value (the
        // file carries only the id); nothing when there is no such row.
        std::function<std::optional<KeyOtherData>(int id)> other_data;
        // The name of a stored profile; nothing when there is none.
        std::function<std::optional<std::string>(int profile)> profile_name;
        // The URL the program would open for a stored web address; nothing when it opens none.
        std::function<std::optional<std::string>(const std::string& address)> web_url;
    };

    enum class Reason {
        OtherLayer,   // fn_layer is not 0
        UnknownKey,   // no such key in the layout
        UnknownKind,  // macro_type is none of the assignment kinds
        NoAction,     // kinds 8 to 11 whose stored parameters are missing or unusable
    };
    struct Dropped {
        int key_code = 0;
        Reason reason = Reason::UnknownKey;
    };
    // A kept row of kinds 8 to 11 and what it would do: the program path, the URL, the text,
    // or the target profile's name.
    struct Action {
        int key_code = 0;
        AssignmentKind kind = AssignmentKind::None;
        std::string what;
    };
    struct ProfileResult {
        ProfileExchange kept;  // the rows to store, in file order, and the macros in range
        std::vector<Dropped> dropped;
        std::vector<Action> actions;
        int adjusted = 0;  // play counts and delays brought into range
        // A file with assignments of which none can be kept stores nothing.
        bool NothingToStore() const { return kept.items.empty() && !dropped.empty(); }
    };

    static ProfileResult CheckProfile(const ProfileExchange& file, const Rules& rules);
    // Brings the play count and delays into range; how many values changed.
    static int KeepInRange(MacroExchange& macro);

private:
    static std::optional<Action> ActionOf(const KeyMacroData& item, const Rules& rules);
};

}  // namespace kv

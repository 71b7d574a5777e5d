#pragma once
// The player's macros as the store holds them: read when a play starts, so an edited macro
// plays as it is now.
#include <optional>

#include "execution/AssignmentEngine.h"

namespace kv {

class ProfileStore;

class StoredMacros {
public:
    // The macro's rounds and events; nothing when it is gone.
    static std::optional<MacroScript> Load(ProfileStore& store, int macroId);
    // A source for the engine over this store (which must outlive it).
    static AssignmentEngine::MacroSource From(ProfileStore& store) {
        return [&store](int macroId) { return Load(store, macroId); };
    }
};

}  // namespace kv

/*
 * Reads a macro's round count from its header and its events from the store into one script, fresh
 * on every call.
 */
#include "execution/StoredMacros.h"

#include "store/MacroData.h"
#include "store/ProfileStore.h"

namespace kv {

std::optional<MacroScript> StoredMacros::Load(ProfileStore& store, int macroId) {
    MacroData header;
    // A missing header means the macro is gone; its records are then not read at all.
    if (!store.GetMacro(macroId, header)) return std::nullopt;
    MacroScript script;
    script.play_times = header.play_times;
    store.LoadMacroRecords(macroId, script.events);
    return script;
}

}  // namespace kv

#pragma once
// The profile file: root "profile", "profileinfo" (name), "keyitems" with one "item" per
// assignment, then one "macroinfo" (name, macro_id, times, type, delaytime) per macro with
// its events in "macroitems" inside it.
#include <string>
#include <vector>

#include "macros/ProfileExchange.h"
#include "store/MacroRecord.h"

namespace kv {

class XmlByteWriter;

class ProfileFileWriter {
public:
    static std::string Build(const ProfileExchange& profile);
    static bool Save(const std::string& path, const ProfileExchange& profile);

    // "macroitems" and its events; both file kinds write them alike.
    static void WriteMacroItems(XmlByteWriter& out, const std::vector<MacroRecord>& records);
};

}  // namespace kv

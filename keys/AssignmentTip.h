#pragma once
// The tip a key's assignment shows on the keyboard picture: the kind's name over the detail
// (the function, macro, shortcut or address it was given). Free of widgets so the table can
// be tested on its own.
#include <functional>
#include <string>

#include "store/KeyMacroData.h"

namespace kv {

struct AssignmentTip {
    bool shown = false;  // kinds without a tip are only marked
    std::string kind;
    std::string detail;
};

// `lookup` finds a language text by number; `languageId` decides how default macro names show.
AssignmentTip TipFor(const KeyMacroData& row, const std::function<std::string(int)>& lookup, int languageId);

}  // namespace kv

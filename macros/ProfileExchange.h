#pragma once
#include <string>
#include <vector>

#include "macros/MacroExchange.h"
#include "store/KeyMacroData.h"

namespace kv {

// A profile file's content: the profile's name as exported, its layer-0 key assignments
// (profile and key_id are not carried) and one macro per macro assignment, in item order
// with repeats.
struct ProfileExchange {
    std::string name;
    std::vector<KeyMacroData> items;
    std::vector<MacroExchange> macros;
};

}  // namespace kv

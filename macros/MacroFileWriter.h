#pragma once
// The macro file: root "macro", its "macroinfo" (name, times, type, delaytime) and, beside
// it, "macroitems" with one "item" (desc, type, value, delay_time) per event in the order
// given (the store's record_index order).
#include <string>

#include "macros/MacroExchange.h"

namespace kv {

class MacroFileWriter {
public:
    static std::string Build(const MacroExchange& macro);
    static bool Save(const std::string& path, const MacroExchange& macro);
};

}  // namespace kv

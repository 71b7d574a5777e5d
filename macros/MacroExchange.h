#pragma once
#include <vector>

#include "store/MacroData.h"
#include "store/MacroRecord.h"

namespace kv {

// One macro as an exchange file carries it: the header (link_count is not carried) and its
// events, whose record_index is their position.
struct MacroExchange {
    MacroData info;
    std::vector<MacroRecord> records;
};

}  // namespace kv

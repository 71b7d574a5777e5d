#pragma once
#include <string>

namespace kv {

// One event of a macro (row of t_macrorecord). type 2 = press, 3 = release;
// value is a Windows virtual-key code.
struct MacroRecord {
    int record_id = 0;
    int macro_id = 0;
    int type = 0;
    int record_index = 0;
    int value = 0;
    int delay_time = 0;
    std::string desc;
};

}  // namespace kv

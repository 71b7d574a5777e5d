#pragma once
#include <string>

namespace kv {

// One macro's header (row of t_macro_data).
struct MacroData {
    int macro_id = 0;
    std::string name;
    int link_count = 0;
    int play_times = 0;
    int delay_type = 0;
    int delay_time = 0;
};

}  // namespace kv

#pragma once
#include <string>

namespace kv {

// One macro's header (row of t_macro_data).
// The ranges a macro's play count and delays are kept within: the macro page's, and what an
// imported file is brought into.
constexpr int kMinPlayTimes = 1;
constexpr int kMaxPlayTimes = 99;
constexpr int kMaxMacroDelayMs = 31000;

struct MacroData {
    int macro_id = 0;
    std::string name;
    int link_count = 0;
    int play_times = 0;
    int delay_type = 0;
    int delay_time = 0;
};

}  // namespace kv

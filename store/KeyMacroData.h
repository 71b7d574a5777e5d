#pragma once
#include <string>

namespace kv {

// One key's assignment in a profile and Fn layer (row of t_key_macro_data).
// macro_type holds an AssignmentKind value.
struct KeyMacroData {
    int key_id = 0;
    int profile = 0;
    int fn_layer = 0;
    int key_code = 0;
    int layout_value = 0;
    std::string layout_desc;
    int macro_type = 0;
    int macro_value = 0;
    int macro_value2 = 0;
    int macro_value3 = 0;
    std::string macro_desc;
};

}  // namespace kv

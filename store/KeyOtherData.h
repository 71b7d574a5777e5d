#pragma once
#include <string>

namespace kv {

// Text parameters of the program, web, text and profile-switch assignments
// (row of t_key_otherdata; its id is the assignment's macro_value).
struct KeyOtherData {
    std::string macro_desc;
    std::string param;
    int type = 0;
};

}  // namespace kv

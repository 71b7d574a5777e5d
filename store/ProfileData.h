#pragma once
#include <string>

namespace kv {

// One row of t_profile_data.
struct ProfileData {
    int profile = 0;
    std::string name;
    std::string app;
    int type = 0;
    int status = 0;
};

}  // namespace kv

#pragma once
#include <string>

namespace kv {

// The settings of one lighting mode (row of t_light_data). Colours are 0x00BBGGRR.
struct LightData {
    int light_id = 0;
    int profile = 0;
    std::string name;
    int mode = 0;
    int brightness = 0;
    int speed = 0;
    int direction = 0;
    int colorful = 0;
    int colorindex = 0;
    int color_value = 0;
    int config_func = 0;
    int reserved = 0;
    int status = 0;
};

}  // namespace kv

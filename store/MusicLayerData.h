#pragma once
#include <string>

namespace kv {

// Music rhythm lighting settings (row of t_musiclayer_data without its sel column).
struct MusicLayerData {
    int layer_id = 0;
    int profile = 0;
    std::string name;
    int deviceindex = 0;
    int foremode = 0;
    int fore_amplitude = 0;
    int backmode = 0;
    int backb_right = 0;
};

}  // namespace kv

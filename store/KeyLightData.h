#pragma once

namespace kv {

// One key's colour in a per-key colour set (row of t_key_light_data).
struct KeyLightData {
    int keylight_id = 0;
    int profile = 0;
    int light_id = 0;
    int key_code = 0;
    int key_rgb = 0;
};

}  // namespace kv

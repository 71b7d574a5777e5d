#pragma once
// One supported keyboard model (keyboard list) or one of its connection modes (mode list).
#include <cstdint>
#include <string>

namespace kv {

struct CatalogueEntry {
    std::string name;  // model name; in a mode entry the mode's product name
    int32_t device_type = 0;
    std::string device_info;  // base name of the layout file
    int32_t mode = 0;
    int32_t vendor_id = 0;
    int32_t product_id = 0;
    std::string description;
    std::string spare_text;  // always empty
    std::string hid_interface;
    int32_t present = 0;  // set by device detection on mode entries
    int32_t spare_index = -1;
};

}  // namespace kv

#pragma once
// Reads the keyboard models and connection modes from config.xml, as the program does, so
// the simulator presents the ids of the model and mode asked for.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kv {

struct SimCatalogueMode {
    int device_type = 0;
    std::string keyboard_name;
    std::string device_info;  // base name of the layout file
    int mode = 0;
    uint16_t vendor_id = 0;
    uint16_t product_id = 0;
    std::string hid_interface;
};

class SimCatalogue {
public:
    // False with a message when the file cannot be read or has no device.info section.
    bool Load(const std::string& path, std::string* error);
    const std::vector<SimCatalogueMode>& Modes() const { return modes_; }
    std::optional<SimCatalogueMode> Find(int device_type, int mode) const;

    // The firmware version a layout file names (its digits read as hexadecimal, so "105" is
    // 0x0105, the way the program compares them); nothing when the file has none.
    static std::optional<uint16_t> LayoutFirmwareVersion(const std::string& layout_path);

    // Leading hexadecimal digits after an optional 0x, 0 when there are none.
    static uint32_t ParseHex(const std::string& text);
    // Leading decimal digits, 0 when there are none.
    static int ParseDecimal(const std::string& text);

private:
    std::vector<SimCatalogueMode> modes_;
};

}  // namespace kv

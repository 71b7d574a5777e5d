#pragma once
// A keyboard model's layout description file, read into plain values. Each section is
// present only when its element was found by the lookup rule (in file order: menu,
// function, firmware, light, Keyboard); applying it to the model state is KeyboardModelLoader's.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/KeyboardModel.h"

namespace kv {

struct LayoutMenu {
    int macro = 0;
    int light_mode = 0;
};

struct LayoutFirmware {
    std::string version;
    std::string file;
    std::string url;
};

struct LayoutLight {
    int rgb_keyboard = 0;
    int default_mode = 0;
    int default_brightness = 0;
    int default_speed = 0;
    int brightness_max = 0;
    int speed_max = 0;
    std::vector<LightModeInfo> modes;  // the info children in file order
};

struct LayoutPicture {
    int xpos = 0;
    int ypos = 0;
    int width = 0;
    int height = 0;
    std::string image;
    int row_count = 0;
    int col_count = 0;
    std::vector<KeyItem> keys;  // the key elements of KeyItems in file order
};

struct LayoutDescription {
    std::optional<LayoutMenu> menu;
    std::optional<int> sleep_time;  // function element; accepted, not used
    std::optional<LayoutFirmware> firmware;
    std::optional<LayoutLight> light;
    std::optional<LayoutPicture> keyboard;
};

struct RowCol {
    int row = 0;
    int col = 0;
    bool operator==(const RowCol&) const = default;
};

// Parses a layout file's bytes. The encoding is taken from a byte-order mark (UTF-8,
// UTF-16, UTF-32), else from the XML declaration, else UTF-8. nullopt when the text does
// not parse or its root element is not device.info.
std::optional<LayoutDescription> ParseLayout(std::string_view bytes);

// Reads and parses a layout file; nullopt also when the file cannot be read.
std::optional<LayoutDescription> LoadLayoutFile(const std::string& path);

// <programDir>/layouts/<deviceInfo>.xml
std::string LayoutPath(const std::string& programDir, const std::string& deviceInfo);

// "3#7" -> (3, 7), "3#12" -> (3, 12): the row is the number in the first character; the
// column the number in the last character of a three-character text, else in the last two.
// An empty text has no position: (-1, -1).
RowCol ParseRowCol(std::string_view text);

// "10#20#30#40" -> (10, 20, 40, 60): left, top, width, height separated by '#'. A field
// whose separator is missing reads 0 and leaves the text for the following fields.
KeyRect ParseRect(std::string_view text);

}  // namespace kv

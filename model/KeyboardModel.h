#pragma once
// The current keyboard model as its layout description gives it. Held by the main window,
// read by the key pages, the lighting pages and the device protocols.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kv {

struct LightModeInfo {
    int name = 0;       // language text id of the mode's name
    int mode = 0;       // mode number sent to the keyboard
    int attribute = 0;  // capability bits of the mode
};

// A rectangle as the picture controls take it: right and bottom are exclusive edges.
struct KeyRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const KeyRect&) const = default;
};

// One key of the layout, as it was added to the keyboard pictures.
struct KeyItem {
    int code = 0;       // key code (key id of the picture, key_code in the store)
    std::string name;   // label drawn on the key
    std::string desc;   // description text of the picture control
    int key_index = 0;  // slot index in key-map and colour reports
    int row = 0;        // matrix position as written; may lie outside the 8 x 32 matrix
    int col = 0;
    KeyRect rect;
};

struct KeyboardModel {
    static constexpr int kMatrixRows = 8;
    static constexpr int kMatrixCols = 32;
    static constexpr uint8_t kNoKey = 0xFF;

    // 0x01 key page, 0x02 macro page, 0x04 lighting page, 0x40 settings picture.
    uint32_t page_flags = 0x7F;
    std::string firmware_version;
    std::string firmware_file;
    std::string firmware_url;
    bool rgb_keyboard = false;
    int default_mode = 0;
    int default_brightness = 0;
    int default_speed = 0;
    std::vector<LightModeInfo> light_modes;
    std::map<int, int> key_slots;    // key code -> slot index in key-map reports
    std::map<int, int> light_slots;  // key code -> slot index in colour reports
    std::array<std::array<uint8_t, kMatrixCols>, kMatrixRows> key_matrix = EmptyMatrix();
    int matrix_rows = 0;
    int matrix_cols = 0;

    // What the pictures were given; kept here so code without the controls can draw the keys.
    std::vector<KeyItem> keys;  // emptied and refilled with key_slots
    KeyRect picture_rect;       // place of the keyboard picture on its page
    std::string picture_image;  // image name as the layout gives it

    // Identity of the selected model (set by SelectKeyboardModel even when its layout fails).
    int device_type = 0;
    std::string name;

    static std::array<std::array<uint8_t, kMatrixCols>, kMatrixRows> EmptyMatrix() {
        std::array<std::array<uint8_t, kMatrixCols>, kMatrixRows> m{};
        for (auto& row : m) row.fill(kNoKey);
        return m;
    }
};

}  // namespace kv

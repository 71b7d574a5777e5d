#pragma once
// What the keyboard's keys look like right now, worked out from the firmware state: live
// frames while they stream, the per-key colour table, the lighting mode's colour. Pure, so
// the window only paints what this gives.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/kbsim/KeyboardFirmware.h"

namespace kv {

struct PreviewKey {
    int code = 0;
    std::string name;
    int key_index = -1;    // position in the key map
    int light_index = -1;  // position in the colour tables
    int left = 0, top = 0, width = 0, height = 0;
};

struct PreviewLayout {
    int width = 0;
    int height = 0;
    std::vector<PreviewKey> keys;
};

// The keys of a layout file (Keyboard/KeyItems/key with code, name, key_index, light_index,
// rect "left#top#width#height"); empty when the file cannot be read.
PreviewLayout LoadPreviewLayout(const std::string& path);
// A plain grid of n keys, for models without a layout file.
PreviewLayout GridPreviewLayout(int n);

class LightPreview {
public:
    // Colours 0xRRGGBB per layout key at time t_ms; live = a live frame came within the last second.
    static std::vector<uint32_t> KeyColours(const KeyboardFirmware& fw, const PreviewLayout& layout, bool live,
                                            int64_t t_ms);
    // One line saying what the light is.
    static std::string Describe(const KeyboardFirmware& fw, bool live);
};

}  // namespace kv

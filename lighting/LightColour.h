#pragma once
// Colours as the lighting page keeps them: 0x00BBGGRR, red in the low byte.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store/LightData.h"

namespace kv {

struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;
    bool operator==(const Rgb&) const = default;
};

// What an edited red, green or blue text means: the channel value, and the text to put
// back when the typed one was outside 0..255.
struct ChannelEdit {
    int value = 0;
    std::optional<std::string> rewrite;
    bool operator==(const ChannelEdit&) const = default;
};

class LightColour {
public:
    // The colour a user's unchecking of multicolour leaves: plain red.
    static constexpr int kAfterMulticolour = 0xFF;

    static int Pack(const Rgb& rgb);  // each channel clamped to 0..255
    static Rgb Unpack(int colour);    // bits above the blue byte ignored
    static int Pack(int red, int green, int blue) { return Pack(Rgb{red, green, blue}); }

    // A channel edit's text: leading digits after an optional minus sign, clamped to
    // 0..255. Empty text (the user cleared the edit to type) reads 0 and is left alone.
    static ChannelEdit ParseChannel(std::string_view text);

    // The colour the editor shows for a row: red while the mode is multicolour.
    static int EditorColour(const LightData& row);
};

}  // namespace kv

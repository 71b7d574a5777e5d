/*
 * Converts between packed 0x00BBGGRR colours and separate channels, reads what the user typed into
 * a red, green or blue field, and picks the colour the editor shows for a mode row.
 */
#include "lighting/LightColour.h"

#include <algorithm>
#include <cctype>

namespace kv {

int LightColour::Pack(const Rgb& rgb) {
    auto channel = [](int v) { return std::clamp(v, 0, 255); };
    return channel(rgb.red) | channel(rgb.green) << 8 | channel(rgb.blue) << 16;
}

Rgb LightColour::Unpack(int colour) {
    const auto c = static_cast<uint32_t>(colour);
    return Rgb{static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF)};
}

ChannelEdit LightColour::ParseChannel(std::string_view text) {
    size_t i = 0;
    const bool negative = i < text.size() && text[i] == '-';
    if (negative) ++i;
    // A lone minus sign does not return here: it reads 0 and is rewritten to "0" below.
    if (i == text.size() && !negative) return ChannelEdit{0, std::nullopt};
    // Saturate while reading: only whether the number passes 255 matters.
    int value = 0;
    bool digits = false;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        digits = true;
        // The cap at 1000 keeps a long digit string from overflowing, and any capped value still
        // clamps to 255.
        value = std::min(value * 10 + (text[i] - '0'), 1000);
    }
    if (negative && digits && value > 0) value = -value;
    const int clamped = std::clamp(value, 0, 255);
    ChannelEdit edit{clamped, std::nullopt};
    // Whatever is not the number itself (a sign, stray characters, an overflow) is rewritten.
    if (clamped != value || i != text.size() || negative) edit.rewrite = std::to_string(clamped);
    return edit;
}

int LightColour::EditorColour(const LightData& row) { return row.colorful == 1 ? kAfterMulticolour : row.color_value; }

}  // namespace kv

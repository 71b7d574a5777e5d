/*
 * Turns firmware state into one 0xRRGGBB colour per layout key, plus a one-line summary. Layouts
 * come from an XML layout file read with pugixml, or from a generated grid. KeyColours picks one
 * source: the latest live frame when live, or for device types up to 200 the legacy lighting
 * colour overlaid by the per-key table. Otherwise it uses the current lighting's own colour, a
 * palette entry, or a hue wave that moves with time. Describe follows the same branches in words.
 */
#include "tools/kbsim/LightPreview.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace kv {

namespace {

// Packs red into the high byte, the opposite order to the 0x00BBGGRR the firmware stores.
uint32_t Rgb(uint8_t r, uint8_t g, uint8_t b) { return static_cast<uint32_t>(r) << 16 | g << 8 | b; }

// 0x00BBGGRR as the program stores colours -> 0xRRGGBB.
uint32_t FromStored(uint32_t c) { return Rgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Multiplies each channel by f and rounds it. For example, 0xFF8000 at 0.4 gives 0x663300.
uint32_t Scale(uint32_t c, double f) {
    auto ch = [&](int shift) { return static_cast<uint32_t>(std::lround(((c >> shift) & 0xFF) * f)) << shift; };
    return ch(16) | ch(8) | ch(0);
}

// h is wrapped to 0..1 around the hue circle: 0 is red, 1/3 green, 2/3 blue. At h = 1/6, r and g
// are both 1 and b clamps to 0, giving 0xFFFF00.
uint32_t Hue(double h) {
    h = std::fmod(h, 1.0);
    if (h < 0) h += 1.0;
    double r = std::clamp(std::fabs(h * 6 - 3) - 1, 0.0, 1.0);
    double g = std::clamp(2 - std::fabs(h * 6 - 2), 0.0, 1.0);
    double b = std::clamp(2 - std::fabs(h * 6 - 4), 0.0, 1.0);
    return Rgb(static_cast<uint8_t>(r * 255), static_cast<uint8_t>(g * 255), static_cast<uint8_t>(b * 255));
}

// The preset colours a colour index picks; the last entry stands for "all colours".
const uint32_t kPalette[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0xFFFFFF};

// Skips i '#' separators and reads the integer after them. For "10#20#36#36", i = 2 gives 36. A
// missing field gives 0.
int Field(const std::string& text, size_t i) {
    size_t pos = 0;
    for (size_t k = 0; k < i; ++k) {
        pos = text.find('#', pos);
        if (pos == std::string::npos) return 0;
        ++pos;
    }
    return std::atoi(text.c_str() + pos);
}

}  // namespace

// A file that fails to load gives an empty layout with size 0 and no keys. A missing index
// attribute gives -1, and other missing numbers give 0.
PreviewLayout LoadPreviewLayout(const std::string& path) {
    PreviewLayout layout;
    pugi::xml_document doc;
    if (!doc.load_file(path.c_str())) return layout;
    auto kb = doc.child("device.info").child("Keyboard");
    layout.width = kb.attribute("width").as_int();
    layout.height = kb.attribute("height").as_int();
    for (auto k : kb.child("KeyItems").children("key")) {
        PreviewKey p;
        // Base 0 lets strtol accept decimal or 0x-prefixed hex codes.
        p.code = static_cast<int>(std::strtol(k.attribute("code").as_string(), nullptr, 0));
        p.name = k.attribute("name").as_string();
        p.key_index = k.attribute("key_index").as_int(-1);
        p.light_index = k.attribute("light_index").as_int(-1);
        std::string rect = k.attribute("rect").as_string();
        p.left = Field(rect, 0);
        p.top = Field(rect, 1);
        p.width = Field(rect, 2);
        p.height = Field(rect, 3);
        layout.keys.push_back(std::move(p));
    }
    return layout;
}

// Lays keys in 22 columns of 36-pixel squares with 4-pixel gaps inside a 12-pixel margin. For n =
// 30 there are two rows, so the layout is 904 by 104.
PreviewLayout GridPreviewLayout(int n) {
    PreviewLayout layout;
    const int cols = 22, size = 36, gap = 4;
    for (int i = 0; i < n; ++i) {
        PreviewKey p;
        p.key_index = p.light_index = i;
        p.name = std::to_string(i);
        p.left = 12 + (i % cols) * (size + gap);
        p.top = 12 + (i / cols) * (size + gap);
        p.width = p.height = size;
        layout.keys.push_back(p);
    }
    layout.width = 24 + cols * (size + gap);
    layout.height = 24 + ((n + cols - 1) / cols) * (size + gap);
    return layout;
}

std::vector<uint32_t> LightPreview::KeyColours(const KeyboardFirmware& fw, const PreviewLayout& layout, bool live,
                                               int64_t t_ms) {
    // A key with no colour source stays dark grey.
    std::vector<uint32_t> out(layout.keys.size(), 0x303030);
    // Offset of a key's colour in a table, or nothing when the key lies outside it.
    auto position = [&](const PreviewKey& k, size_t stride, size_t limit) -> std::optional<size_t> {
        // A key fits when its three colour bytes end within limit. For both tables, light_index
        // 109 is the last that fits (109*3+3 = 330, 109*4+3 = 439).
        if (k.light_index < 0 || static_cast<size_t>(k.light_index) * stride + 3 > limit) return std::nullopt;
        return static_cast<size_t>(k.light_index) * stride;
    };
    // Live mode falls through to the stored lighting until a first frame has completed.
    if (live && fw.LiveFrames() > 0) {
        const auto& f = fw.LastLiveFrame();
        for (size_t i = 0; i < layout.keys.size(); ++i) {
            auto p = position(layout.keys[i], 3, KeyboardFirmware::kLiveFrameSent);
            if (!p) continue;
            out[i] = Rgb(f[*p], f[*p + 1], f[*p + 2]);
        }
        return out;
    }
    const auto& table = fw.ColourTable();
    bool has_colours = std::any_of(table.begin(), table.end(), [](uint8_t b) { return b != 0; });
    // For these device types, the legacy parameters give one colour for every key. The per-key
    // table then overrides each key within its first 440 bytes, but only if any table byte is
    // nonzero.
    if (fw.Identity().device_type <= 200) {
        if (fw.LegacyLighting()) {
            uint32_t c = FromStored(fw.LegacyLighting()->colour);
            // Brightness 2 gives (2+1)/5 = 0.6, and brightness 4 or more reaches full.
            double level = (fw.LegacyLighting()->brightness + 1) / 5.0;
            for (auto& o : out) o = Scale(c, std::min(1.0, level));
        }
        if (has_colours) {
            for (size_t i = 0; i < layout.keys.size(); ++i) {
                auto p = position(layout.keys[i], 4, 440);
                if (!p) continue;
                out[i] = Rgb(table[*p], table[*p + 1], table[*p + 2]);
            }
        }
        return out;
    }
    const auto& l = fw.CurrentLighting();
    if (!l) return out;
    double level = std::min(1.0, (l->brightness + 1) / 5.0);
    if (l->mode_byte == 3) {  // the single colour mode carries its colour
        for (auto& o : out) o = Scale(FromStored(l->colour), level);
        return out;
    }
    // Indices 0..5 pick a palette colour, and any higher index takes the wave below.
    if (l->colour_index < 6) {
        for (auto& o : out) o = Scale(kPalette[l->colour_index], level);
        return out;
    }
    // All colours: a wave across the board, faster with a higher speed byte.
    double phase = static_cast<double>(t_ms) / 1000.0 * (0.2 + 0.2 * l->speed);
    // This guards the division when a layout has no width.
    int width = std::max(1, layout.width);
    for (size_t i = 0; i < layout.keys.size(); ++i)
        out[i] = Scale(Hue(static_cast<double>(layout.keys[i].left) / width - phase), level);
    return out;
}

// Uses the same branch order as KeyColours. The legacy mode is printed as stored, while the newer
// mode is printed 1-based.
std::string LightPreview::Describe(const KeyboardFirmware& fw, bool live) {
    if (live && fw.LiveFrames() > 0) return "live colours (" + std::to_string(fw.LiveFrames()) + " frames)";
    if (fw.Identity().device_type <= 200) {
        std::string s = fw.LegacyMode() ? "mode " + std::to_string(*fw.LegacyMode()) : "factory light";
        if (fw.LegacyLighting())
            s += ", speed " + std::to_string(fw.LegacyLighting()->speed) + ", brightness " +
                 std::to_string(fw.LegacyLighting()->brightness);
        const auto& t = fw.ColourTable();
        if (std::any_of(t.begin(), t.end(), [](uint8_t b) { return b != 0; })) s += ", per-key colours";
        return s;
    }
    const auto& l = fw.CurrentLighting();
    if (!l) return "factory light";
    return std::string(l->wireless ? "wireless " : "") + "mode " + std::to_string(l->mode_byte + 1) + ", colour " +
           std::to_string(l->colour_index) + ", speed " + std::to_string(l->speed) + ", brightness " +
           std::to_string(l->brightness) + ", direction " + std::to_string(l->direction);
}

}  // namespace kv

/*
 * Reads a layout description file with pugixml into LayoutDescription values, and parses key
 * positions and rectangles. ParseLayout checks the root, then fills each section's optional only
 * when its element is found; ReadKey turns each key element into a KeyItem. Values follow the
 * TextNumbers rules. A missing or non-numeric attribute therefore reads 0, and a missing text
 * attribute reads as an empty string.
 */
#include "model/LayoutDescription.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <pugixml.hpp>

#include "model/FileBytes.h"
#include "model/TextNumbers.h"
#include "model/Utf8.h"
#include "model/XmlCursor.h"

namespace kv {
namespace {

int Int(pugi::xml_node node, const char* name) { return ParseSignedDecimal(node.attribute(name).value()); }

std::string Text(pugi::xml_node node, const char* name) { return node.attribute(name).value(); }

KeyItem ReadKey(pugi::xml_node key) {
    KeyItem item;
    // The code is hexadecimal with or without 0x: "0x29" and "29" both give 41.
    item.code = ParseHex(key.attribute("code").value());
    item.name = Text(key, "name");
    item.desc = Text(key, "desc");
    item.key_index = Int(key, "key_index");
    // An element without row_col gets (-1, -1), which keeps it off the matrix.
    const RowCol rc = ParseRowCol(key.attribute("row_col").value());
    item.row = rc.row;
    item.col = rc.col;
    item.rect = ParseRect(key.attribute("rect").value());
    return item;
}

}  // namespace

RowCol ParseRowCol(std::string_view text) {
    // Counted in characters so that a stray non-ASCII character cannot shift the column.
    const std::u32string chars = DecodeUtf8(text);
    // A key without a position must not land on the matrix cell (0, 0) of another key.
    if (chars.empty()) return RowCol{-1, -1};
    RowCol rc;
    rc.row = ParseSignedDecimal(EncodeUtf8(chars.substr(0, 1)));
    // A three-character text like "3#7" takes one column character so the '#' is not read. Any
    // other length takes up to two, so a one-character "5" reads as (5, 5).
    const size_t take = chars.size() == 3 ? 1 : std::min<size_t>(2, chars.size());
    rc.col = ParseSignedDecimal(EncodeUtf8(chars.substr(chars.size() - take)));
    return rc;
}

KeyRect ParseRect(std::string_view text) {
    int fields[3] = {0, 0, 0};
    for (int& field : fields) {
        // Each of the first three fields needs its own '#', and the text after the third is the
        // height. "10#20" gives left 10, then no separator for top or width, then height 20: (10,
        // 0, 10, 20).
        const size_t sep = text.find('#');
        if (sep == std::string_view::npos) continue;  // field 0, text kept for the next one
        field = ParseSignedDecimal(text.substr(0, sep));
        text.remove_prefix(sep + 1);
    }
    const int height = ParseSignedDecimal(text);
    KeyRect r;
    r.left = fields[0];
    r.top = fields[1];
    // Width and height are added with saturation, so huge file values clamp instead of wrapping.
    r.right = SaturatedAdd(fields[0], fields[2]);
    r.bottom = SaturatedAdd(fields[1], height);
    return r;
}

std::optional<LayoutDescription> ParseLayout(std::string_view bytes) {
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed =
        doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_auto);
    // Malformed XML or a different root gives no description at all, so the loader keeps the whole
    // current model.
    if (!parsed) return std::nullopt;
    const pugi::xml_node root = doc.document_element();
    if (std::strcmp(root.name(), "device.info") != 0) return std::nullopt;

    LayoutDescription layout;
    XmlCursor top(root);
    // An absent element leaves its optional empty, and ApplyLayout reads that as keeping the
    // current values.
    if (pugi::xml_node menu = top.Find("menu")) {
        layout.menu = LayoutMenu{Int(menu, "macro"), Int(menu, "light_mode")};
    }
    if (pugi::xml_node function = top.Find("function")) {
        layout.sleep_time = Int(function, "sleep_time");
    }
    if (pugi::xml_node firmware = top.Find("firmware")) {
        layout.firmware = LayoutFirmware{Text(firmware, "version"), Text(firmware, "file"), Text(firmware, "url")};
    }
    // A light element without info children still gives an empty mode list, which ApplyLayout then
    // applies.
    if (pugi::xml_node light = top.Find("light")) {
        LayoutLight l;
        l.rgb_keyboard = Int(light, "rgb_keyboard");
        l.default_mode = Int(light, "default_mode");
        l.default_brightness = Int(light, "default_brightness");
        l.default_speed = Int(light, "default_speed");
        l.brightness_max = Int(light, "brightness_max");
        l.speed_max = Int(light, "speed_max");
        XmlCursor infos(light);
        while (pugi::xml_node info = infos.Find("info")) {
            l.modes.push_back(LightModeInfo{Int(info, "name"), Int(info, "mode"), Int(info, "attribute")});
        }
        layout.light = std::move(l);
    }
    if (pugi::xml_node keyboard = top.Find("Keyboard")) {
        LayoutPicture p;
        p.xpos = Int(keyboard, "xpos");
        p.ypos = Int(keyboard, "ypos");
        p.width = Int(keyboard, "width");
        p.height = Int(keyboard, "height");
        p.image = Text(keyboard, "image");
        p.row_count = Int(keyboard, "row_count");
        p.col_count = Int(keyboard, "col_count");
        XmlCursor inner(keyboard);
        // A Keyboard element without KeyItems still sets the picture, but with no keys.
        if (pugi::xml_node items = inner.Find("KeyItems")) {
            XmlCursor keys(items);
            while (pugi::xml_node key = keys.Find("key")) p.keys.push_back(ReadKey(key));
        }
        layout.keyboard = std::move(p);
    }
    return layout;
}

std::optional<LayoutDescription> LoadLayoutFile(const std::string& path) {
    const std::optional<std::string> bytes = ReadFileBytes(path);
    if (!bytes) return std::nullopt;
    return ParseLayout(*bytes);
}

std::string LayoutPath(const std::string& programDir, const std::string& deviceInfo) {
    std::string path = programDir;
    // A '/' is added only when it is missing; an empty programDir gives the relative
    // "layouts/abc.xml".
    if (!path.empty() && path.back() != '/') path += '/';
    return path + "layouts/" + deviceInfo + ".xml";
}

}  // namespace kv

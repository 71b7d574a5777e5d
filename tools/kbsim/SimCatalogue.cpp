/*
 * Reads keyboard models and their connection modes from a config file into a flat list, with one
 * SimCatalogueMode per mode element, each carrying its keyboard's attributes. Find then picks the
 * first entry that matches a model and mode.
 */
#include "tools/kbsim/SimCatalogue.h"

#include <pugixml.hpp>

#include <cctype>

namespace kv {

uint32_t SimCatalogue::ParseHex(const std::string& text) {
    size_t i = 0;
    // Reading stops at the first non-hex character: "0x1A" gives 26, "105" gives 0x105 = 261, and
    // "zz" gives 0.
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) i = 2;
    uint32_t v = 0;
    for (; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i) {
        int d = std::isdigit(static_cast<unsigned char>(text[i])) ? text[i] - '0' : std::tolower(text[i]) - 'a' + 10;
        v = v * 16 + static_cast<uint32_t>(d);
    }
    return v;
}

int SimCatalogue::ParseDecimal(const std::string& text) {
    long v = 0;
    // Reading stops once the value reaches 100000000, so at most nine digits are taken and the
    // result fits an int; "12ab" gives 12.
    for (size_t i = 0; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && v < 100000000; ++i)
        v = v * 10 + (text[i] - '0');
    return static_cast<int>(v);
}

bool SimCatalogue::Load(const std::string& path, std::string* error) {
    // The list is cleared first, so a failed load leaves it empty.
    modes_.clear();
    pugi::xml_document doc;
    auto result = doc.load_file(path.c_str());
    if (!result) {
        if (error) *error = "cannot read " + path + ": " + result.description();
        return false;
    }
    auto info = doc.child("config").child("device.info");
    if (!info) {
        if (error) *error = path + " has no config/device.info section";
        return false;
    }
    for (auto kb : info.children("keyboard")) {
        for (auto m : kb.children("mode")) {
            SimCatalogueMode e;
            e.device_type = ParseDecimal(kb.attribute("device_type").as_string());
            e.keyboard_name = kb.attribute("name").as_string();
            e.device_info = kb.attribute("device_info").as_string();
            e.mode = ParseDecimal(m.attribute("value").as_string());
            // Ids above 0xFFFF keep only their low 16 bits.
            e.vendor_id = static_cast<uint16_t>(ParseHex(m.attribute("vid").as_string()));
            e.product_id = static_cast<uint16_t>(ParseHex(m.attribute("pid").as_string()));
            e.hid_interface = m.attribute("hid_interface").as_string();
            modes_.push_back(std::move(e));
        }
    }
    return true;
}

std::optional<uint16_t> SimCatalogue::LayoutFirmwareVersion(const std::string& layout_path) {
    pugi::xml_document doc;
    if (!doc.load_file(layout_path.c_str())) return std::nullopt;
    std::string text = doc.child("device.info").child("firmware").attribute("version").as_string();
    // The first character must be a hex digit, so a version with text in front counts as absent; a
    // leading 0x passes because 0 is a digit.
    if (text.empty() || !std::isxdigit(static_cast<unsigned char>(text[0]))) return std::nullopt;
    return static_cast<uint16_t>(ParseHex(text));
}

std::optional<SimCatalogueMode> SimCatalogue::Find(int device_type, int mode) const {
    // When entries share a model and mode, the first in file order wins.
    for (const auto& m : modes_)
        if (m.device_type == device_type && m.mode == mode) return m;
    return std::nullopt;
}

}  // namespace kv

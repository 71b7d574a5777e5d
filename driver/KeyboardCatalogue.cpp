/*
 * Pulls keyboard vendor and product ids out of config.xml text by plain string search rather than
 * an XML parser. Each "<mode" tag up to its first '>' is taken as one element, its whitespace is
 * folded to spaces, and its vid and pid attributes are read and parsed as hex. FromFile adds file
 * reading and error text to Parse, and Name formats an id back as text.
 */
#include "driver/KeyboardCatalogue.h"

#include "model/DataFolder.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace kv::vhid {
namespace {

// The value of attribute `name` inside one element's text, or nothing.
bool Attribute(const std::string& element, const std::string& name, std::string* value) {
    // The leading space stops "xvid=" from matching "vid=". It also requires whitespace before the
    // attribute, which Parse provides by turning newlines and tabs into spaces.
    const std::string key = " " + name + "=\"";
    const auto at = element.find(key);
    if (at == std::string::npos) return false;
    const auto start = at + key.size();
    const auto end = element.find('"', start);
    if (end == std::string::npos) return false;
    *value = element.substr(start, end - start);
    return true;
}

}  // namespace

bool KeyboardCatalogue::ParseHex(const std::string& text, uint16_t* value) {
    std::string digits = text;
    if (digits.starts_with("0x") || digits.starts_with("0X")) digits = digits.substr(2);
    // The length is checked after the prefix is stripped, so "0x" alone and "12345" both fail.
    // Four digits cannot overflow 16 bits: "0xFFFF" gives 65535.
    if (digits.empty() || digits.size() > 4) return false;
    unsigned v = 0;
    for (char c : digits) {
        const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                      : c >= 'a' && c <= 'f'                      ? c - 'a' + 10
                      : c >= 'A' && c <= 'F'                      ? c - 'A' + 10
                                                                  : -1;
        if (d < 0) return false;
        v = v * 16 + static_cast<unsigned>(d);
    }
    *value = static_cast<uint16_t>(v);
    return true;
}

std::vector<KeyboardId> KeyboardCatalogue::Parse(const std::string& xml) {
    std::vector<KeyboardId> ids;
    for (size_t at = xml.find("<mode"); at != std::string::npos; at = xml.find("<mode", at + 1)) {
        const auto end = xml.find('>', at);
        if (end == std::string::npos) break;
        // Attributes may be spread over lines; read them as one.
        std::string element = xml.substr(at, end - at);
        std::replace_if(
            element.begin(), element.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); }, ' ');
        std::string vid, pid;
        KeyboardId id;
        if (Attribute(element, "vid", &vid) && Attribute(element, "pid", &pid) && ParseHex(vid, &id.vendor) &&
            ParseHex(pid, &id.product))
            ids.push_back(id);
    }
    // Sorting first lets unique remove every duplicate, so two modes that both carry vid 4b56 and
    // pid 2010 yield one id.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

std::vector<KeyboardId> KeyboardCatalogue::FromFile(const std::string& path, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        if (error) *error = path + ": " + std::strerror(errno);
        return {};
    }
    std::stringstream text;
    text << in.rdbuf();
    auto ids = Parse(text.str());
    // A file that reads but whose pairs all fail ParseHex gets this same message.
    if (ids.empty() && error) *error = path + ": names no keyboard (no <mode vid=\"..\" pid=\"..\">)";
    return ids;
}

std::string KeyboardCatalogue::BesideExecutable() { return DataFolder::Find() + "config.xml"; }

std::string KeyboardCatalogue::Name(const KeyboardId& id) {
    char text[16];
    // %04x pads each id, so vendor 0x4b and product 0x10 give "004b:0010". Those 9 characters and
    // the NUL fit in 16.
    std::snprintf(text, sizeof(text), "%04x:%04x", id.vendor, id.product);
    return text;
}

}  // namespace kv::vhid

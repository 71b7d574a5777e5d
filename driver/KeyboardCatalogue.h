#pragma once
// The vendor and product ids of the keyboards the program knows, read from its config.xml
// (the `vid`/`pid` attributes of the connection modes), so vhidd serves the same keyboards.
#include <cstdint>
#include <string>
#include <vector>

namespace kv::vhid {

struct KeyboardId {
    uint16_t vendor = 0;
    uint16_t product = 0;
    auto operator<=>(const KeyboardId&) const = default;
};

class KeyboardCatalogue {
public:
    // Every distinct vid/pid pair on a `<mode .../>` element, sorted; a pair whose ids are
    // not 1..4 hex digits is skipped.
    static std::vector<KeyboardId> Parse(const std::string& xml);
    // The same from a file; empty with the reason in `error` when it cannot be read or names
    // no keyboard.
    static std::vector<KeyboardId> FromFile(const std::string& path, std::string* error);
    // config.xml beside the running executable, else in the installed ../share/keyvane/.
    static std::string BesideExecutable();
    // "4b56:2010"
    static std::string Name(const KeyboardId& id);
    // 1..4 hex digits, with or without 0x.
    static bool ParseHex(const std::string& text, uint16_t* value);
};

}  // namespace kv::vhid

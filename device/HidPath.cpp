/*
 * Finds the HID bus of a sysfs hidraw path and tests that bus for Bluetooth. It scans the path's
 * slash-separated components for the kernel's bus:vendor:product.instance name and keeps the last
 * one it finds.
 */
#include "device/HidPath.h"

#include <cctype>

namespace kv {

namespace {

bool IsHex(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

unsigned HexValue(std::string_view s) {
    unsigned v = 0;
    for (char c : s) {
        auto u = static_cast<unsigned char>(c);
        // Digits count as 0..9 and lowered letters as a..f, so "0005" gives 5 and "1EA7" gives
        // 0x1EA7; callers check IsHex first, so no other character reaches this line.
        v = v * 16 + static_cast<unsigned>(std::isdigit(u) ? u - '0' : std::tolower(u) - 'a' + 10);
    }
    return v;
}

// "BBBB:VVVV:PPPP.NNNN", each field four hex digits (the kernel's "%04X:%04X:%04X.%04X").
std::optional<unsigned> BusOfComponent(std::string_view c) {
    if (c.size() != 19 || c[4] != ':' || c[9] != ':' || c[14] != '.') return std::nullopt;
    if (!IsHex(c.substr(0, 4)) || !IsHex(c.substr(5, 4)) || !IsHex(c.substr(10, 4)) || !IsHex(c.substr(15, 4)))
        return std::nullopt;
    return HexValue(c.substr(0, 4));
}

}  // namespace

std::optional<unsigned> HidPath::Bus(std::string_view path) {
    // The HID device is the nearest such component above the hidraw node.
    std::optional<unsigned> bus;
    while (!path.empty()) {
        auto slash = path.find('/');
        std::string_view component = path.substr(0, slash);
        // A later match replaces an earlier one, so .../0003:1EA7:0907.0003/hidraw/hidraw2 yields
        // 0x0003.
        if (auto b = BusOfComponent(component)) bus = b;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return bus;
}

bool IsBluetoothHidPath(std::string_view path) { return HidPath::Bus(path) == 0x0005u; }

}  // namespace kv

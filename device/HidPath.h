#pragma once
// Reading the device paths the HID seam reports: sysfs paths of hidraw nodes such as
// /sys/devices/.../1-4:1.2/0003:1EA7:0907.0003/hidraw/hidraw2 (and the simulator's paths of
// the same shape).
#include <optional>
#include <string_view>

namespace kv {

class HidPath {
public:
    // The HID bus of the device: the BBBB of the last "BBBB:VVVV:PPPP.NNNN" component
    // (0x0003 USB, 0x0005 Bluetooth); nothing when the path has no such component.
    static std::optional<unsigned> Bus(std::string_view path);
};

// True when the path's HID bus is 0005 (Bluetooth), as udev reports a Bluetooth keyboard.
bool IsBluetoothHidPath(std::string_view path);

}  // namespace kv

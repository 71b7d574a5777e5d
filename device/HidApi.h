#pragma once
// The seam between the program and raw HID access. Two backends stand behind it: the real
// hidapi library (hidraw) and the keyboard simulator's folder. Nothing above it knows which.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device/HidDevice.h"

namespace kv {

struct HidDeviceInfo {
    std::string path;  // device path; what HidApi::OpenPath takes and what presence matching reads
    uint16_t vendor_id = 0;
    uint16_t product_id = 0;
    std::string product;  // product string; hidapi's enumeration leaves it empty for matching
    uint16_t release = 0;
    uint16_t usage_page = 0;
    uint16_t usage = 0;
    int interface_number = -1;
};

// Why the last OpenPath failed.
enum class OpenError {
    None,          // the last open succeeded
    AccessDenied,  // the node is there but this user may not open it (no udev rule yet)
    Other,         // gone, busy, not a device, ...
};

class HidApi {
public:
    virtual ~HidApi() = default;

    // Start and end the library; false when it cannot be started.
    virtual bool Init() = 0;
    virtual void Exit() = 0;
    // Every present HID interface of the machine (vendor 0, product 0 = all).
    virtual std::vector<HidDeviceInfo> EnumerateAll() = 0;
    // Null when the path cannot be opened; the device closes when the pointer is released.
    virtual std::unique_ptr<HidDevice> OpenPath(const std::string& path) = 0;
    // Text of the last failure not tied to an open device (for example a failed open).
    virtual std::string LastError() const = 0;
    // Why the last OpenPath call failed; None after one that succeeded.
    virtual OpenError LastOpenError() const = 0;
};

}  // namespace kv

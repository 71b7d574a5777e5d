#pragma once
// One open HID interface. Results follow hidapi: bytes transferred, or -1 on failure.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kv {

class HidDevice {
public:
    virtual ~HidDevice() = default;

    // Output report; byte 0 is the report id.
    virtual int Write(std::span<const uint8_t> report) = 0;
    // Set-feature; byte 0 is the report id.
    virtual int SendFeatureReport(std::span<const uint8_t> report) = 0;
    // Get-feature; byte 0 of the buffer carries the report id asked for, the reply overwrites it.
    virtual int GetFeatureReport(std::span<uint8_t> buffer) = 0;
    // The system's text for this device's last failure.
    virtual std::string ErrorText() const = 0;
};

}  // namespace kv

#pragma once
// One opened command-capable HID interface of the keyboard, and the row that describes it.
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "device/HidDevice.h"

namespace kv {

// A supported-device row: one connection mode of a catalogue keyboard.
struct SupportedDevice {
    int vid = 0;
    int pid = 0;
    std::string product_name;  // empty matches any product
    int device_type = 0;
    int mode = 0;               // 0 cable, 1 and 2 the wireless modes
    std::string hid_interface;  // matched against device paths by the presence handling
};

// What the open-interface list tells its readers.
struct OpenInterfaceInfo {
    int index = 0;
    uint16_t vid = 0;
    uint16_t pid = 0;
    std::string path;
    std::string product_name;  // always empty: enumeration does not read string descriptors
    uint16_t release = 0;
    int device_type = 0;
    int mode = 0;
    bool primary = false;  // mode 0
    int interface_number = -1;
};

// Owns the open device. Reports go out one at a time per interface (the music level is sent
// from the capture thread beside the worker), and the last failure's text is kept here.
class OpenInterface {
public:
    OpenInterface(OpenInterfaceInfo info, std::unique_ptr<HidDevice> device)
        : info_(std::move(info)), device_(std::move(device)) {}
    OpenInterface(const OpenInterface&) = delete;
    OpenInterface& operator=(const OpenInterface&) = delete;

    const OpenInterfaceInfo& Info() const { return info_; }

    // hidapi results: bytes transferred, -1 on failure (which is recorded).
    int Write(std::span<const uint8_t> report) {
        std::lock_guard lock(send_mutex_);
        return Record(device_->Write(report));
    }
    int SendFeature(std::span<const uint8_t> report) {
        std::lock_guard lock(send_mutex_);
        return Record(device_->SendFeatureReport(report));
    }
    int GetFeature(std::span<uint8_t> buffer) {
        std::lock_guard lock(send_mutex_);
        return Record(device_->GetFeatureReport(buffer));
    }

    std::string LastError() const {
        std::lock_guard lock(error_mutex_);
        return last_error_;
    }

private:
    int Record(int result) {
        if (result < 0) {
            std::string text = device_->ErrorText();
            text = text.substr(0, text.find_first_of("\r\n"));
            std::lock_guard lock(error_mutex_);
            last_error_ = std::move(text);
        }
        return result;
    }

    OpenInterfaceInfo info_;
    std::unique_ptr<HidDevice> device_;
    std::mutex send_mutex_;
    mutable std::mutex error_mutex_;
    std::string last_error_;
};

}  // namespace kv

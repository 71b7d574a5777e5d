/*
 * Keeps the four report channels' current bytes and sends a whole channel to the driver service
 * each time one changes. One mutex guards the channel arrays and the client connection, so each
 * public method locks once and calls only the Locked helpers. OpenLocked connects and checks the
 * device, and WriteLocked builds the output report and retries once. PressUsage edits one
 * channel's bytes and then writes that channel.
 */
#include "execution/VHidev.h"

#include <algorithm>

#include "wire/FilterWire.h"

namespace kv {

VHidev::VHidev(std::string socketPath) : socket_path_(std::move(socketPath)) {}

VHidev::~VHidev() = default;

// The connection is accepted only when the service reports the virtual device; otherwise it is
// closed, so IsOpen stays false and the next write tries to connect again.
bool VHidev::OpenLocked() {
    std::vector<uint8_t> info;
    if (client_.Connect(socket_path_) && client_.Request(vhid::kDeviceInfo, {}, &info, FilterClient::kTimeoutMs) &&
        vhid::DecodeDeviceInfo(info) == vhid::kVirtualDevice)
        return true;
    client_.Close();
    return false;
}

bool VHidev::FindVirtualDevice() {
    std::lock_guard lock(mutex_);
    return OpenLocked();
}

bool VHidev::EnsureOpen() {
    std::lock_guard lock(mutex_);
    // An open connection is kept without asking the service again.
    return client_.IsOpen() || OpenLocked();
}

void VHidev::Close() {
    std::lock_guard lock(mutex_);
    client_.Close();
}

bool VHidev::WriteReport(std::span<const uint8_t> data, uint8_t reportId) {
    std::lock_guard lock(mutex_);
    return WriteLocked(data, reportId);
}

bool VHidev::WriteLocked(std::span<const uint8_t> data, uint8_t reportId) {
    if (!client_.IsOpen() && !OpenLocked()) return false;
    // Byte 0 holds the output report id and byte 1 the channel. The payload is copied after them,
    // and any part that doesn't fit in the remaining bytes is cut off; the rest stays zero.
    std::vector<uint8_t> report(vhid::kOutputReportBytes, 0);
    report[0] = vhid::kOutputReportId;
    report[1] = reportId;
    std::copy_n(data.begin(), std::min(data.size(), report.size() - 2), report.begin() + 2);
    if (client_.Request(vhid::kWriteReport, report, nullptr, FilterClient::kTimeoutMs)) return true;
    // The connection went stale (the service restarted): connect again and write once more,
    // so the action is not lost.
    if (OpenLocked() && client_.Request(vhid::kWriteReport, report, nullptr, FilterClient::kTimeoutMs)) return true;
    // Both attempts failed: the connection is closed, so the next write connects from scratch.
    client_.Close();
    return false;
}

bool VHidev::WriteChannelLocked(uint8_t reportId) {
    switch (reportId) {
        case vhid::kKeyboard: return WriteLocked(keyboard_, reportId);
        case vhid::kMouse: return WriteLocked(mouse_, reportId);
        case vhid::kConsumer: return WriteLocked(consumer_, reportId);
        // Any other id sends the fourth channel, which nothing here ever sets to anything but
        // zeros.
        default: return WriteLocked(fourth_, reportId);
    }
}

bool VHidev::PressUsage(int page, int usage, bool pressed) {
    std::lock_guard lock(mutex_);
    switch (page) {
        case kKeyboardPage: {
            if (usage < 0 || usage > 255) return false;
            // Byte 0 of the keyboard channel is skipped: usage 4 sets bit 4 of byte 1, and usage
            // 255 sets bit 7 of byte 32, the last byte.
            uint8_t& byte = keyboard_[1 + usage / 8];
            const auto bit = static_cast<uint8_t>(1u << (usage % 8));
            byte = pressed ? (byte | bit) : (byte & ~bit);
            return WriteChannelLocked(vhid::kKeyboard);
        }
        case kButtonPage: {
            if (usage < 0 || usage > 7) return false;
            const auto bit = static_cast<uint8_t>(1u << usage);
            mouse_[0] = pressed ? (mouse_[0] | bit) : (mouse_[0] & ~bit);
            return WriteChannelLocked(vhid::kMouse);
        }
        case kConsumerPage: {
            // The consumer channel holds one usage, low byte first; 0x1234 becomes 34 12. Any
            // release writes 0, so releasing any consumer usage clears the one that is held.
            const int value = pressed ? usage : 0;
            consumer_[0] = static_cast<uint8_t>(value);
            consumer_[1] = static_cast<uint8_t>(value >> 8);
            return WriteChannelLocked(vhid::kConsumer);
        }
        default: return false;
    }
}

bool VHidev::ResetVirtualReports() {
    std::lock_guard lock(mutex_);
    keyboard_.fill(0);
    mouse_.fill(0);
    consumer_.fill(0);
    fourth_.fill(0);
    bool ok = true;
    for (uint8_t id : {vhid::kKeyboard, vhid::kMouse, vhid::kConsumer, vhid::kFourth})
        ok = WriteChannelLocked(id) && ok;
    return ok;
}

bool VHidev::KeyHeld(int usage) const {
    std::lock_guard lock(mutex_);
    // The range check comes first so that the index stays inside the 33 bytes.
    return usage >= 0 && usage <= 255 && (keyboard_[1 + usage / 8] & (1u << (usage % 8))) != 0;
}

}  // namespace kv

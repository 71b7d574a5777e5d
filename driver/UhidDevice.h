#pragma once
// The virtual HID device on real Linux: a uhid device (/dev/uhid) with UhidReportDescriptor.
// It turns the channels' payloads into input reports, and hands the 64-byte reports the
// program writes to its hidraw node to whoever keeps the virtual device's state.
//
// Writes and reads may come from different threads; writes must be serialised by the caller.
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace kv::vhid {

class UhidDevice {
public:
    UhidDevice() = default;
    UhidDevice(const UhidDevice&) = delete;
    UhidDevice& operator=(const UhidDevice&) = delete;
    ~UhidDevice();

    // Opens the uhid node and creates the device. False, with the node and the errno text in
    // `error` (e.g. "/dev/uhid: Permission denied (EACCES)"), when it cannot.
    bool Open(std::string* error, const std::string& path = "/dev/uhid");
    // The same on a descriptor already open (a socket pair in the tests); takes it over.
    bool Attach(int fd, std::string* error);
    // Destroys the device: the kernel then releases whatever its reports still held.
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    // Input report `report_id` (1 keyboard, 2 mouse, 3 consumer, 4 fourth) with the channel's
    // payload; false when the payload does not fit the report or the write fails.
    bool WriteInput(uint8_t report_id, std::span<const uint8_t> payload, std::string* error);

    // Waits up to `timeout_ms` (-1: no limit) for one event from the kernel. An output report
    // of the program goes to `output`; report requests are refused (the device has no feature
    // reports) so their callers do not wait for a time-out. `opened` (when given) hears the
    // kernel's UHID_OPEN (true: the first hidraw user) and UHID_CLOSE (false: the last one
    // left), `leds` (when given) the lock lights the desktop set. False on a read error or
    // when the other side closed.
    bool Poll(int timeout_ms, const std::function<void(std::span<const uint8_t>)>& output, std::string* error,
              const std::function<void(bool open)>& opened = nullptr,
              const std::function<void(uint8_t leds)>& leds = nullptr);
    int fd() const { return fd_; }

private:
    bool Send(const void* event, size_t bytes, std::string* error);

    int fd_ = -1;
    std::string path_;
};

}  // namespace kv::vhid

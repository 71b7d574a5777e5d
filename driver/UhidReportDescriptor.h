#pragma once
// What the virtual device tells the kernel about itself: its HID report descriptor, and the
// uhid requests that create it and feed it input reports.
//
// Top-level collections, the vendor one first (hidapi names a hidraw device by the first
// top-level usage it finds, and the program looks for 0xFF00/1):
//   0xFF00/1 vendor:    input id 4 (2 bytes), output id 5 (63 bytes after the id: the
//                       program's 64-byte report)
//   keyboard (1/6):     input id 1: a constant byte, then usages 0..255 one bit each;
//                       output id 1: the five lock lights (Num, Caps, Scroll, Compose, Kana)
//   mouse (1/2):        input id 2: 5 buttons + 3 padding bits, relative X, Y, wheel (8 bits
//                       each, always zero: they are there so the kernel takes it for a mouse)
//   consumer (0x0C/1):  input id 3: one 16-bit consumer usage, 0 none
#include <linux/uhid.h>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kv::vhid {

class UhidReportDescriptor {
public:
    static std::span<const uint8_t> Bytes();

    // Bytes after the report id of each input report (the payloads of the program's
    // channels), 0 for an id the device has no input report for.
    static size_t InputPayloadBytes(uint8_t report_id);

    static constexpr const char* kName = "Keyvane virtual HID";

    // UHID_CREATE2 for the virtual device: name, BUS_VIRTUAL, vendor 0xDEED, product 0xFEED,
    // this descriptor.
    static uhid_event CreateRequest();
    // UHID_INPUT2 carrying report `report_id` with `payload`; nothing when the payload's
    // length is not the report's.
    static std::optional<uhid_event> InputRequest(uint8_t report_id, std::span<const uint8_t> payload);
    // The program's output report (the 64 bytes, id first) carried by a UHID_OUTPUT event;
    // nothing for any other event, report type or report id.
    static std::optional<std::vector<uint8_t>> OutputReport(const uhid_event& event);
    // The lock lights (bit 0 Num Lock .. bit 4 Kana) the desktop set through the keyboard's
    // output report; nothing for any other event.
    static std::optional<uint8_t> LedReport(const uhid_event& event);
};

}  // namespace kv::vhid

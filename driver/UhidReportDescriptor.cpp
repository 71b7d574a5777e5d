#include "driver/UhidReportDescriptor.h"

#include <linux/input.h>

#include <algorithm>
#include <cstring>

#include "wire/FilterWire.h"

namespace kv::vhid {
namespace {

// Short items: prefix byte = tag << 4 | type << 2 | size code, then 0, 1, 2 or 4 data bytes.
// Logical maxima above 127 take two bytes, or they would read as negative.
constexpr uint8_t kDescriptor[] = {
    // Vendor: what the program finds and writes to.
    0x06, 0x00, 0xFF,  // Usage Page (0xFF00)
    0x09, 0x01,        // Usage (1)
    0xA1, 0x01,        // Collection (Application)
    0x85, 0x04,        //   Report ID (4)
    0x15, 0x00,        //   Logical Minimum (0)
    0x26, 0xFF, 0x00,  //   Logical Maximum (255)
    0x75, 0x08,        //   Report Size (8)
    0x95, 0x02,        //   Report Count (2)
    0x09, 0x01,        //   Usage (1)
    0x81, 0x02,        //   Input (Data, Var, Abs)
    0x85, 0x05,        //   Report ID (5)
    0x95, 0x3F,        //   Report Count (63)
    0x09, 0x01,        //   Usage (1)
    0x91, 0x02,        //   Output (Data, Var, Abs)
    0xC0,              // End Collection

    // Keyboard: a usage map, so any number of keys can be down at once.
    0x05, 0x01,        // Usage Page (Generic Desktop)
    0x09, 0x06,        // Usage (Keyboard)
    0xA1, 0x01,        // Collection (Application)
    0x85, 0x01,        //   Report ID (1)
    0x75, 0x08,        //   Report Size (8)
    0x95, 0x01,        //   Report Count (1)
    0x81, 0x01,        //   Input (Const): the payload's leading zero byte
    0x05, 0x07,        //   Usage Page (Keyboard)
    0x19, 0x00,        //   Usage Minimum (0)
    0x29, 0xFF,        //   Usage Maximum (255)
    0x15, 0x00,        //   Logical Minimum (0)
    0x25, 0x01,        //   Logical Maximum (1)
    0x75, 0x01,        //   Report Size (1)
    0x96, 0x00, 0x01,  //   Report Count (256)
    0x81, 0x02,        //   Input (Data, Var, Abs)
    // The lock lights: the desktop sets them here, vhidd hands them to the grabbed keyboard.
    0x05, 0x08,  //   Usage Page (LEDs)
    0x19, 0x01,  //   Usage Minimum (Num Lock)
    0x29, 0x05,  //   Usage Maximum (Kana)
    0x95, 0x05,  //   Report Count (5)
    0x91, 0x02,  //   Output (Data, Var, Abs)
    0x75, 0x03,  //   Report Size (3)
    0x95, 0x01,  //   Report Count (1)
    0x91, 0x01,  //   Output (Const)
    0xC0,        // End Collection

    // Mouse.
    0x05, 0x01,  // Usage Page (Generic Desktop)
    0x09, 0x02,  // Usage (Mouse)
    0xA1, 0x01,  // Collection (Application)
    0x85, 0x02,  //   Report ID (2)
    0x09, 0x01,  //   Usage (Pointer)
    0xA1, 0x00,  //   Collection (Physical)
    0x05, 0x09,  //     Usage Page (Button)
    0x19, 0x01,  //     Usage Minimum (1)
    0x29, 0x05,  //     Usage Maximum (5)
    0x15, 0x00,  //     Logical Minimum (0)
    0x25, 0x01,  //     Logical Maximum (1)
    0x75, 0x01,  //     Report Size (1)
    0x95, 0x05,  //     Report Count (5)
    0x81, 0x02,  //     Input (Data, Var, Abs)
    0x75, 0x03,  //     Report Size (3)
    0x95, 0x01,  //     Report Count (1)
    0x81, 0x01,  //     Input (Const)
    0x05, 0x01,  //     Usage Page (Generic Desktop)
    0x09, 0x30,  //     Usage (X)
    0x09, 0x31,  //     Usage (Y)
    0x09, 0x38,  //     Usage (Wheel)
    0x15, 0x81,  //     Logical Minimum (-127)
    0x25, 0x7F,  //     Logical Maximum (127)
    0x75, 0x08,  //     Report Size (8)
    0x95, 0x03,  //     Report Count (3)
    0x81, 0x06,  //     Input (Data, Var, Rel)
    0xC0,        //   End Collection
    0xC0,        // End Collection

    // Consumer control: one usage at a time, as the program sends them.
    0x05, 0x0C,        // Usage Page (Consumer)
    0x09, 0x01,        // Usage (Consumer Control)
    0xA1, 0x01,        // Collection (Application)
    0x85, 0x03,        //   Report ID (3)
    0x15, 0x00,        //   Logical Minimum (0)
    0x26, 0xFF, 0x03,  //   Logical Maximum (0x3FF)
    0x19, 0x00,        //   Usage Minimum (0)
    0x2A, 0xFF, 0x03,  //   Usage Maximum (0x3FF)
    0x75, 0x10,        //   Report Size (16)
    0x95, 0x01,        //   Report Count (1)
    0x81, 0x00,        //   Input (Data, Array, Abs)
    0xC0,              // End Collection
};

static_assert(sizeof(kDescriptor) <= HID_MAX_DESCRIPTOR_SIZE);

void CopyText(uint8_t* field, size_t size, const char* text) {
    std::strncpy(reinterpret_cast<char*>(field), text, size - 1);
}

}  // namespace

std::span<const uint8_t> UhidReportDescriptor::Bytes() { return kDescriptor; }

size_t UhidReportDescriptor::InputPayloadBytes(uint8_t report_id) {
    switch (report_id) {
        case kKeyboard: return kKeyboardPayload;
        case kMouse: return kMousePayload;
        case kConsumer: return kConsumerPayload;
        case kFourth: return kFourthPayload;
        default: return 0;
    }
}

uhid_event UhidReportDescriptor::CreateRequest() {
    uhid_event event{};
    event.type = UHID_CREATE2;
    uhid_create2_req& req = event.u.create2;
    CopyText(req.name, sizeof(req.name), kName);
    CopyText(req.phys, sizeof(req.phys), "keyvane/vhidd");
    req.rd_size = sizeof(kDescriptor);
    req.bus = BUS_VIRTUAL;
    req.vendor = kVirtualVendor;
    req.product = kVirtualProduct;
    std::memcpy(req.rd_data, kDescriptor, sizeof(kDescriptor));
    return event;
}

std::optional<uhid_event> UhidReportDescriptor::InputRequest(uint8_t report_id, std::span<const uint8_t> payload) {
    const size_t bytes = InputPayloadBytes(report_id);
    if (bytes == 0 || payload.size() != bytes) return std::nullopt;
    uhid_event event{};
    event.type = UHID_INPUT2;
    event.u.input2.size = static_cast<uint16_t>(1 + bytes);
    event.u.input2.data[0] = report_id;
    std::copy(payload.begin(), payload.end(), event.u.input2.data + 1);
    return event;
}

std::optional<uint8_t> UhidReportDescriptor::LedReport(const uhid_event& event) {
    if (event.type != UHID_OUTPUT) return std::nullopt;
    const uhid_output_req& out = event.u.output;
    if (out.rtype != UHID_OUTPUT_REPORT || out.size < 2 || out.data[0] != kKeyboard) return std::nullopt;
    return static_cast<uint8_t>(out.data[1] & 0x1F);
}

std::optional<std::vector<uint8_t>> UhidReportDescriptor::OutputReport(const uhid_event& event) {
    if (event.type != UHID_OUTPUT) return std::nullopt;
    const uhid_output_req& out = event.u.output;
    if (out.rtype != UHID_OUTPUT_REPORT || out.size == 0 || out.size > kOutputReportBytes) return std::nullopt;
    if (out.data[0] != kOutputReportId) return std::nullopt;
    std::vector<uint8_t> report(out.data, out.data + out.size);
    report.resize(kOutputReportBytes, 0);
    return report;
}

}  // namespace kv::vhid

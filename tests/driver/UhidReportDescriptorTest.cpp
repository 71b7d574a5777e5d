// The virtual device's report descriptor, read back item by item as the kernel reads it, and
// the uhid requests built for it.
#include <gtest/gtest.h>
#include <linux/input.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "driver/UhidReportDescriptor.h"
#include "wire/FilterWire.h"

namespace kv::vhid {
namespace {

// What a walk over the descriptor's short items finds.
struct Field {
    int type;  // 8 input, 9 output, 11 feature (the main item tags)
    int report_id;
    int top;         // index of the top-level collection it is in
    int bit_offset;  // in the report, after the id byte
    int size;
    int count;
    // The main item's data value: bit 0 is constant, bit 1 is variable and bit 2 is relative, as
    // the tests below read it.
    uint32_t flags;
    // Sign-extended from the width of its own item by Signed.
    int64_t logical_min;
    int64_t logical_max;
    // The global Usage Page in force when the main item was read.
    uint32_t usage_page;
    std::vector<uint32_t> usages;  // single usages, page included
    // Usage Minimum and Maximum as full page-and-usage values. They are meaningful only when
    // has_range is set.
    uint32_t usage_min = 0, usage_max = 0;
    bool has_range = false;
};

// One entry per Collection item, in descriptor order. Page and usage come from the last Usage item
// before it, or are 0 when there was none.
struct Collection {
    uint32_t page;
    uint32_t usage;
    int kind;  // 0 physical, 1 application
    // The nesting level; 0 marks a top-level collection.
    int depth;
};

// The result of Parse. An empty error means every item was read and every collection closed. On an
// error, the vectors keep what was read before the failing item.
struct Walk {
    std::vector<Field> fields;
    std::vector<Collection> collections;
    std::map<std::pair<int, int>, int> bits;  // (type, report id) -> bits
    std::string error;
};

// Logical values are signed by the width of their data. For example, 0xFF in one byte reads as -1,
// but 0x00FF in two bytes reads as 255.
int64_t Signed(uint32_t value, int bytes) {
    if (bytes == 1) return static_cast<int8_t>(value);
    if (bytes == 2) return static_cast<int16_t>(value);
    return static_cast<int32_t>(value);
}

// Walks the short items of the HID format. Each prefix byte gives the data size in its low two
// bits, the item type in bits 2 to 3 and the tag in the high nibble, followed by little-endian
// data. Globals carry over from one main item to the next and can be pushed and popped. Local
// usages apply only to the next main item. The walk stops at the first malformed item.
Walk Parse(std::span<const uint8_t> d) {
    Walk walk;
    // Global state that Push copies onto the stack and Pop restores. The report id stays 0 until a
    // Report ID item sets it.
    struct Globals {
        uint32_t page = 0;
        int64_t min = 0, max = 0;
        int size = 0, count = 0, id = 0;
    } g;
    std::vector<Globals> stack;
    std::vector<uint32_t> usages;
    uint32_t umin = 0, umax = 0;
    bool range = false;
    // top starts at -1 so that the first top-level collection gets index 0.
    int depth = 0, top = -1;
    size_t i = 0;
    while (i < d.size()) {
        const uint8_t prefix = d[i++];
        // 0xFE opens a long item, which this walk does not read.
        if (prefix == 0xFE) {
            walk.error = "long item";
            return walk;
        }
        // Size code 3 means four data bytes, not three. For example, prefix 0x26 has size 2, type
        // (0x26 >> 2) & 3 = 1 (global) and tag 2 (Logical Maximum).
        const int bytes = (prefix & 3) == 3 ? 4 : (prefix & 3);
        // Checks that the data fits before reading it, so a truncated last item is reported rather
        // than read past the end.
        if (i + bytes > d.size()) {
            walk.error = "item cut off at the end";
            return walk;
        }
        uint32_t value = 0;
        for (int b = 0; b < bytes; ++b) value |= uint32_t(d[i + b]) << (8 * b);
        i += bytes;
        const int type = (prefix >> 2) & 3, tag = prefix >> 4;
        // A four-byte usage already carries its page in the high 16 bits. A shorter one is joined
        // to the current Usage Page; for example, page 0x07 with usage 0x04 gives 0x70004.
        auto full = [&](uint32_t u) { return bytes == 4 ? u : (g.page << 16 | u); };
        if (type == 0) {  // main
            if (tag == 0xA) {
                // A collection opened at depth 0 starts a new top-level collection, and every
                // field inside it records that index.
                if (depth == 0) ++top;
                walk.collections.push_back({usages.empty() ? 0 : usages.back() >> 16,
                                            usages.empty() ? 0 : usages.back() & 0xFFFF, int(value), depth});
                ++depth;
            } else if (tag == 0xC) {
                // The depth is decremented before the check, so an extra End Collection is caught
                // the moment depth goes negative.
                if (--depth < 0) {
                    walk.error = "End Collection without a collection";
                    return walk;
                }
            } else if (tag == 8 || tag == 9 || tag == 11) {
                if (depth == 0) {
                    walk.error = "main item outside a collection";
                    return walk;
                }
                // A running bit count per (main tag, report id) gives each field its offset within
                // its own report. For example, a 5-bit output field followed by 3 padding bits
                // gets offsets 0 and 5, for a total of 8.
                int& bits = walk.bits[{tag, g.id}];
                walk.fields.push_back(
                    {tag, g.id, top, bits, g.size, g.count, value, g.min, g.max, g.page, usages, umin, umax, range});
                bits += g.size * g.count;
            } else {
                walk.error = "unknown main item";
                return walk;
            }
            // Local usages belong to one main item only; a Collection consumes them too.
            usages.clear();
            range = false;
        } else if (type == 1) {  // global
            switch (tag) {
                case 0: g.page = value; break;
                case 1: g.min = Signed(value, bytes); break;
                case 2: g.max = Signed(value, bytes); break;
                case 7: g.size = int(value); break;
                case 8: g.id = int(value); break;
                case 9: g.count = int(value); break;
                // Push saves a copy of every global, including the report id.
                case 10: stack.push_back(g); break;
                case 11:
                    if (stack.empty()) {
                        walk.error = "Pop without Push";
                        return walk;
                    }
                    g = stack.back();
                    stack.pop_back();
                    break;
                // Other global tags, such as units, exponents and physical range, do not matter to
                // these checks.
                default: break;
            }
        } else if (type == 2) {  // local
            // Local tags: 0 is Usage, 1 is Usage Minimum and 2 is Usage Maximum.
            if (tag == 0) usages.push_back(full(value));
            if (tag == 1) umin = full(value), range = true;
            if (tag == 2) umax = full(value), range = true;
        } else {
            walk.error = "reserved item type";
            return walk;
        }
    }
    // A collection left open is reported, but the fields read so far are kept.
    if (depth != 0) walk.error = "collection not closed";
    return walk;
}

// Checks that hold for every field, whatever report it belongs to.
TEST(UhidReportDescriptorTest, ItemsAreWellFormed) {
    const Walk walk = Parse(UhidReportDescriptor::Bytes());
    EXPECT_EQ(walk.error, "");
    for (const Field& f : walk.fields) {
        SCOPED_TRACE(testing::Message() << "report " << f.report_id << " at bit " << f.bit_offset);
        // Once a descriptor uses report ids, a field left under id 0 would be unreachable.
        EXPECT_NE(f.report_id, 0) << "every report of a numbered device has an id";
        EXPECT_GT(f.size, 0);
        EXPECT_GT(f.count, 0);
        EXPECT_LE(f.logical_min, f.logical_max) << "a maximum above 127 in one byte reads as negative";
        if (f.has_range) {
            EXPECT_LE(f.usage_min, f.usage_max);
        }
    }
}

// The expected top-level collections: the vendor-defined one, then the Generic Desktop keyboard
// (0x01, 0x06), the mouse (0x01, 0x02) and the Consumer Control (0x0C, 0x01).
TEST(UhidReportDescriptorTest, TopLevelCollectionsVendorFirst) {
    const Walk walk = Parse(UhidReportDescriptor::Bytes());
    std::vector<std::pair<uint32_t, uint32_t>> tops;
    for (const Collection& c : walk.collections)
        if (c.depth == 0) {
            EXPECT_EQ(c.kind, 1) << "top-level collections are application collections";
            tops.emplace_back(c.page, c.usage);
        }
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {kVirtualUsagePage, kVirtualUsage}, {0x01, 0x06}, {0x01, 0x02}, {0x0C, 0x01}};
    EXPECT_EQ(tops, expected);
}

// Each report's size and the collection it belongs to, against the channels' payloads.
TEST(UhidReportDescriptorTest, ReportsMatchTheChannels) {
    const Walk walk = Parse(UhidReportDescriptor::Bytes());
    ASSERT_EQ(walk.error, "");
    // Each input report spans its channel payload times 8 bits. The program's output report
    // excludes its id byte, hence the -1. The keyboard's output report is one byte.
    const std::map<std::pair<int, int>, int> expected_bits = {
        {{8, kKeyboard}, int(kKeyboardPayload) * 8},
        {{8, kMouse}, int(kMousePayload) * 8},
        {{8, kConsumer}, int(kConsumerPayload) * 8},
        {{8, kFourth}, int(kFourthPayload) * 8},
        {{9, kOutputReportId}, int(kOutputReportBytes - 1) * 8},
        {{9, kKeyboard}, 8},  // the lock lights
    };
    // Comparing whole maps also fails if the descriptor declares any other (type, id) pair.
    EXPECT_EQ(walk.bits, expected_bits);
    // The program's output report and kFourth sit in the vendor collection, index 0. at() throws
    // on an unlisted id, which fails the test.
    const std::map<int, int> top_of = {{kOutputReportId, 0}, {kFourth, 0}, {kKeyboard, 1}, {kMouse, 2}, {kConsumer, 3}};
    for (const Field& f : walk.fields) EXPECT_EQ(f.top, top_of.at(f.report_id)) << "report " << f.report_id;
    // InputPayloadBytes must agree with the bits the descriptor declares for each input report.
    for (uint8_t id : {kKeyboard, kMouse, kConsumer, kFourth})
        EXPECT_EQ(UhidReportDescriptor::InputPayloadBytes(id) * 8, size_t(walk.bits.at({8, id})));
    // An id with no input report gives 0 bytes.
    EXPECT_EQ(UhidReportDescriptor::InputPayloadBytes(kOutputReportId), 0u);
}

// Bit u of the map (byte 1 + u / 8 of the payload) must be keyboard usage u.
TEST(UhidReportDescriptorTest, KeyboardMapStartsAfterTheLeadingByte) {
    const Walk walk = Parse(UhidReportDescriptor::Bytes());
    const Field* map = nullptr;
    for (const Field& f : walk.fields)
        if (f.type == 8 && f.report_id == kKeyboard && !(f.flags & 1)) map = &f;
    ASSERT_NE(map, nullptr);
    // The map begins after the payload's leading byte, so usage u is payload byte 1 + u / 8, bit u
    // % 8. For example, 0x1D is byte 4, bit 5.
    EXPECT_EQ(map->bit_offset, 8);
    EXPECT_EQ(map->size, 1);
    EXPECT_EQ(map->count, 256);
    EXPECT_EQ(map->flags & 2, 2u) << "variable: one bit per usage";
    EXPECT_TRUE(map->has_range);
    // One bit for each keyboard-page usage from 0x00 to 0xFF, hence the count of 256.
    EXPECT_EQ(map->usage_min, 0x70000u);
    EXPECT_EQ(map->usage_max, 0x700FFu);
    EXPECT_EQ(map->logical_min, 0);
    EXPECT_EQ(map->logical_max, 1);
}

// The desktop sets the lock lights through the keyboard's output report: five LED usages,
// bit 0 Num Lock, as LedReport reads them.
TEST(UhidReportDescriptorTest, KeyboardTakesTheLockLights) {
    const Walk walk = Parse(UhidReportDescriptor::Bytes());
    const Field* leds = nullptr;
    for (const Field& f : walk.fields)
        if (f.type == 9 && f.report_id == kKeyboard && !(f.flags & 1)) leds = &f;
    ASSERT_NE(leds, nullptr);
    // The lights take the low bits of the payload byte, so bit 0 is Num Lock.
    EXPECT_EQ(leds->bit_offset, 0);
    EXPECT_EQ(leds->size, 1);
    EXPECT_EQ(leds->count, 5);
    // Page 0x08 is the LED page.
    EXPECT_EQ(leds->usage_min, 0x80001u) << "Num Lock";
    EXPECT_EQ(leds->usage_max, 0x80005u) << "Kana";

    uhid_event e{};
    e.type = UHID_OUTPUT;
    e.u.output.rtype = UHID_OUTPUT_REPORT;
    // Two bytes: the report id and one byte of lights.
    e.u.output.size = 2;
    e.u.output.data[0] = kKeyboard;
    // 0xE2 is 1110 0010. Only the low five bits are lights, so LedReport gives 0x02, Caps Lock
    // alone.
    e.u.output.data[1] = 0xE2;  // Caps Lock, and padding bits that mean nothing
    EXPECT_EQ(UhidReportDescriptor::LedReport(e), std::optional<uint8_t>(0x02));
    // The same bytes under the program's report id are no lights.
    e.u.output.data[0] = kOutputReportId;
    EXPECT_EQ(UhidReportDescriptor::LedReport(e), std::nullopt) << "the program's report is no light";
    e.u.output.data[0] = kKeyboard;
    // A feature report with the keyboard's id gives no lights either.
    e.u.output.rtype = UHID_FEATURE_REPORT;
    EXPECT_EQ(UhidReportDescriptor::LedReport(e), std::nullopt);
}

TEST(UhidReportDescriptorTest, MouseHasFiveButtonsAndRelativeAxes) {
    const Walk walk = Parse(UhidReportDescriptor::Bytes());
    const Field *buttons = nullptr, *axes = nullptr;
    for (const Field& f : walk.fields) {
        // Constant padding fields are skipped.
        if (f.report_id != kMouse || (f.flags & 1)) continue;
        // A usage range on the Button page (0x09) is the buttons; a list of single usages is the
        // axes.
        if (f.has_range && f.usage_min >> 16 == 0x09) buttons = &f;
        if (!f.usages.empty()) axes = &f;
    }
    ASSERT_TRUE(buttons && axes);
    EXPECT_EQ(buttons->bit_offset, 0);
    EXPECT_EQ(buttons->count, 5);
    EXPECT_EQ(buttons->usage_min, 0x90001u);
    EXPECT_EQ(buttons->usage_max, 0x90005u);
    EXPECT_EQ(axes->flags & 4, 4u) << "relative";
    // X, Y and Wheel on the Generic Desktop page, in this order.
    EXPECT_EQ(axes->usages, (std::vector<uint32_t>{0x10030, 0x10031, 0x10038}));
    // Bits 5 to 7 belong to a constant field that the loop skipped.
    EXPECT_EQ(axes->bit_offset, 8);
}

TEST(UhidReportDescriptorTest, ConsumerIsOneUsageArray) {
    const Walk walk = Parse(UhidReportDescriptor::Bytes());
    int found = 0;
    for (const Field& f : walk.fields) {
        if (f.report_id != kConsumer) continue;
        ++found;
        // An array: each 16-bit slot holds a usage index rather than one bit per usage.
        EXPECT_EQ(f.flags & 3, 0u) << "data, array";
        EXPECT_EQ(f.size, 16);
        EXPECT_EQ(f.usage_min, 0xC0000u);
        EXPECT_GE(f.usage_max, 0xC022Au) << "the highest usage the program sends";
        EXPECT_GE(f.logical_max, 0x22A);
    }
    // Exactly one consumer field exists.
    EXPECT_EQ(found, 1);
}

TEST(UhidReportDescriptorTest, CreateRequest) {
    // A UHID_CREATE2 event carrying the device name, bus, ids and a copy of the descriptor.
    const uhid_event event = UhidReportDescriptor::CreateRequest();
    EXPECT_EQ(event.type, UHID_CREATE2);
    const uhid_create2_req& req = event.u.create2;
    EXPECT_STREQ(reinterpret_cast<const char*>(req.name), "Keyvane virtual HID");
    EXPECT_EQ(req.bus, BUS_VIRTUAL);
    EXPECT_EQ(req.vendor, 0xDEEDu);
    EXPECT_EQ(req.product, 0xFEEDu);
    const auto bytes = UhidReportDescriptor::Bytes();
    // The descriptor size must match exactly before its bytes are compared.
    ASSERT_EQ(req.rd_size, bytes.size());
    EXPECT_EQ(std::memcmp(req.rd_data, bytes.data(), bytes.size()), 0);
}

// Only a payload whose length equals the report's input size is taken: 33 bytes for the keyboard,
// 4 for the mouse and 2 for consumer and kFourth. The output id and id 0 have no input report.
TEST(UhidReportDescriptorTest, InputRequestChecksThePayloadLength) {
    const struct {
        uint8_t id;
        size_t bytes;
        bool ok;
    } cases[] = {
        {kKeyboard, 33, true},        {kKeyboard, 32, false}, {kMouse, 4, true},
        {kMouse, 5, false},           {kConsumer, 2, true},   {kFourth, 2, true},
        {kOutputReportId, 63, false}, {0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << int(c.id) << ", " << c.bytes << " bytes");
        std::vector<uint8_t> payload(c.bytes);
        // Distinct bytes, so a shifted or truncated copy is caught.
        for (size_t i = 0; i < payload.size(); ++i) payload[i] = uint8_t(i * 7 + 1);
        const auto event = UhidReportDescriptor::InputRequest(c.id, payload);
        ASSERT_EQ(event.has_value(), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(event->type, UHID_INPUT2);
        // The event size counts the id byte put in front of the payload.
        ASSERT_EQ(event->u.input2.size, c.bytes + 1);
        EXPECT_EQ(event->u.input2.data[0], c.id);
        EXPECT_EQ(std::vector<uint8_t>(event->u.input2.data + 1, event->u.input2.data + 1 + c.bytes), payload);
    }
}

TEST(UhidReportDescriptorTest, OutputReportTakesOnlyTheProgramsReport) {
    // Builds an output event with the given id, followed by kConsumer and 0xE2, so the contents of
    // a taken report can be checked.
    auto output = [](uint8_t rtype, uint8_t id, uint16_t size) {
        uhid_event e{};
        e.type = UHID_OUTPUT;
        e.u.output.rtype = rtype;
        e.u.output.size = size;
        e.u.output.data[0] = id;
        e.u.output.data[1] = kConsumer;
        e.u.output.data[2] = 0xE2;
        return e;
    };
    const struct {
        const char* name;
        uhid_event event;
        bool taken;
    } cases[] = {
        {"the program's report", output(UHID_OUTPUT_REPORT, kOutputReportId, 64), true},
        {"a short one is padded", output(UHID_OUTPUT_REPORT, kOutputReportId, 3), true},
        {"too long", output(UHID_OUTPUT_REPORT, kOutputReportId, 65), false},
        {"empty", output(UHID_OUTPUT_REPORT, kOutputReportId, 0), false},
        {"another id", output(UHID_OUTPUT_REPORT, kFourth, 64), false},
        {"a feature report", output(UHID_FEATURE_REPORT, kOutputReportId, 64), false},
        {"not an output event",
         [] {
             uhid_event e{};
             e.type = UHID_START;
             return e;
         }(),
         false},
    };
    // A report is taken only for an output report with the program's id and a size between 1 and
    // 64.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto report = UhidReportDescriptor::OutputReport(c.event);
        ASSERT_EQ(report.has_value(), c.taken);
        if (!c.taken) continue;
        // A taken report is always kOutputReportBytes long, so a 3-byte event comes back padded.
        ASSERT_EQ(report->size(), kOutputReportBytes);
        EXPECT_EQ((*report)[0], kOutputReportId);
        EXPECT_EQ((*report)[1], kConsumer);
        EXPECT_EQ((*report)[2], 0xE2);
        // output() sets only three bytes, so the last byte must be 0 in both taken cases.
        EXPECT_EQ((*report)[63], 0);
    }
}

}  // namespace
}  // namespace kv::vhid

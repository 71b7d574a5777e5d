/*
 * Turns stored key maps, macros, lighting settings and colours into the legacy family's report
 * bytes. Tables are filled whole, with each key placed at its slot-map position, and then cut into
 * chunks by Chunk, which writes the command, length and offset header. Callers choose each chunk
 * index and send the reports in order.
 */
#include "device/LegacyReports.h"

#include <algorithm>

#include "device/ShortcutTables.h"
#include "model/KeyCodes.h"

namespace kv {

namespace {

// Keeps the lowest 8 bits, so 300 (0x12C) becomes 0x2C; multi-byte values are split with it, low
// byte first.
uint8_t Low(int v) { return static_cast<uint8_t>(v & 0xFF); }

// The position of key_code in a slot map, when it has one inside a table of `positions`.
std::optional<int> Position(const std::map<int, int>& slots, int key_code, int positions) {
    auto it = slots.find(key_code);
    // A negative slot, or one at or past positions, counts as no position, so no write lands
    // outside the table.
    if (it == slots.end() || it->second < 0 || it->second >= positions) return std::nullopt;
    return it->second;
}

}  // namespace

// Byte 1 holds the command, byte 2 the length, bytes 3 and 4 the offset low byte first, and data
// starts at byte 5. At most 60 data bytes are copied, which is exactly what fits in 65 bytes; byte
// 0 stays 0.
OutputReport LegacyReports::Chunk(uint8_t command, int length, int offset, std::span<const uint8_t> data) {
    OutputReport r{};
    r[1] = command;
    r[2] = Low(length);
    r[3] = Low(offset);
    r[4] = Low(offset >> 8);
    std::copy_n(data.begin(), std::min<size_t>(data.size(), 60), r.begin() + 5);
    return r;
}

std::array<uint8_t, LegacyReports::kKeyTableBytes> LegacyReports::KeyTable(const std::vector<KeyMacroData>& records,
                                                                           const std::map<int, int>& key_slots,
                                                                           const std::map<int, int>& macro_index) {
    std::array<uint8_t, kKeyTableBytes> t{};
    for (const KeyMacroData& r : records) {
        auto pos = Position(key_slots, r.key_code, kKeyTableBytes / 2);
        if (!pos) continue;
        uint8_t first = 0, second = 0;
        // Types 3 and 7 take the key's macro index with 0x40 only when the upload gave that key
        // one. A key without an index, and any unlisted type, writes two zeros and so clears an
        // earlier record at that position.
        switch (r.macro_type) {
            case 2:
                first = Low(r.macro_value);
                second = 0x20;
                break;
            case 1: second = 0x20; break;
            case 3:
            case 7:
                if (auto it = macro_index.find(r.key_code); it != macro_index.end()) {
                    first = Low(it->second);
                    second = 0x40;
                }
                break;
            default: break;
        }
        t[2 * *pos] = first;
        t[2 * *pos + 1] = second;
    }
    return t;
}

OutputReport LegacyReports::KeyMapReport(const std::array<uint8_t, kKeyTableBytes>& table, int k) {
    return Chunk(kKeyMap, k == kKeyMapReports - 1 ? 40 : 60, 60 * k, std::span(table).subspan(60 * k, 60));
}

std::vector<uint8_t> LegacyReports::MacroBytes(std::optional<int> play_times, const std::vector<MacroRecord>& events) {
    // n counts every event, including the types the loop skips, so byte 1 can be larger than the
    // number of rows written.
    const int n = static_cast<int>(events.size());
    // The chunks read 59 bytes each up to the last one, which can lie past the 1200 bytes
    // of a very long macro; those bytes are zeros.
    const size_t size = std::max<size_t>(kMacroBufferBytes, static_cast<size_t>(MacroChunkCount(n)) * kMacroChunkData);
    std::vector<uint8_t> b(size, 0);
    b[0] = play_times ? static_cast<uint8_t>(std::clamp(*play_times, 1, 255)) : 1;
    b[1] = Low(n);
    size_t at = 2;
    for (const MacroRecord& e : events) {
        if (e.type != 2 && e.type != 3) continue;
        // Rows start at byte 2, so at most 399 fit in the 1200 bytes; later events are dropped.
        if (at + 3 > kMacroBufferBytes) break;
        const int delay = e.delay_time;
        b[at] = Low(VkToKeyCode(e.value));
        // A press sets bit 7 of the second delay byte; a release sets it in the first byte and
        // clears it in the second. A 300 ms delay (0x12C) gives 2C 81 for a press and AC 01 for a
        // release.
        if (e.type == 2) {
            b[at + 1] = Low(delay);
            b[at + 2] = static_cast<uint8_t>(Low(delay >> 8) | 0x80);
        } else {
            b[at + 1] = static_cast<uint8_t>(Low(delay) | 0x80);
            b[at + 2] = static_cast<uint8_t>(Low(delay >> 8) & 0x7F);
        }
        at += 3;
    }
    return b;
}

// n = 3 gives total 12 and one chunk; n = 19 gives total 60 and two chunks, the second declaring
// length 0.
int LegacyReports::MacroChunkCount(int n) { return (3 * n + 3) / 60 + 1; }

OutputReport LegacyReports::MacroChunk(const std::vector<uint8_t>& bytes, int n, int index, int k) {
    const int total = 3 * n + 3;
    const int last = total / 60;
    // Lengths step by 60 while offsets step by 59: n = 500 gives total 1503 and last 25, so chunk
    // 25 declares 3 bytes at offset 1475.
    const int length = k == last ? total - 60 * last : kMacroChunkData;
    const size_t from = static_cast<size_t>(kMacroChunkData) * k;
    OutputReport r = Chunk(kMacroChunk, length, kMacroChunkData * k, {});
    r[5] = Low(index);
    // Data follows the index at byte 6; a chunk that starts past the buffer stays zero.
    if (from < bytes.size())
        std::copy_n(bytes.begin() + from, std::min<size_t>(kMacroChunkData, bytes.size() - from), r.begin() + 6);
    return r;
}

OutputReport LegacyReports::ShortcutChunk(int value, int index) {
    std::vector<ShortcutEvent> events = ShortcutTables::Events(value);
    std::vector<uint8_t> data;
    // An unknown value yields 12 zero bytes, read as m = 4; two events give m = 2 and length 6.
    if (events.empty()) {
        data.assign(12, 0);
    } else {
        for (const ShortcutEvent& e : events) {
            data.push_back(e.key_code);
            data.push_back(0x64);  // 100 ms
            data.push_back(e.press ? 0x80 : 0x00);
        }
    }
    const int m = static_cast<int>(data.size() / 3);
    OutputReport r = Chunk(kMacroChunk, 3 * m, 0, {});
    r[5] = Low(index);
    r[6] = 1;
    r[7] = Low(m);
    std::copy(data.begin(), data.end(), r.begin() + 8);
    return r;
}

OutputReport LegacyReports::LightModeReport(const LightData& light) {
    OutputReport r{};
    r[1] = kLightMode;
    r[3] = Low(light.mode);
    return r;
}

OutputReport LegacyReports::LightParamsReport(const LightData& light) {
    OutputReport r{};
    r[1] = kLightParams;
    // Direction goes in bits 4..5, the colourful flag in bit 6 and speed in bits 0..3. Direction
    // 2, colourful, speed 5 gives 32 + 64 + 5 = 0x65.
    r[3] = static_cast<uint8_t>((light.direction & 3) * 16 + (light.colorful != 0 ? 0x40 : 0) + (light.speed & 0x0F));
    r[4] = Low(light.color_value);
    r[5] = Low(light.color_value >> 8);
    r[6] = Low(light.color_value >> 16);
    r[7] = Low(light.brightness);
    return r;
}

std::array<uint8_t, 8> LegacyReports::CustomSetFeature(const LightData& light, int custom_set_index) {
    // The set index goes out only when bit 0x100 of config_func is set. The mode is sent one
    // lower, so mode 1 gives 0.
    const uint8_t opt = (light.config_func & 0x100) ? Low(custom_set_index) : 0;
    return {0x07, 0xFF, 0xFF, Low(light.mode - 1), Low(light.brightness), Low(light.speed), 0x00, opt};
}

std::array<uint8_t, LegacyReports::kColourTableBytes> LegacyReports::ColourTable(
    const std::vector<KeyLightData>& rows, const std::map<int, int>& light_slots) {
    std::array<uint8_t, kColourTableBytes> t{};
    for (const KeyLightData& row : rows) {
        auto pos = Position(light_slots, row.key_code, kColourTableBytes / 4);
        if (!pos) continue;
        // Positions without a row stay all zero, including the fourth byte that a row sets to
        // 0xFF.
        uint8_t* p = &t[4 * *pos];
        p[0] = Low(row.key_rgb);
        p[1] = Low(row.key_rgb >> 8);
        p[2] = Low(row.key_rgb >> 16);
        p[3] = 0xFF;
    }
    return t;
}

OutputReport LegacyReports::ColourReport(const std::array<uint8_t, kColourTableBytes>& table, int i) {
    return Chunk(kKeyColours, i == kColourReports - 1 ? 20 : 60, 60 * i, std::span(table).subspan(60 * i, 60));
}

std::array<uint8_t, LegacyReports::kLiveTableBytes> LegacyReports::LiveTable(std::span<const KeyColour> colours,
                                                                             const std::map<int, int>& light_slots) {
    std::array<uint8_t, kLiveTableBytes> t{};
    for (const KeyColour& c : colours) {
        auto pos = Position(light_slots, c.key_code, kLiveTableBytes / 3);
        if (!pos) continue;
        // Colour bytes go lowest first, so 0x00BBGGRR goes out as RR GG BB; a later entry for the
        // same position wins.
        uint8_t* p = &t[3 * *pos];
        p[0] = static_cast<uint8_t>(c.colour);
        p[1] = static_cast<uint8_t>(c.colour >> 8);
        p[2] = static_cast<uint8_t>(c.colour >> 16);
    }
    return t;
}

bool LegacyReports::FrameHasLight(std::span<const KeyColour> colours) {
    // Compares the whole value, so 0x000001 counts as dark, while any green or blue component
    // counts as light.
    return std::any_of(colours.begin(), colours.end(), [](const KeyColour& c) { return c.colour >= 2; });
}

OutputReport LegacyReports::LiveStartReport() {
    OutputReport r{};
    r[1] = kLiveStart;
    r[2] = 0xF4;
    r[3] = 0x01;
    return r;
}

OutputReport LegacyReports::LiveReport(const std::array<uint8_t, kLiveTableBytes>& table, int k) {
    return Chunk(kLiveChunk, k == kLiveReports - 1 ? 30 : 60, 60 * k, std::span(table).subspan(60 * k, 60));
}

OutputReport LegacyReports::ResetReport() {
    OutputReport r{};
    r[1] = kReset;
    r[2] = 0xFE;
    r[3] = 0xAA;
    r[4] = 0xFF;
    return r;
}

}  // namespace kv

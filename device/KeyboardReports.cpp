/*
 * Builds the byte images for the current keyboard family without I/O. These are eight-byte feature
 * reports that start with report id 7, 64-byte wireless payloads behind a four-byte header, and
 * 168-byte macro blocks. MacroBlockReport splits each block into 28 six-byte reports. Values are
 * narrowed to their low byte.
 */
#include "device/KeyboardReports.h"

#include <algorithm>
#include <cstdlib>

#include "device/MacroDelayEncoder.h"
#include "model/KeyCodes.h"

namespace kv {

namespace {

uint8_t Low(int v) { return static_cast<uint8_t>(v & 0xFF); }

// Speed and brightness go out one less than the slider shows; 0 stays 0.
uint8_t LessOne(int v) { return v == 0 ? 0 : Low(v - 1); }

uint8_t CustomSetOption(const LightData& light, int custom_set_index) {
    // Bit 0x100 of config_func marks a mode that uses custom sets; other modes send 0 in the
    // option byte.
    return (light.config_func & 0x100) ? Low(custom_set_index) : 0;
}

}  // namespace

FeatureReport KeyboardReports::KeySlot(int slot, int key_code, int value) {
    return {kReportId, kKeySlot, 0x01, Low(slot), Low(key_code), 0x01, Low(value), 0x01};
}

MacroBlock KeyboardReports::EmptyMacroBlock(int slot) {
    MacroBlock b{};
    b[0] = 1;
    b[1] = Low(slot);
    return b;
}

MacroBlock KeyboardReports::RecordedMacroBlock(int slot, int key_code, int play_times,
                                               const std::vector<MacroRecord>& events) {
    MacroBlock b = EmptyMacroBlock(slot);
    b[2] = Low(key_code);
    b[3] = Low(play_times);
    size_t at = 4;
    for (const MacroRecord& e : events) {
        if (e.type != 2 && e.type != 3) continue;
        // Events take two bytes each from byte 4, so 82 fit: the 82nd fills 166..167, and an 83rd
        // would need 170 and ends the loop.
        if (at + 2 > b.size()) break;
        b[at] = Low(VkToKeyCode(e.value));
        // The stored virtual-key value is converted to a key code, and the delay byte also encodes
        // whether the event is a release.
        b[at + 1] = EncodeMacroDelay(e.type == 3, e.delay_time);
        at += 2;
    }
    return b;
}

MacroBlock KeyboardReports::ShortcutMacroBlock(int slot, int key_code, int value) {
    MacroBlock b = EmptyMacroBlock(slot);
    b[2] = Low(key_code);
    // Byte 3 is the play count, as in a recorded block, and is fixed at 1 for a shortcut.
    b[3] = 1;
    size_t at = 4;
    for (const ShortcutEvent& e : ShortcutTables::Events(value)) {
        b[at] = e.key_code;
        b[at + 1] = e.press ? 0x01 : 0x81;
        at += 2;
    }
    return b;
}

FeatureReport KeyboardReports::MacroBlockReport(const MacroBlock& block, int i) {
    FeatureReport r{};
    r[0] = kReportId;
    r[1] = i == 0 ? kMacroFirst : kMacroNext;
    // Report i carries block bytes 6i..6i+5, so i = 27 carries 162..167, the last of the 168.
    std::copy_n(block.begin() + 6 * i, 6, r.begin() + 2);
    return r;
}

std::array<uint8_t, KeyboardReports::kSlotTableBytes> KeyboardReports::SlotTableRequest() {
    std::array<uint8_t, kSlotTableBytes> t{};
    t[0] = kReportId;
    t[1] = kSlotTable;
    t[2] = 0x01;
    return t;
}

FeatureReport KeyboardReports::CableLighting(const LightData& light, int mode, int custom_set_index) {
    FeatureReport r{kReportId,
                    kLighting,
                    Low(mode - 1),
                    Low(light.colorindex),
                    Low(light.direction),
                    LessOne(light.speed),
                    LessOne(light.brightness),
                    CustomSetOption(light, custom_set_index)};
    // Mode 4 carries a fixed colour over the direction, speed and option bytes: colour_value
    // 0x123456 puts 0x56 in byte 4, 0x34 in byte 5 and 0x12 in byte 7.
    if (mode == 4) {
        r[4] = Low(light.color_value);
        r[5] = Low(light.color_value >> 8);
        r[7] = Low(light.color_value >> 16);
    } else if (mode == 9) {
        r[5] = Low(light.speed);
    }
    return r;
}

WirelessPayload KeyboardReports::PayloadHeader() {
    WirelessPayload p{};
    p[0] = 0xBB;
    p[1] = 0xAA;
    p[2] = 0x99;
    p[3] = 0x88;
    return p;
}

WirelessPayload KeyboardReports::WirelessLighting(const LightData& light, int mode, int custom_set_index) {
    WirelessPayload p = PayloadHeader();
    p[4] = 0xAA;
    p[5] = Low(mode - 1);
    p[6] = Low(light.colorindex);
    p[7] = Low(light.direction);
    p[8] = LessOne(light.speed);
    p[9] = LessOne(light.brightness);
    p[10] = CustomSetOption(light, custom_set_index);
    // The wireless layout sits three bytes later, so the same colour bytes land in 7, 8 and 10.
    if (mode == 4) {
        p[7] = Low(light.color_value);
        p[8] = Low(light.color_value >> 8);
        p[10] = Low(light.color_value >> 16);
    }
    return p;
}

FeatureReport KeyboardReports::CableReset() { return {kReportId, kReset, 0xAA, 0, 0, 0, 0, 0}; }

WirelessPayload KeyboardReports::WirelessResetFirst() {
    WirelessPayload p = PayloadHeader();
    std::fill(p.begin() + 4, p.begin() + 10, 0xAA);
    return p;
}

WirelessPayload KeyboardReports::WirelessResetSecond() { return PayloadHeader(); }

FeatureReport KeyboardReports::MusicLevel(int effect, int colour_index, int level) {
    return {kReportId, kMusicLevel, 0x45, 0x67, 0x89, Low(effect), Low(colour_index), Low(level)};
}

int KeyboardReports::ScaledMusicLevel(int level, int sensitivity_position) {
    const double v = level * (sensitivity_position / 50.0);
    // The negated test also sends NaN and negatives to 0. Example: level 40 at position 100 gives
    // 40 x 2 = 80, and level 200 at position 200 gives 800, capped at 255.
    if (!(v > 0)) return 0;
    return v >= 255 ? 255 : static_cast<int>(v);
}

int KeyboardReports::SampleLevel(std::span<const int16_t> samples, int index) {
    // index counts delivered values, so the level is read ten values back; index 10 reads sample
    // 0, and index 5 gives 0.
    const long pos = static_cast<long>(index) - 10;
    if (samples.empty() || pos < 0 || pos >= static_cast<long>(samples.size())) return 0;
    // Taking abs as int before narrowing to uint16 keeps -32768 as 32768, which yields the top
    // level of 128.
    const auto magnitude = static_cast<uint16_t>(std::abs(static_cast<int>(samples[pos])));
    return magnitude >> 8;
}

FeatureReport KeyboardReports::FirmwareRequest() { return {kReportId, kFirmware, 0, 0, 0, 0, 0, 0}; }

}  // namespace kv

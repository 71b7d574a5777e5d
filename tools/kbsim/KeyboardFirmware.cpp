/*
 * Simulates a keyboard's firmware. Receive pads or cuts each host report to a fixed size, then
 * sends set-features to Feature and output reports to Output. Output passes any report carrying
 * the four-byte wireless tag on to Payload. Each handler updates the stored slots, macros,
 * lighting, tables or live frame and returns through Done, which keeps the accepted and ignored
 * counts. Reads take two steps: a set-feature command sets pending_, and later Answer calls reply
 * from it. BlockEvents, LegacyEvents and DelayOfByte decode stored macros for WriteJson.
 */
#include "tools/kbsim/KeyboardFirmware.h"

#include <algorithm>
#include <cstring>

#include "tools/kbsim/JsonWriter.h"

namespace kv {

namespace {

// Every set-feature and get-feature must carry this report id in byte 0. Feature and Answer reject
// any other id.
constexpr uint8_t kFeatureId = 7;

// Little-endian: the bytes 0x2C 0x01 give 0x012C, which is offset 300.
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The first argument goes in the low byte, so red, green, blue in that order give 0x00BBGGRR. For
// example, Colour(0x10, 0x20, 0x30) is 0x302010.
uint32_t Colour(uint8_t c0, uint8_t c1, uint8_t c2) {
    return static_cast<uint32_t>(c0) | static_cast<uint32_t>(c1) << 8 | static_cast<uint32_t>(c2) << 16;
}

}  // namespace

KeyboardFirmware::KeyboardFirmware(FirmwareIdentity identity) : identity_(identity) {}

// Every path through Receive ends here, empty reports included, so accepted_ plus ignored_ equals
// the number of reports received.
Decoded KeyboardFirmware::Done(bool ok, const char* what) {
    if (ok)
        ++accepted_;
    else
        ++ignored_;
    return {ok, what};
}

Decoded KeyboardFirmware::Receive(InterfaceRole role, ReportKind kind, std::span<const uint8_t> report) {
    if (report.empty()) return Done(false, "empty");
    // Short reports are padded with zeros as the HID layer does; longer ones are cut.
    if (kind == ReportKind::SetFeature) {
        // A feature report is the report id, a command byte and six argument bytes. A 3-byte
        // report 07 FD 00 becomes 07 FD 00 00 00 00 00 00.
        std::array<uint8_t, 8> r{};
        std::copy_n(report.begin(), std::min(report.size(), r.size()), r.begin());
        return Feature(role, r);
    }
    // An output report is report id 0 followed by a 64-byte body.
    std::array<uint8_t, 65> r{};
    std::copy_n(report.begin(), std::min(report.size(), r.size()), r.begin());
    return Output(role, r);
}

Decoded KeyboardFirmware::Feature(InterfaceRole role, const std::array<uint8_t, 8>& r) {
    if (role != InterfaceRole::Command) return Done(false, "feature on a non-command interface");
    if (r[0] != kFeatureId) return Done(false, "unknown feature report id");
    switch (r[1]) {
        case 0xFA: {  // key slot: 01 slot key 01 value 01
            // Slots are 1-based, so slot 3 writes key_slots_[2]. Bytes 2, 5 and 7 of the layout
            // above are not checked. A zero key code is still stored; only the log text differs.
            int slot = r[3];
            if (slot < 1 || slot > kKeySlots) return Done(false, "key slot out of range");
            key_slots_[slot - 1] = {r[4], r[6]};
            return Done(true, r[4] ? "key slot" : "key slot clear");
        }
        case 0xF1:  // first part of a macro block
            // A new start while a block is still being assembled abandons that block and counts it
            // as dropped. Zeroing the buffer keeps bytes of the abandoned block out of the new
            // one.
            if (block_parts_ != 0) ++blocks_dropped_;
            block_.fill(0);
            std::copy_n(r.begin() + 2, 6, block_.begin());
            block_parts_ = 1;
            return Done(true, "macro block start");
        case 0x00: {  // continuation of a macro block
            if (block_parts_ == 0) return Done(false, "macro continuation without a start");
            // The part count n in block_parts_ places the six data bytes at offset 6*n. So 28
            // parts fill the 168-byte block exactly, and the last part writes bytes 162..167.
            std::copy_n(r.begin() + 2, 6, block_.begin() + 6 * block_parts_);
            // The block is only installed on the 28th part. block_parts_ returns to 0 before the
            // slot check, so an out-of-range slot still ends the block.
            if (++block_parts_ < kMacroBlockParts) return Done(true, "macro block part");
            block_parts_ = 0;
            // block_[1] came from r[3] of the start report. The whole block is stored, so block[2]
            // becomes the slot's key code and block[3] its play count.
            int slot = block_[1];
            if (slot < 1 || slot > kMacroSlots) return Done(false, "macro block for a slot out of range");
            macro_slots_[slot - 1].block = block_;
            return Done(true, "macro block end");
        }
        case 0xFB:
            pending_ = PendingRead::SlotTable;
            // Resetting the cursor makes the next four reads return the table from its start.
            slot_read_cursor_ = 0;
            return Done(true, "slot table request");
        case 0xFD: pending_ = PendingRead::Version; return Done(true, "firmware version request");
        case 0xF7: {  // cable lighting: (M-1) colorindex direction speed brightness option
            Lighting l;
            l.mode_byte = r[2];
            l.colour_index = r[3];
            l.brightness = r[6];
            // Mode byte 3 reuses the direction, speed and option positions (r[4], r[5], r[7]) as
            // colour bytes. Other modes keep them as direction, speed and option, and colour stays
            // 0.
            if (l.mode_byte == 3) {
                l.colour = Colour(r[4], r[5], r[7]);
            } else {
                l.direction = r[4];
                l.speed = r[5];
                l.option = r[7];
            }
            // Bytes 1..7, command through option, are kept raw. The dump prints only these 7 of
            // the 11 for the cable form.
            std::copy_n(r.begin() + 1, 7, l.bytes.begin());
            lighting_ = l;
            return Done(true, "lighting");
        }
        case 0xF0:
            if (r[2] != 0xAA) return Done(false, "reset without its key");
            Reset();
            return Done(true, "reset");
        case 0x23:
            if (r[2] != 0x45 || r[3] != 0x67 || r[4] != 0x89) return Done(false, "music level without its key");
            // The music state has its own counter, and Reset leaves it untouched.
            music_.reports++;
            music_.effect = r[5];
            music_.colour_index = r[6];
            music_.level = r[7];
            return Done(true, "music level");
        case 0xFF:
            if (r[2] != 0xFF) return Done(false, "unknown feature command");
            // The fields come from r[3] (mode byte), r[4] (brightness), r[5] (speed) and r[7]
            // (option). r[6] is not kept.
            custom_set_ = CustomSet{r[3], r[4], r[5], r[7]};
            return Done(true, "custom colour set");
        default: return Done(false, "unknown feature command");
    }
}

Decoded KeyboardFirmware::Output(InterfaceRole role, const std::array<uint8_t, 65>& r) {
    if (r[0] != 0) return Done(false, "unknown output report id");
    // Only the report id is checked before this, so every output report on the keyboard interface
    // is counted as ignored.
    if (role == InterfaceRole::Keyboard) return Done(false, "keyboard LED report");
    if (role == InterfaceRole::Live) {
        if (r[1] != 0xF1) return Done(false, "unknown live report");
        // Live chunk layout: r[2] is the data length, r[3..4] the little-endian offset, and data
        // starts at r[5]. That leaves room for exactly the 60-byte maximum.
        size_t len = r[2], off = Le16(&r[3]);
        if (len > 60 || off + len > kLiveFrameSize) return Done(false, "live chunk out of range");
        // A chunk at offset 0 starts a new frame and clears whatever an earlier frame left behind.
        if (off == 0) live_building_.fill(0);
        std::copy_n(r.begin() + 5, len, live_building_.begin() + off);
        // A frame is published once a chunk reaches byte 330. With 60-byte chunks at offsets 0,
        // 60, ..., 300, the last chunk ends at 360 >= 330 and completes the frame. The dump writes
        // only the first 330 bytes.
        if (off + len >= kLiveFrameSent) {
            live_last_ = live_building_;
            ++live_frames_;
            return Done(true, "live frame end");
        }
        return Done(true, "live chunk");
    }
    // Payload gets the body starting at r[1], so the tag sits at p[0..3] and its indexes follow
    // the payload's own layout.
    if (r[1] == 0xBB && r[2] == 0xAA && r[3] == 0x99 && r[4] == 0x88) return Payload(&r[1]);
    switch (r[1]) {
        case 0x8D: {
            size_t len = r[2], off = Le16(&r[3]);
            // Chunks land wherever their offset says, with no start or end marker. Only Reset
            // clears the key map.
            if (len > 60 || off + len > kKeyMapSize) return Done(false, "key map chunk out of range");
            std::copy_n(r.begin() + 5, len, key_map_.begin() + off);
            return Done(true, "key map chunk");
        }
        case 0x8E: {
            size_t len = r[2], off = Le16(&r[3]);
            // This chunk layout differs from the others: r[5] is the macro index and data starts
            // at r[6], leaving 59 bytes.
            if (len > 59 || off + len > kLegacyMacroSize) return Done(false, "macro chunk out of range");
            // operator[] creates the entry on first use, so any index byte 0..255 adds a macro.
            LegacyMacro& m = legacy_macros_[r[5]];
            // A chunk at offset 0 restarts the macro, dropping the bytes, extent and chunk count
            // of an earlier upload.
            if (off == 0) m = LegacyMacro{};
            // All 59 data bytes are kept: a shortcut's single chunk announces fewer than it carries.
            std::copy_n(r.begin() + 6, std::min<size_t>(59, kLegacyMacroSize - off), m.bytes.begin() + off);
            // The upper bound is the announced length, not the 59 bytes copied. A shortcut chunk
            // with offset 0 and length 20 gives an extent of 20.
            m.extent = std::max(m.extent, off + len);
            ++m.chunks;
            return Done(true, "macro chunk");
        }
        case 0x88: legacy_mode_ = r[3]; return Done(true, "lighting mode");
        case 0x89: {
            LegacyParams p;
            // r[3] packs bits 0-3 as speed, bits 4-5 as direction and bit 6 as colorful. For
            // example, 0x5A gives speed 10, direction 1 and colorful true.
            p.direction = static_cast<uint8_t>((r[3] >> 4) & 3);
            p.colorful = (r[3] & 0x40) != 0;
            p.speed = r[3] & 0x0F;
            p.colour = Colour(r[4], r[5], r[6]);
            p.brightness = r[7];
            legacy_params_ = p;
            return Done(true, "lighting parameters");
        }
        case 0x8B: {
            size_t len = r[2], off = Le16(&r[3]);
            // Same chunk layout as live chunks: r[2] is the length, r[3..4] the offset, and data
            // starts at r[5].
            if (len > 60 || off + len > kColourTableSize) return Done(false, "colour chunk out of range");
            std::copy_n(r.begin() + 5, len, colour_table_.begin() + off);
            return Done(true, "colour chunk");
        }
        case 0xF0:
            if (r[2] != 0xF4 || r[3] != 0x01) return Done(false, "unknown output command");
            // This only sets a flag and a count. Live chunks are accepted whether or not a start
            // came first, and nothing clears the flag.
            live_started_ = true;
            ++live_start_reports_;
            return Done(true, "live start");
        case 0xFF:
            if (r[2] != 0xFE || r[3] != 0xAA || r[4] != 0xFF) return Done(false, "reset without its key");
            Reset();
            return Done(true, "reset");
        default: return Done(false, "unknown output command");
    }
}

Decoded KeyboardFirmware::Payload(const uint8_t* p) {
    // p[4] set to the key byte marks lighting. If p[5..9] all repeat it, the payload is a reset
    // instead.
    if (p[4] == 0xAA) {
        if (std::all_of(p + 5, p + 10, [](uint8_t b) { return b == 0xAA; })) {
            Reset();
            return Done(true, "wireless reset");
        }
        // The fields follow the cable form shifted by four: mode at p[5], colour index at p[6],
        // then direction and speed or two colour bytes, brightness at p[9], and option or the
        // third colour byte at p[10].
        Lighting l;
        l.wireless = true;
        l.mode_byte = p[5];
        l.colour_index = p[6];
        l.brightness = p[9];
        if (l.mode_byte == 3) {
            l.colour = Colour(p[7], p[8], p[10]);
        } else {
            l.direction = p[7];
            l.speed = p[8];
            l.option = p[10];
        }
        // All 11 bytes from the tag through p[10] are kept.
        std::copy_n(p, 11, l.bytes.begin());
        lighting_ = l;
        return Done(true, "wireless lighting");
    }
    // The 60 bytes p[4..63] run to the end of the report. This only counts the end of a reset and
    // clears nothing itself.
    if (std::all_of(p + 4, p + 64, [](uint8_t b) { return b == 0; })) {
        ++reset_ends_;
        return Done(true, "wireless reset end");
    }
    return Done(false, "unknown wireless payload");
}

int KeyboardFirmware::Answer(InterfaceRole role, std::span<const uint8_t> request, std::span<uint8_t> reply) {
    // pending_ is never cleared by a read, so repeated reads keep answering the last read command.
    if (role != InterfaceRole::Command || request.empty() || request[0] != kFeatureId || reply.empty()) return -1;
    // Only the report id reaches a device; the answer follows the last read command.
    std::array<uint8_t, 8> r{};
    r[0] = kFeatureId;
    static const char* const kSlotReads[] = {"slot table read 1/4", "slot table read 2/4", "slot table read 3/4",
                                             "slot table read 4/4"};
    last_answer_ = "feature read without a command";
    if (pending_ == PendingRead::SlotTable) {
        // Four reads walk the 28-byte table 7 bytes at a time, and the cursor wraps from 3 to 0.
        // The second read returns table bytes 7..13 in reply bytes 1..7.
        last_answer_ = kSlotReads[slot_read_cursor_];
        // The table is rebuilt on each read, so a slot changed between reads shows its new value.
        auto table = SlotTable();
        std::copy_n(table.begin() + 7 * slot_read_cursor_, 7, r.begin() + 1);
        slot_read_cursor_ = (slot_read_cursor_ + 1) % 4;
    } else if (pending_ == PendingRead::Version) {
        last_answer_ = "firmware version read";
        // Big-endian: version 0x0100 answers 01 00.
        r[1] = static_cast<uint8_t>(identity_.version >> 8);
        r[2] = static_cast<uint8_t>(identity_.version);
    }
    // A reply buffer shorter than 8 bytes gets the answer cut short, and the return value is the
    // number of bytes written. With no pending read, the answer is the report id followed by
    // zeros.
    size_t n = std::min(reply.size(), r.size());
    std::copy_n(r.begin(), n, reply.begin());
    return static_cast<int>(n);
}

// Leaves the music state, the live flag and frames, any pending read, blocks_dropped_ and all
// counters as they are. resets_ counts the calls.
void KeyboardFirmware::Reset() {
    key_slots_ = {};
    macro_slots_ = {};
    // A block still being assembled is abandoned without being counted as dropped.
    block_parts_ = 0;
    lighting_.reset();
    key_map_.fill(0);
    legacy_macros_.clear();
    legacy_mode_.reset();
    legacy_params_.reset();
    colour_table_.fill(0);
    custom_set_.reset();
    ++resets_;
}

std::array<uint8_t, 28> KeyboardFirmware::SlotTable() const {
    // Byte 0 stays zero. Bytes 1..13 hold the macro slots' key codes, bytes 14..23 the key slots'
    // codes, and 24..27 stay zero.
    std::array<uint8_t, 28> t{};
    for (int i = 0; i < kMacroSlots; ++i) t[1 + i] = macro_slots_[i].key_code();
    for (int i = 0; i < kKeySlots; ++i) t[14 + i] = key_slots_[i].key_code;
    return t;
}

int KeyboardFirmware::DelayOfByte(uint8_t b) {
    // The low 5 bits are a count, and bits 5-6 pick the unit: 0 is 10 ms, 1 is 50, 2 (the default)
    // is 100, and 3 is 1000. Bit 7 is ignored here. For example, 0x45 gives count 5 with unit 2,
    // so 500 ms.
    int count = b & 0x1F;
    switch ((b >> 5) & 3) {
        case 0: return count * 10;
        case 1: return count * 50;
        case 3: return count * 1000;
        default: return count * 100;
    }
}

std::vector<MacroEvent> KeyboardFirmware::BlockEvents(const std::array<uint8_t, kMacroBlockSize>& block) {
    std::vector<MacroEvent> out;
    // Pairs start after the header bytes (block[2] is the key and block[3] the play count). They
    // stop at 00 00 or the block's end, so there are at most 82 events. The second byte of each
    // pair holds the release flag in bit 7 and the delay.
    for (size_t i = 4; i + 1 < block.size(); i += 2) {
        if (block[i] == 0 && block[i + 1] == 0) break;
        out.push_back({block[i], (block[i + 1] & 0x80) != 0, DelayOfByte(block[i + 1])});
    }
    return out;
}

std::vector<MacroEvent> KeyboardFirmware::LegacyEvents(const LegacyMacro& m) {
    std::vector<MacroEvent> out;
    // bytes[1] is the declared event count, and a byte caps it at 255 triples.
    size_t n = m.bytes[1];
    for (size_t i = 0; i < n && 2 + 3 * i + 2 < m.bytes.size(); ++i) {
        const uint8_t* e = &m.bytes[2 + 3 * i];
        // An all-zero triple is skipped but still uses up one of the counted events.
        if (e[0] == 0 && e[1] == 0 && e[2] == 0) continue;
        // If bit 7 of e[2] is set, the event is a press with delay e[1] | (e[2] & 0x7F) << 8. For
        // example, 41 F4 81 gives key 0x41 and 0x1F4 = 500 ms.
        if (e[2] & 0x80)
            out.push_back({e[0], false, e[1] | (e[2] & 0x7F) << 8});
        else  // a release: bit 7 of the low delay byte is the release mark
            out.push_back({e[0], true, (e[1] & 0x7F) | e[2] << 8});
    }
    return out;
}

namespace {

// Writes one array holding one object per event, in the order the decoders produced them.
void WriteEvents(JsonWriter& j, const std::vector<MacroEvent>& events) {
    j.BeginArray();
    for (const auto& e : events) {
        j.BeginObject();
        j.Key("key_code").Int(e.key_code);
        j.Key("release").Bool(e.release);
        j.Key("delay_ms").Int(e.delay_ms);
        j.EndObject();
    }
    j.EndArray();
}

}  // namespace

// Writes one object in a fixed key order. Optional state that was never received is written as
// null.
void KeyboardFirmware::WriteJson(JsonWriter& j) const {
    j.BeginObject();
    j.Key("device_type").Int(identity_.device_type);
    j.Key("mode").Int(identity_.mode);
    j.Key("vendor_id").Int(identity_.vendor_id);
    j.Key("product_id").Int(identity_.product_id);
    j.Key("firmware_version").Int(identity_.version);
    j.Key("reports_accepted").Int(static_cast<int64_t>(accepted_));
    j.Key("reports_ignored").Int(static_cast<int64_t>(ignored_));
    j.Key("resets").Int(static_cast<int64_t>(resets_));
    j.Key("wireless_reset_ends").Int(static_cast<int64_t>(reset_ends_));
    auto table = SlotTable();
    j.Key("slot_table").IntArray(table.data(), table.size());

    j.Key("key_slots").BeginArray();
    for (int i = 0; i < kKeySlots; ++i) {
        j.BeginObject();
        j.Key("slot").Int(i + 1);
        j.Key("key_code").Int(key_slots_[i].key_code);
        j.Key("value").Int(key_slots_[i].value);
        j.EndObject();
    }
    j.EndArray();

    j.Key("macro_slots").BeginArray();
    for (int i = 0; i < kMacroSlots; ++i) {
        const auto& s = macro_slots_[i];
        j.BeginObject();
        j.Key("slot").Int(i + 1);
        j.Key("key_code").Int(s.key_code());
        j.Key("play_count").Int(s.play_count());
        j.Key("events");
        WriteEvents(j, BlockEvents(s.block));
        j.Key("block").Hex(s.block.data(), s.block.size());
        j.EndObject();
    }
    j.EndArray();
    // A nonzero value means a macro block stopped partway through.
    j.Key("macro_block_parts_pending").Int(static_cast<int64_t>(block_parts_));
    j.Key("macro_blocks_dropped").Int(static_cast<int64_t>(blocks_dropped_));

    j.Key("lighting");
    if (!lighting_) {
        j.Null();
    } else {
        const auto& l = *lighting_;
        j.BeginObject();
        j.Key("form").String(l.wireless ? "payload" : "feature");
        // Mode is written 1-based, so mode byte 3 appears as 4.
        j.Key("mode").Int(l.mode_byte + 1);
        j.Key("colour_index").Int(l.colour_index);
        j.Key("direction").Int(l.direction);
        j.Key("speed").Int(l.speed);
        j.Key("brightness").Int(l.brightness);
        j.Key("option").Int(l.option);
        j.Key("colour").Int(l.colour);
        // The payload form stored 11 raw bytes and the cable form 7.
        j.Key("bytes").Hex(l.bytes.data(), l.wireless ? 11 : 7);
        j.EndObject();
    }

    j.Key("music").BeginObject();
    j.Key("reports").Int(static_cast<int64_t>(music_.reports));
    j.Key("effect").Int(music_.effect);
    j.Key("colour_index").Int(music_.colour_index);
    j.Key("level").Int(music_.level);
    j.EndObject();

    j.Key("legacy").BeginObject();
    j.Key("key_map").Hex(key_map_.data(), key_map_.size());
    j.Key("keys").BeginArray();
    // The key map holds 180 two-byte entries (value, kind). All-zero entries are skipped, and
    // position is the entry index.
    for (size_t p = 0; p < kKeyMapSize / 2; ++p) {
        if (key_map_[2 * p] == 0 && key_map_[2 * p + 1] == 0) continue;
        j.BeginObject();
        j.Key("position").Int(static_cast<int64_t>(p));
        j.Key("value").Int(key_map_[2 * p]);
        j.Key("kind").Int(key_map_[2 * p + 1]);
        j.EndObject();
    }
    j.EndArray();
    j.Key("macros").BeginArray();
    for (const auto& [index, m] : legacy_macros_) {
        j.BeginObject();
        j.Key("index").Int(index);
        j.Key("play_count").Int(m.bytes[0]);
        j.Key("event_count").Int(m.bytes[1]);
        j.Key("length").Int(static_cast<int64_t>(m.extent));
        j.Key("chunks").Int(m.chunks);
        j.Key("events");
        WriteEvents(j, LegacyEvents(m));
        j.EndObject();
    }
    j.EndArray();
    j.Key("lighting_mode");
    if (legacy_mode_)
        j.Int(*legacy_mode_);
    else
        j.Null();
    j.Key("lighting_parameters");
    if (!legacy_params_) {
        j.Null();
    } else {
        j.BeginObject();
        j.Key("direction").Int(legacy_params_->direction);
        j.Key("colorful").Bool(legacy_params_->colorful);
        j.Key("speed").Int(legacy_params_->speed);
        j.Key("colour").Int(legacy_params_->colour);
        j.Key("brightness").Int(legacy_params_->brightness);
        j.EndObject();
    }
    j.Key("custom_set");
    if (!custom_set_) {
        j.Null();
    } else {
        j.BeginObject();
        j.Key("mode").Int(custom_set_->mode_byte + 1);
        j.Key("brightness").Int(custom_set_->brightness);
        j.Key("speed").Int(custom_set_->speed);
        j.Key("option").Int(custom_set_->option);
        j.EndObject();
    }
    j.Key("key_colours").BeginArray();
    // The colour table holds 150 four-byte entries. The fourth byte counts only toward the empty
    // test; just the first three form the colour.
    for (size_t p = 0; p < kColourTableSize / 4; ++p) {
        const uint8_t* c = &colour_table_[4 * p];
        if (!c[0] && !c[1] && !c[2] && !c[3]) continue;
        j.BeginObject();
        j.Key("position").Int(static_cast<int64_t>(p));
        j.Key("colour").Int(Colour(c[0], c[1], c[2]));
        j.EndObject();
    }
    j.EndArray();
    j.EndObject();

    j.Key("live").BeginObject();
    j.Key("started").Bool(live_started_);
    j.Key("start_reports").Int(static_cast<int64_t>(live_start_reports_));
    j.Key("frames").Int(static_cast<int64_t>(live_frames_));
    // Only the first 330 bytes of a frame are written, the part whose arrival completes a frame.
    j.Key("last_frame").Hex(live_last_.data(), kLiveFrameSent);
    j.EndObject();
    j.EndObject();
}

}  // namespace kv

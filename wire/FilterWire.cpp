/*
 * Packs and unpacks the control socket's fixed-size messages byte by byte in little-endian order,
 * whatever the host's byte order, and names the socket path to connect to. The decoders read only
 * within the bytes given and return nothing where the size, magic, version or length does not fit.
 */
#include "wire/FilterWire.h"

#include <sys/stat.h>

#include <cstdlib>

namespace kv::vhid {

namespace {
// Low byte first: 0x1234 becomes 34 12.
void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
}  // namespace

std::array<uint8_t, kHeaderBytes> EncodeHeader(const Header& header) {
    std::array<uint8_t, kHeaderBytes> out{};
    // Layout: bytes 0..3 magic, 4..5 version, 6..7 left zero, 8..11 code or status, 12..15 length.
    Put32(&out[0], kMagic);
    Put16(&out[4], kVersion);
    Put32(&out[8], header.code_or_status);
    Put32(&out[12], header.length);
    return out;
}

std::optional<Header> DecodeHeader(std::span<const uint8_t> bytes) {
    if (bytes.size() != kHeaderBytes || Get32(&bytes[0]) != kMagic || Get16(&bytes[4]) != kVersion) return std::nullopt;
    Header h{Get32(&bytes[8]), Get32(&bytes[12])};
    // A length over kMaxInput, 1024, yields nothing even when magic and version match.
    if (h.length > kMaxInput) return std::nullopt;
    return h;
}

std::vector<uint8_t> EncodeTable(std::span<const TableEntry> entries) {
    // Unused slots stay zero and entries past kTableEntries are dropped, so the result is always
    // kTableBytes long.
    std::vector<uint8_t> table(kTableBytes, 0);
    for (size_t i = 0; i < entries.size() && i < kTableEntries; ++i) {
        uint8_t* p = &table[i * 4];
        Put16(p, entries[i].key_code);
        p[2] = entries[i].page;
        p[3] = entries[i].flags;
    }
    return table;
}

std::vector<TableEntry> DecodeTable(std::span<const uint8_t> table) {
    std::vector<TableEntry> entries;
    // Reads whole 4-byte slots within the first kTableBytes; a trailing partial slot is ignored,
    // and a slot with key code 0 counts as empty.
    for (size_t i = 0; i + 4 <= table.size() && i < kTableBytes; i += 4) {
        const TableEntry e{Get16(&table[i]), table[i + 2], table[i + 3]};
        if (e.key_code != 0) entries.push_back(e);
    }
    return entries;
}

std::array<uint8_t, kEventBytes> EncodeEvent(const KeyEvent& event) {
    std::array<uint8_t, kEventBytes> out{};
    Put16(&out[0], event.key_code);
    out[2] = event.page;
    out[3] = event.pressed ? 1 : 0;
    return out;
}

KeyEvent DecodeEvent(std::span<const uint8_t, kEventBytes> bytes) {
    // Only bit 0 of the flags byte is read.
    return KeyEvent{Get16(&bytes[0]), bytes[2], (bytes[3] & 1) != 0};
}

std::array<uint8_t, kRecordedKeyBytes> EncodeRecordedKey(const RecordedKey& key) {
    std::array<uint8_t, kRecordedKeyBytes> out{};
    Put16(&out[0], key.usage);
    out[2] = key.page;
    out[3] = key.pressed ? 1 : 0;
    // The 64-bit time goes as two 32-bit halves, low half first at byte 4.
    Put32(&out[4], static_cast<uint32_t>(key.time_us));
    Put32(&out[8], static_cast<uint32_t>(key.time_us >> 32));
    return out;
}

std::optional<RecordedKey> DecodeRecordedKey(std::span<const uint8_t> bytes) {
    if (bytes.size() != kRecordedKeyBytes) return std::nullopt;
    const uint64_t time = Get32(&bytes[4]) | (static_cast<uint64_t>(Get32(&bytes[8])) << 32);
    return RecordedKey{Get16(&bytes[0]), bytes[2], (bytes[3] & 1) != 0, time};
}

std::array<uint8_t, kDeviceInfoBytes> EncodeDeviceInfo(const DeviceInfo& info) {
    std::array<uint8_t, kDeviceInfoBytes> out{};
    Put16(&out[0], info.vendor);
    Put16(&out[2], info.product);
    Put16(&out[4], info.usage_page);
    Put16(&out[6], info.usage);
    return out;
}

std::optional<DeviceInfo> DecodeDeviceInfo(std::span<const uint8_t> bytes) {
    if (bytes.size() != kDeviceInfoBytes) return std::nullopt;
    return DeviceInfo{Get16(&bytes[0]), Get16(&bytes[2]), Get16(&bytes[4]), Get16(&bytes[6])};
}

std::string UserSocketPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An unset or empty XDG_RUNTIME_DIR gives the empty string.
    if (!runtime || !*runtime) return {};
    std::string path = runtime;
    // For "/run/user/1000" the result is "/run/user/1000/keyvane/vhidflt"; a trailing slash is not
    // doubled.
    if (path.back() != '/') path += '/';
    return path + "keyvane/vhidflt";
}

}  // namespace kv::vhid

namespace kv::vhid {

std::string ServiceSocketPath(bool simulator) {
    const std::string user = UserSocketPath();
    if (simulator) return user;
    struct stat st {};
    // The user's socket is chosen only when the system one cannot be stat'ed and the user's can;
    // otherwise the system path is returned, even when neither exists.
    if (::stat(kSystemSocketPath, &st) != 0 && !user.empty() && ::stat(user.c_str(), &st) == 0) return user;
    return kSystemSocketPath;
}

}  // namespace kv::vhid

#pragma once
// The key filter's control socket, shared by the driver service (vhidd) and the program.
//
// One request is a 16-byte header and `length` input bytes; one reply is a 16-byte header and
// `length` output bytes. All numbers are little-endian. A connection carries one request at a
// time; the wait for a key event (kWaitKeyEvent) holds its connection until an event comes,
// and the client cancels it by shutting that connection down. A user's own service serves
// only that user (and root); the system service serves only the user of the active session
// on the seat (and root). Everything a client set (its key table) is cleared and every key it
// held on the virtual device released when its last connection closes.
//
// The program's reports to the virtual device travel on this socket too (kWriteReport): a
// device node the user may write would let any of the user's processes type into any window.
//
// While a macro is recorded, one connection of the program carries every key of the keyboard
// (kRecordKeys): after the reply, each key comes as a reply header (status 0) with a
// kRecordedKeyBytes body, and the keys do not reach the virtual device or the key table. It
// ends with kEndRecording (answered by a header of length 0, after the last key), when the
// connection closes, or when the seat's active session changes (the service closes it).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kv::vhid {

constexpr uint32_t kMagic = 0x3146564B;  // "KVF1"
constexpr uint16_t kVersion = 1;
constexpr size_t kHeaderBytes = 16;

// Control codes and their buffers.
constexpr uint32_t kSetKeyTable = 0x22A000;   // in: 256 zero bytes (clear) or the 1024-byte table
constexpr uint32_t kTableApplied = 0x226008;  // no buffers, after every table upload
constexpr uint32_t kTableDone = 0x22600C;     // no buffers, after kTableApplied
constexpr uint32_t kWaitKeyEvent = 0x226044;  // out: the 4-byte key event
constexpr uint32_t kWriteReport = 0x22A004;   // in: the program's 64-byte output report
constexpr uint32_t kDeviceInfo = 0x226048;    // out: vendor, product, usage page, usage (LE)
constexpr uint32_t kRecordKeys = 0x22604C;    // out: one GrabState byte; then the recorded keys
constexpr uint32_t kEndRecording = 0x226050;  // no buffers; ends the recorded keys
constexpr size_t kClearBytes = 256;
constexpr size_t kTableBytes = 1024;
constexpr size_t kTableEntries = 256;
constexpr size_t kEventBytes = 4;
constexpr size_t kDeviceInfoBytes = 8;
constexpr size_t kRecordedKeyBytes = 12;
constexpr size_t kMaxInput = kTableBytes;

// The reply to kTableDone carries one byte: whether the keyboard could be held for the table.
enum class GrabState : uint8_t {
    kIdle = 0,        // the table is empty: nothing is held back
    kGrabbed = 1,     // the table's keys are held back
    kWaiting = 2,     // keys are down; held back from their release
    kBusy = 3,        // another program holds the keyboard: the table's keys type as they are
    kNoKeyboard = 4,  // no keyboard to hold back yet
};

// Reply status: 0, or a positive errno value (EINVAL bad request, EPERM not yours, ...).
struct Header {
    uint32_t code_or_status = 0;  // request: control code; reply: status
    uint32_t length = 0;          // bytes that follow
};

// A request or reply header as sent.
std::array<uint8_t, kHeaderBytes> EncodeHeader(const Header& header);
// The header of 16 received bytes; nothing when the magic or version is wrong, or the length
// exceeds kMaxInput.
std::optional<Header> DecodeHeader(std::span<const uint8_t> bytes);

// One entry of the key table: the key code, the usage page, flags (bit 1 set: intercept).
struct TableEntry {
    uint16_t key_code = 0;
    uint8_t page = 7;
    uint8_t flags = 2;
};
std::vector<uint8_t> EncodeTable(std::span<const TableEntry> entries);  // kTableBytes, zero-filled
// The filled entries (key code not 0) of a kTableBytes table.
std::vector<TableEntry> DecodeTable(std::span<const uint8_t> table);

// A key event: bytes 0..1 key code, byte 2 usage page, byte 3 flags (bit 0: pressed).
struct KeyEvent {
    uint16_t key_code = 0;
    uint8_t page = 7;
    bool pressed = false;
};
std::array<uint8_t, kEventBytes> EncodeEvent(const KeyEvent& event);
KeyEvent DecodeEvent(std::span<const uint8_t, kEventBytes> bytes);

// A key of the keyboard while a macro is recorded: bytes 0..1 usage, byte 2 usage page, byte 3
// flags (bit 0: pressed), bytes 4..11 the service's CLOCK_MONOTONIC time in microseconds.
struct RecordedKey {
    uint16_t usage = 0;
    uint8_t page = 7;
    bool pressed = false;
    uint64_t time_us = 0;
    bool operator==(const RecordedKey&) const = default;
};
std::array<uint8_t, kRecordedKeyBytes> EncodeRecordedKey(const RecordedKey& key);
// Nothing when the body is not kRecordedKeyBytes long.
std::optional<RecordedKey> DecodeRecordedKey(std::span<const uint8_t> bytes);

// The answer to kDeviceInfo: vendor, product, usage page, usage, 16 bits each.
struct DeviceInfo {
    uint16_t vendor = 0, product = 0, usage_page = 0, usage = 0;
    bool operator==(const DeviceInfo&) const = default;
};
std::array<uint8_t, kDeviceInfoBytes> EncodeDeviceInfo(const DeviceInfo& info);
// Nothing when the answer is not kDeviceInfoBytes long.
std::optional<DeviceInfo> DecodeDeviceInfo(std::span<const uint8_t> bytes);

// Where the service listens: $XDG_RUNTIME_DIR/keyvane/vhidflt for a user's service (the
// simulator's), or /run/keyvane/vhidflt for the system one. Empty when it cannot be named.
std::string UserSocketPath();
constexpr const char* kSystemSocketPath = "/run/keyvane/vhidflt";
// The socket the program and vhidctl use: the user's with the simulator; otherwise the
// system service's, or the user's when only that one exists (a service run by hand).
std::string ServiceSocketPath(bool simulator);

// The virtual device's identity.
constexpr uint16_t kVirtualVendor = 0xDEED;
constexpr uint16_t kVirtualProduct = 0xFEED;
constexpr uint16_t kVirtualUsagePage = 0xFF00;
constexpr uint16_t kVirtualUsage = 1;
constexpr DeviceInfo kVirtualDevice{kVirtualVendor, kVirtualProduct, kVirtualUsagePage, kVirtualUsage};
// The program's 64-byte output report: byte 0 kOutputReportId, byte 1 the channel's report id
// (1 keyboard, 2 mouse, 3 consumer, 4 fourth), bytes 2.. the channel payload, the rest zero.
constexpr uint8_t kOutputReportId = 5;
constexpr size_t kOutputReportBytes = 64;
enum Channel : uint8_t { kKeyboard = 1, kMouse = 2, kConsumer = 3, kFourth = 4 };
constexpr size_t kKeyboardPayload = 33;  // byte 0 zero, bytes 1..32 a 256-bit usage map
constexpr size_t kMousePayload = 4;      // button bits, three zero bytes
constexpr size_t kConsumerPayload = 2;   // one consumer usage, 0 none
constexpr size_t kFourthPayload = 2;

}  // namespace kv::vhid

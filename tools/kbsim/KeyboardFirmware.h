#pragma once
// The simulated keyboard's firmware: decodes every report of both command sets into the
// state a keyboard keeps, and answers the two feature reads. No I/O, no clock, no locking.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kv {

class JsonWriter;

// What an interface of the keyboard is for; the firmware takes each report only where it belongs.
enum class InterfaceRole { Keyboard, Command, Live };

enum class ReportKind { Output, SetFeature };

struct FirmwareIdentity {
    int device_type = 201;
    int mode = 0;
    uint16_t vendor_id = 0;
    uint16_t product_id = 0;
    uint16_t version = 0x0100;  // answered by the version read and given as the release number
};

// The outcome of one received report, for the report log.
struct Decoded {
    bool accepted = false;
    const char* what = "unknown";
};

struct MacroEvent {
    uint8_t key_code = 0;
    bool release = false;
    int delay_ms = 0;
};

class KeyboardFirmware {
public:
    static constexpr int kMacroSlots = 13;
    static constexpr int kKeySlots = 10;
    static constexpr size_t kMacroBlockSize = 168;
    static constexpr size_t kMacroBlockParts = 28;
    static constexpr size_t kKeyMapSize = 360;
    static constexpr size_t kLegacyMacroSize = 1200;
    static constexpr size_t kColourTableSize = 600;
    static constexpr size_t kLiveFrameSize = 600;
    static constexpr size_t kLiveFrameSent = 330;

    struct KeySlot {
        uint8_t key_code = 0;
        uint8_t value = 0;
    };
    struct MacroSlot {
        std::array<uint8_t, kMacroBlockSize> block{};  // as assembled; block[2] is the key code
        uint8_t key_code() const { return block[2]; }
        uint8_t play_count() const { return block[3]; }
    };
    // Lighting of the current command set, in the form it last arrived in.
    struct Lighting {
        bool wireless = false;  // payload form rather than the cable feature
        uint8_t mode_byte = 0;  // mode number less one, as sent
        uint8_t colour_index = 0;
        uint8_t direction = 0;
        uint8_t speed = 0;       // as sent
        uint8_t brightness = 0;  // as sent
        uint8_t option = 0;
        uint32_t colour = 0;              // 0x00BBGGRR; only the colour mode (mode byte 3) carries it
        std::array<uint8_t, 11> bytes{};  // bytes 1..7 of the feature, or payload bytes 0..10
    };
    struct LegacyMacro {
        std::array<uint8_t, kLegacyMacroSize> bytes{};
        size_t extent = 0;  // highest offset + length announced so far
        int chunks = 0;
    };
    struct LegacyParams {
        uint8_t direction = 0;
        bool colorful = false;
        uint8_t speed = 0;
        uint32_t colour = 0;
        uint8_t brightness = 0;
    };
    struct CustomSet {
        uint8_t mode_byte = 0;
        uint8_t brightness = 0;
        uint8_t speed = 0;
        uint8_t option = 0;
    };
    struct Music {
        uint64_t reports = 0;
        uint8_t effect = 0;
        uint8_t colour_index = 0;
        uint8_t level = 0;
    };

    explicit KeyboardFirmware(FirmwareIdentity identity);

    // One output report (byte 0 = report id 0) or set-feature (byte 0 = 7) from the host.
    Decoded Receive(InterfaceRole role, ReportKind kind, std::span<const uint8_t> report);
    // A get-feature: fills reply (byte 0 = report id) and returns the bytes given, -1 when the
    // interface has no such report.
    int Answer(InterfaceRole role, std::span<const uint8_t> request, std::span<uint8_t> reply);
    // What the last get-feature answered ("slot table read", "firmware version read", ...).
    const char* LastAnswer() const { return last_answer_; }
    // What a reset command clears: slots, macros, key map, lighting, colours.
    void Reset();

    std::array<uint8_t, 28> SlotTable() const;
    const FirmwareIdentity& Identity() const { return identity_; }
    const std::array<KeySlot, kKeySlots>& KeySlots() const { return key_slots_; }
    const std::array<MacroSlot, kMacroSlots>& MacroSlots() const { return macro_slots_; }
    const std::optional<Lighting>& CurrentLighting() const { return lighting_; }
    const std::array<uint8_t, kKeyMapSize>& KeyMap() const { return key_map_; }
    const std::map<int, LegacyMacro>& LegacyMacros() const { return legacy_macros_; }
    std::optional<uint8_t> LegacyMode() const { return legacy_mode_; }
    const std::optional<LegacyParams>& LegacyLighting() const { return legacy_params_; }
    const std::array<uint8_t, kColourTableSize>& ColourTable() const { return colour_table_; }
    const std::optional<CustomSet>& CustomColourSet() const { return custom_set_; }
    const Music& MusicState() const { return music_; }
    bool LiveStarted() const { return live_started_; }
    uint64_t LiveFrames() const { return live_frames_; }
    const std::array<uint8_t, kLiveFrameSize>& LastLiveFrame() const { return live_last_; }
    uint64_t Resets() const { return resets_; }
    uint64_t Accepted() const { return accepted_; }
    uint64_t Ignored() const { return ignored_; }

    // Events of a macro block (2 bytes each from offset 4 until the first empty pair).
    static std::vector<MacroEvent> BlockEvents(const std::array<uint8_t, kMacroBlockSize>& block);
    // The delay a macro-block delay byte stands for (unit code 01 read as 50 ms steps).
    static int DelayOfByte(uint8_t delay_byte);
    // Events of a legacy macro (3 bytes each after play count and event count).
    static std::vector<MacroEvent> LegacyEvents(const LegacyMacro& macro);

    // The whole state as one JSON object (see tools/kbsim/README.md).
    void WriteJson(JsonWriter& json) const;

private:
    Decoded Feature(InterfaceRole role, const std::array<uint8_t, 8>& r);
    Decoded Output(InterfaceRole role, const std::array<uint8_t, 65>& r);
    Decoded Payload(const uint8_t* p);
    Decoded Done(bool ok, const char* what);

    enum class PendingRead { None, SlotTable, Version };

    FirmwareIdentity identity_;
    std::array<KeySlot, kKeySlots> key_slots_{};
    std::array<MacroSlot, kMacroSlots> macro_slots_{};
    std::array<uint8_t, kMacroBlockSize> block_{};
    size_t block_parts_ = 0;  // 0 = no block under way
    uint64_t blocks_dropped_ = 0;
    std::optional<Lighting> lighting_;
    std::array<uint8_t, kKeyMapSize> key_map_{};
    std::map<int, LegacyMacro> legacy_macros_;
    std::optional<uint8_t> legacy_mode_;
    std::optional<LegacyParams> legacy_params_;
    std::array<uint8_t, kColourTableSize> colour_table_{};
    std::optional<CustomSet> custom_set_;
    Music music_;
    bool live_started_ = false;
    uint64_t live_start_reports_ = 0;
    std::array<uint8_t, kLiveFrameSize> live_building_{};
    std::array<uint8_t, kLiveFrameSize> live_last_{};
    uint64_t live_frames_ = 0;
    PendingRead pending_ = PendingRead::None;
    int slot_read_cursor_ = 0;
    const char* last_answer_ = "feature read";
    uint64_t resets_ = 0;
    uint64_t reset_ends_ = 0;
    uint64_t accepted_ = 0;
    uint64_t ignored_ = 0;
};

}  // namespace kv

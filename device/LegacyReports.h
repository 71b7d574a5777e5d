#pragma once
// Report building for the legacy keyboard family, free of I/O: 65-byte output reports with
// the command in byte 1, and the tables they carry. The senders in LegacyCommands pace them.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "store/KeyLightData.h"
#include "store/KeyMacroData.h"
#include "store/LightData.h"
#include "store/MacroRecord.h"

namespace kv {

using OutputReport = std::array<uint8_t, 65>;  // byte 0 = report id 0

// One key's colour as the keyboard picture holds it (0x00BBGGRR).
struct KeyColour {
    int key_code = 0;
    uint32_t colour = 0;
};

class LegacyReports {
public:
    static constexpr uint8_t kKeyMap = 0x8D;
    static constexpr uint8_t kMacroChunk = 0x8E;
    static constexpr uint8_t kLightMode = 0x88;
    static constexpr uint8_t kLightParams = 0x89;
    static constexpr uint8_t kKeyColours = 0x8B;
    static constexpr uint8_t kLiveStart = 0xF0;
    static constexpr uint8_t kLiveChunk = 0xF1;
    static constexpr uint8_t kReset = 0xFF;

    static constexpr int kKeyTableBytes = 360;  // 2 bytes for each of 180 positions
    static constexpr int kKeyMapReports = 4;    // 220 bytes sent
    static constexpr int kMacroBufferBytes = 1200;
    static constexpr int kMacroChunkData = 59;
    static constexpr int kColourTableBytes = 600;  // 4 bytes for each of 150 positions
    static constexpr int kColourReports = 8;       // 440 bytes sent
    static constexpr int kLiveTableBytes = 600;    // 3 bytes for each of 200 positions
    static constexpr int kLiveReports = 6;         // 330 bytes sent

    // Key table of one profile and layer. Positions come from key_slots; a later record for
    // the same position wins; keys without a position, or beyond the table, are left out.
    // macro_index holds the index each macro key received during the macro upload.
    static std::array<uint8_t, kKeyTableBytes> KeyTable(const std::vector<KeyMacroData>& records,
                                                        const std::map<int, int>& key_slots,
                                                        const std::map<int, int>& macro_index);
    // Report k (0..3): 8D, length 60 (40 for the last), offset 60k, table bytes.
    static OutputReport KeyMapReport(const std::array<uint8_t, kKeyTableBytes>& table, int k);

    // Bytes of one recorded macro: play count (1..255, 1 without a header), the number of
    // its rows, then 3 bytes per press or release. Never shorter than the 1200-byte buffer;
    // longer only by the zeros its last chunk reaches.
    static std::vector<uint8_t> MacroBytes(std::optional<int> play_times, const std::vector<MacroRecord>& events);
    // Number of chunks of a macro with n rows: total = 3n + 3, last = total / 60.
    static int MacroChunkCount(int n);
    // Chunk k: 8E, length 59 (the rest of total for the last), offset 59k, index, 59 bytes.
    static OutputReport MacroChunk(const std::vector<uint8_t>& bytes, int n, int index, int k);
    // A built-in shortcut as one chunk: 8E, length 3m, offset 0, index, play count 1, m,
    // then its events of 3 bytes with a 100 ms delay (4 zero events for an unknown value).
    static OutputReport ShortcutChunk(int value, int index);

    static OutputReport LightModeReport(const LightData& light);
    static OutputReport LightParamsReport(const LightData& light);
    // Feature 07 FF FF (mode-1) brightness speed 00 opt.
    static std::array<uint8_t, 8> CustomSetFeature(const LightData& light, int custom_set_index);

    // Colour set table: key_rgb bytes 0..2 and 0xFF per light_slots position.
    static std::array<uint8_t, kColourTableBytes> ColourTable(const std::vector<KeyLightData>& rows,
                                                              const std::map<int, int>& light_slots);
    // Report i (0..7): 8B, length 60 (20 for the last), offset 60i.
    static OutputReport ColourReport(const std::array<uint8_t, kColourTableBytes>& table, int i);

    // Live frame table: the picture's colour bytes 0..2 per light_slots position.
    static std::array<uint8_t, kLiveTableBytes> LiveTable(std::span<const KeyColour> colours,
                                                          const std::map<int, int>& light_slots);
    // Whether a frame carries any light: some colour of 2 or more.
    static bool FrameHasLight(std::span<const KeyColour> colours);
    static OutputReport LiveStartReport();
    // Report k (0..5): F1, length 60 (30 for the last), offset 60k.
    static OutputReport LiveReport(const std::array<uint8_t, kLiveTableBytes>& table, int k);

    static OutputReport ResetReport();

private:
    static OutputReport Chunk(uint8_t command, int length, int offset, std::span<const uint8_t> data);
};

}  // namespace kv

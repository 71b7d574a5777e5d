#pragma once
// The virtual device's state: what each client holds through its output reports and what the
// key filter passes through, and the input reports that follow from it. The keyboard report
// is the union of every client's map and the passed-through keys; the mouse buttons likewise;
// the consumer usage is the last one pressed that is still held. No I/O: every backend emits
// the reports it returns.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "wire/FilterWire.h"

namespace kv::vhid {

struct InputReport {
    enum Source : uint8_t { kProgram, kPassThrough };
    Source source = kProgram;
    uint8_t report_id = 0;  // a Channel
    std::vector<uint8_t> payload;
    bool operator==(const InputReport&) const = default;
};

class VirtualReports {
public:
    using ClientId = int64_t;

    // A 64-byte output report of a client (byte 0 kOutputReportId, byte 1 the channel, then
    // its payload). Nothing when the report is malformed; else the channel's input report.
    std::optional<InputReport> Output(ClientId client, std::span<const uint8_t> report);
    // A key the filter passes on (keyboard usages 0..255; others have no place in the map).
    std::optional<InputReport> PassThrough(uint16_t usage, bool pressed);
    // A mouse button (bit 0..7) or consumer usage the filter passes on (the real keyboard's
    // media keys); held apart from every client's, so no client's release lets them go.
    std::optional<InputReport> PassButton(uint16_t bit, bool pressed);
    std::optional<InputReport> PassConsumer(uint16_t usage, bool pressed);
    // Everything the client held let go: one report per channel it held anything on.
    std::vector<InputReport> ReleaseClient(ClientId client);
    // Everything let go, all four reports sent.
    std::vector<InputReport> ReleaseAll();

    // The merged keyboard map (32 bytes, bit u = usage u held).
    std::array<uint8_t, 32> KeyboardMap() const;

private:
    struct Held {
        std::array<uint8_t, 32> keys{};
        uint8_t buttons = 0;
        uint16_t consumer = 0;
        uint64_t consumer_order = 0;  // when its consumer usage was pressed
        std::array<uint8_t, kFourthPayload> fourth{};
    };

    InputReport Report(uint8_t channel, InputReport::Source source) const;

    // Held under an id no process has: the buttons and consumer usages passed on.
    static constexpr ClientId kPassed = INT64_MIN;

    std::map<ClientId, Held> clients_;
    std::array<uint8_t, 32> passed_{};
    uint64_t order_ = 0;
};

}  // namespace kv::vhid

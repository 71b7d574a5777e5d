/*
 * Keeps what each client holds on the virtual device's four input reports (1 keyboard, 2 mouse, 3
 * consumer, 4 fourth) and builds each report by merging them. Program output reports, pass-through
 * keys and releases update clients_ or passed_. Report then recomputes the whole channel from
 * every holder, so one client letting go never lifts another's key. Passed-through buttons and
 * media keys are held under the kPassed entry; passed-through keyboard usages live in passed_.
 */
#include "driver/VirtualReports.h"

#include <algorithm>

namespace kv::vhid {

namespace {
bool Empty(std::span<const uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}
}  // namespace

// A usage is down when passed_ or any client has its bit set.
std::array<uint8_t, 32> VirtualReports::KeyboardMap() const {
    std::array<uint8_t, 32> map = passed_;
    for (const auto& [id, held] : clients_)
        for (size_t i = 0; i < map.size(); ++i) map[i] |= held.keys[i];
    return map;
}

InputReport VirtualReports::Report(uint8_t channel, InputReport::Source source) const {
    InputReport r;
    r.source = source;
    r.report_id = channel;
    switch (channel) {
        case kKeyboard: {
            r.payload.assign(kKeyboardPayload, 0);
            const auto map = KeyboardMap();
            // Byte 0 stays zero as the descriptor's constant byte; the map bytes follow it.
            std::copy(map.begin(), map.end(), r.payload.begin() + 1);
            break;
        }
        case kMouse: {
            r.payload.assign(kMousePayload, 0);
            for (const auto& [id, held] : clients_) r.payload[0] |= held.buttons;
            break;
        }
        case kConsumer: {
            r.payload.assign(kConsumerPayload, 0);
            const Held* latest = nullptr;
            // Only one consumer usage fits, so the most recently pressed one wins: with orders 3
            // and 5, the usage with order 5 is sent.
            for (const auto& [id, held] : clients_)
                if (held.consumer && (!latest || held.consumer_order > latest->consumer_order)) latest = &held;
            if (latest) {
                // Low byte first: usage 0x00E9 is written as 0xE9, 0x00.
                r.payload[0] = static_cast<uint8_t>(latest->consumer);
                r.payload[1] = static_cast<uint8_t>(latest->consumer >> 8);
            }
            break;
        }
        // Channel 4 lands here; its bytes are OR'd across clients.
        default: {
            r.payload.assign(kFourthPayload, 0);
            for (const auto& [id, held] : clients_)
                for (size_t i = 0; i < kFourthPayload; ++i) r.payload[i] |= held.fourth[i];
            break;
        }
    }
    return r;
}

std::optional<InputReport> VirtualReports::Output(ClientId client, std::span<const uint8_t> report) {
    // A report must start with kOutputReportId, then a channel byte from 1 to 4; one longer than
    // kOutputReportBytes is refused.
    if (report.size() < 2 || report.size() > kOutputReportBytes || report[0] != kOutputReportId) return std::nullopt;
    const uint8_t channel = report[1];
    if (channel < kKeyboard || channel > kFourth) return std::nullopt;
    // Bytes the sender left out of the 64 count as zero, as the report is zero-padded.
    auto byte = [&](size_t i) -> uint8_t { return 2 + i < report.size() ? report[2 + i] : 0; };
    // The client's entry is created by its first valid output report.
    Held& held = clients_[client];
    switch (channel) {
        case kKeyboard:
            // Keys start at report[3], after the id, the channel and a byte matching the keyboard
            // payload's constant byte.
            for (size_t i = 0; i < held.keys.size(); ++i) held.keys[i] = byte(1 + i);
            break;
        case kMouse: held.buttons = byte(0); break;
        case kConsumer:
            held.consumer = static_cast<uint16_t>(byte(0) | (byte(1) << 8));
            // Only a nonzero usage gets a new order; sending 0 releases it without reordering.
            if (held.consumer) held.consumer_order = ++order_;
            break;
        default:
            for (size_t i = 0; i < kFourthPayload; ++i) held.fourth[i] = byte(i);
            break;
    }
    return Report(channel, InputReport::kProgram);
}

std::optional<InputReport> VirtualReports::PassThrough(uint16_t usage, bool pressed) {
    // Only usages 0..255 fit the map: usage 57 sets bit 1 (mask 0x02) of byte 7.
    if (usage > 255) return std::nullopt;
    const auto bit = static_cast<uint8_t>(1u << (usage % 8));
    uint8_t& cell = passed_[usage / 8];
    cell = pressed ? static_cast<uint8_t>(cell | bit) : static_cast<uint8_t>(cell & ~bit);
    return Report(kKeyboard, InputReport::kPassThrough);
}

std::optional<InputReport> VirtualReports::PassButton(uint16_t bit, bool pressed) {
    // Bits 0..7 fit the buttons byte; the mask is set or cleared in kPassed's buttons.
    if (bit > 7) return std::nullopt;
    Held& held = clients_[kPassed];
    const auto mask = static_cast<uint8_t>(1u << bit);
    held.buttons = pressed ? static_cast<uint8_t>(held.buttons | mask) : static_cast<uint8_t>(held.buttons & ~mask);
    return Report(kMouse, InputReport::kPassThrough);
}

std::optional<InputReport> VirtualReports::PassConsumer(uint16_t usage, bool pressed) {
    if (usage == 0) return std::nullopt;
    Held& held = clients_[kPassed];
    if (pressed) {
        held.consumer = usage;
        held.consumer_order = ++order_;
    } else if (held.consumer == usage) {
        held.consumer = 0;
    } else {
        return std::nullopt;  // an older media key let go: the newer one still holds the report
    }
    return Report(kConsumer, InputReport::kPassThrough);
}

std::vector<InputReport> VirtualReports::ReleaseClient(ClientId client) {
    auto it = clients_.find(client);
    if (it == clients_.end()) return {};
    // Copied before the erase, because the reports below are built from the clients that remain.
    const Held held = it->second;
    clients_.erase(it);
    std::vector<InputReport> out;
    // A report goes out only for channels this client held something on.
    if (!Empty(held.keys)) out.push_back(Report(kKeyboard, InputReport::kProgram));
    if (held.buttons) out.push_back(Report(kMouse, InputReport::kProgram));
    if (held.consumer) out.push_back(Report(kConsumer, InputReport::kProgram));
    if (!Empty(held.fourth)) out.push_back(Report(kFourth, InputReport::kProgram));
    return out;
}

std::vector<InputReport> VirtualReports::ReleaseAll() {
    clients_.clear();
    passed_.fill(0);
    std::vector<InputReport> out;
    // All four channels are sent even when nothing was held, so the device ends with everything
    // up.
    for (uint8_t c = kKeyboard; c <= kFourth; ++c) out.push_back(Report(c, InputReport::kProgram));
    return out;
}

}  // namespace kv::vhid

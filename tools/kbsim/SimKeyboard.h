#pragma once
// One simulated keyboard apart from its sockets: its interfaces, the firmware behind them,
// plug state, injected faults, the log of received reports and the queue of physical key
// events. Thread-safe; every HID request goes through Handle.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "tools/kbsim/KeyboardFirmware.h"
#include "wire/SimProtocol.h"

namespace kv {

struct SimInterface {
    int number = 0;
    uint16_t usage_page = 0;
    uint16_t usage = 0;
    InterfaceRole role = InterfaceRole::Keyboard;
    std::vector<sim::UsagePair> extra_usages;  // further top-level usages of the same node
};

struct ReportLogEntry {
    uint64_t seq = 0;
    int64_t t_us = 0;  // microseconds of the system's monotonic clock (CLOCK_MONOTONIC)
    int interface_number = 0;
    char op = 'W';              // 'W' output report, 'S' set-feature, 'G' get-feature
    const char* status = "ok";  // "ok", "ignored" (the firmware did not take it) or "failed" (injected)
    const char* what = "";
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> reply;  // get-feature only
};

struct SimKeyEvent {
    uint64_t seq = 0;
    int64_t t_us = 0;
    bool press = true;
    uint16_t usage = 0;
};

struct HidReply {
    int32_t result = -1;
    std::vector<uint8_t> data;  // get-feature reply, or the failure text
    int delay_ms = 0;           // the server holds the reply back this long
};

class SimKeyboard {
public:
    SimKeyboard(std::string name, FirmwareIdentity identity, bool bluetooth = false);

    const std::string& Name() const { return name_; }
    bool Bluetooth() const { return bluetooth_; }
    const FirmwareIdentity& Identity() const { return identity_; }
    // Interface 0 the plain keyboard (page 1, usage 6), 1 command (0xFF02/2),
    // 2 command (0xFF01/1), 3 live colour (0xFF01/1).
    const std::vector<SimInterface>& Interfaces() const { return interfaces_; }
    const SimInterface* FindInterface(int number) const;
    // Gives interfaces 0 and 2 a second and third top-level usage, so that the enumeration
    // lists their nodes once per usage as hidapi 0.13 does: 0 adds consumer control
    // (0x000C/0x0001) and system control (0x0001/0x0080), 2 adds 0xFF02/0x0002. Before serving.
    void AddExtraUsages();

    // An open of an interface: 0 when granted (and counted), else the negated errno
    // (-EACCES while opens are refused, -ENODEV when unplugged or no such interface).
    int Open(int interface_number);
    // Refuse every open with EACCES, as a hidraw node without a udev rule does.
    void DenyOpen(bool deny);
    bool OpenDenied() const;
    // Opens granted on an interface since the start; opens refused with EACCES.
    int Opens(int interface_number) const;
    int RefusedOpens() const;

    HidReply Handle(int interface_number, char op, std::span<const uint8_t> data);

    bool Plugged() const;
    void SetPlugged(bool plugged);

    void FailWrites(int count);
    void FailFeatures(int count);
    void FailReads(int count);
    void DelayReplies(int ms, int count);

    SimKeyEvent PushKey(bool press, uint16_t usage);
    std::vector<SimKeyEvent> KeyEventsSince(uint64_t seq) const;

    std::vector<ReportLogEntry> LogSince(uint64_t seq) const;
    void ClearLog();
    // Every entry is also appended to this file (not owned), flushed per report.
    void SetLogFile(FILE* f);
    static std::string FormatLogEntry(const ReportLogEntry& e);

    std::string StateJson() const;
    // Runs f on the firmware under the lock (for the window and the tests).
    template <class F>
    auto WithFirmware(F&& f) const {
        std::lock_guard lock(mutex_);
        return f(firmware_);
    }

private:
    HidReply HandleLocked(int interface_number, char op, std::span<const uint8_t> data);
    int64_t Now() const;
    void Log(ReportLogEntry e);

    static constexpr size_t kLogLimit = 50000;
    static constexpr size_t kKeyLimit = 10000;

    std::string name_;
    FirmwareIdentity identity_;
    bool bluetooth_;
    std::vector<SimInterface> interfaces_;

    mutable std::mutex mutex_;
    KeyboardFirmware firmware_;
    bool plugged_ = false;
    int fail_writes_ = 0;
    int fail_features_ = 0;
    int fail_reads_ = 0;
    int delay_ms_ = 0;
    int delay_count_ = 0;
    uint64_t next_seq_ = 1;
    std::deque<ReportLogEntry> log_;
    FILE* log_file_ = nullptr;
    bool deny_open_ = false;
    std::vector<int> opens_;  // per interface number
    int refused_opens_ = 0;
    uint64_t next_key_seq_ = 1;
    std::deque<SimKeyEvent> keys_;
};

}  // namespace kv

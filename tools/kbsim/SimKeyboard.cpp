/*
 * Simulates one keyboard's HID side. Each request from a socket connection passes through Handle,
 * which under one mutex checks the plug state and injected faults, checks report sizes, hands the
 * report to KeyboardFirmware and logs it. The same mutex guards the fault counters, the bounded
 * report log, the key event queue and the per-interface open counts, so the window, the control
 * commands and the per-connection threads can all call in at once. Log and key sequence numbers
 * start at 1 and only grow, and callers use them as cursors.
 */
#include "tools/kbsim/SimKeyboard.h"

#include <algorithm>
#include <cerrno>

#include "tools/kbsim/JsonWriter.h"

namespace kv {

namespace {

// A failed request has result -1 and carries the error text as data, which the server sends as the
// reply body.
HidReply Failure(const char* text) {
    HidReply r;
    r.result = -1;
    r.data.assign(text, text + std::char_traits<char>::length(text));
    return r;
}

}  // namespace

SimKeyboard::SimKeyboard(std::string name, FirmwareIdentity identity, bool bluetooth)
    : name_(std::move(name)),
      identity_(identity),
      bluetooth_(bluetooth),
      interfaces_{{0, 0x0001, 0x0006, InterfaceRole::Keyboard, {}},
                  {1, 0xFF02, 0x0002, InterfaceRole::Command, {}},
                  {2, 0xFF01, 0x0001, InterfaceRole::Command, {}},
                  {3, 0xFF01, 0x0001, InterfaceRole::Live, {}}},
      firmware_(identity) {
    // Indexed by interface number, which works because the numbers here run 0 to 3 in order.
    opens_.assign(interfaces_.size(), 0);
}

void SimKeyboard::AddExtraUsages() {
    std::lock_guard lock(mutex_);
    for (auto& i : interfaces_) {
        if (i.number == 0) i.extra_usages = {{0x000C, 0x0001}, {0x0001, 0x0080}};
        if (i.number == 2) i.extra_usages = {{0xFF02, 0x0002}};
    }
}

int SimKeyboard::Open(int interface_number) {
    std::lock_guard lock(mutex_);
    // The unplugged check comes before the refusal check, so an open refused while unplugged is
    // not counted in refused_opens_.
    if (!plugged_ || !FindInterface(interface_number)) return -ENODEV;
    if (deny_open_) {
        ++refused_opens_;
        return -EACCES;
    }
    // Indexing by number is sound here only because FindInterface has just matched it.
    ++opens_[static_cast<size_t>(interface_number)];
    return 0;
}

void SimKeyboard::DenyOpen(bool deny) {
    std::lock_guard lock(mutex_);
    deny_open_ = deny;
}

bool SimKeyboard::OpenDenied() const {
    std::lock_guard lock(mutex_);
    return deny_open_;
}

int SimKeyboard::Opens(int interface_number) const {
    std::lock_guard lock(mutex_);
    if (interface_number < 0 || interface_number >= static_cast<int>(opens_.size())) return 0;
    return opens_[static_cast<size_t>(interface_number)];
}

int SimKeyboard::RefusedOpens() const {
    std::lock_guard lock(mutex_);
    return refused_opens_;
}

const SimInterface* SimKeyboard::FindInterface(int number) const {
    for (const auto& i : interfaces_)
        if (i.number == number) return &i;
    return nullptr;
}

int64_t SimKeyboard::Now() const {
    // The system-wide monotonic clock, so other processes can set their own times beside it.
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

HidReply SimKeyboard::Handle(int interface_number, char op, std::span<const uint8_t> data) {
    std::lock_guard lock(mutex_);
    HidReply reply = HandleLocked(interface_number, op, data);
    // Each delayed reply uses up one of delay_count_, failures included; while unplugged the count
    // is kept for later.
    if (plugged_ && delay_count_ > 0) {
        --delay_count_;
        reply.delay_ms = delay_ms_;
    }
    return reply;
}

HidReply SimKeyboard::HandleLocked(int interface_number, char op, std::span<const uint8_t> data) {
    const SimInterface* iface = FindInterface(interface_number);
    // Checked before the interface and the data, so an unplugged keyboard answers every request
    // the same way and logs nothing.
    if (!plugged_) return Failure("No such device");
    if (!iface || data.empty()) return Failure("Invalid argument");
    ReportLogEntry e;
    e.t_us = Now();
    e.interface_number = interface_number;
    e.op = op;
    e.bytes.assign(data.begin(), data.end());
    HidReply reply;
    if (op == 'W' || op == 'S') {
        // Writes and set-features have separate counters, and a fault is used up even by a report
        // that would have failed the size check.
        int& faults = op == 'W' ? fail_writes_ : fail_features_;
        if (faults > 0) {
            --faults;
            e.status = "failed";
            e.what = "injected fault";
            Log(std::move(e));
            return Failure("Input/output error");
        }
        // The vendor interfaces' reports have fixed sizes (feature 7: 8 bytes, output 0: 65
        // bytes with the id); the device stalls on any other size.
        const size_t size = op == 'W' ? 65 : 8;
        // Example: a 64-byte output report without its id on interface 2 fails here, while
        // interface 0 takes any size.
        if (iface->role != InterfaceRole::Keyboard && data.size() != size) {
            e.status = "failed";
            e.what = "wrong report size";
            Log(std::move(e));
            return Failure("Broken pipe");
        }
        // The firmware decides whether it understood the report; an ignored report still succeeds
        // for the caller, with the full length.
        Decoded d = firmware_.Receive(iface->role, op == 'W' ? ReportKind::Output : ReportKind::SetFeature, data);
        e.status = d.accepted ? "ok" : "ignored";
        e.what = d.what;
        reply.result = static_cast<int32_t>(data.size());
    } else if (op == 'G') {
        if (fail_reads_ > 0) {
            --fail_reads_;
            e.status = "failed";
            e.what = "injected fault";
            Log(std::move(e));
            return Failure("Input/output error");
        }
        // The request's length sizes the reply buffer; Answer fills it and returns how many bytes
        // it used, or a negative value for a report it lacks.
        reply.data.resize(data.size());
        int n = firmware_.Answer(iface->role, data, reply.data);
        if (n < 0) {
            e.status = "failed";
            e.what = "no such feature report";
            Log(std::move(e));
            return Failure("Broken pipe");
        }
        reply.data.resize(static_cast<size_t>(n));
        reply.result = n;
        e.what = firmware_.LastAnswer();
        e.reply = reply.data;
    } else {
        // An unknown op is refused without a log entry.
        return Failure("Invalid argument");
    }
    Log(std::move(e));
    return reply;
}

void SimKeyboard::Log(ReportLogEntry e) {
    // Sequence numbers are assigned here under the lock, so log_ stays sorted by seq.
    e.seq = next_seq_++;
    if (log_file_) {
        std::string line = FormatLogEntry(e);
        line += '\n';
        // The line is written and flushed before the in-memory append, so the file holds each
        // report as soon as it is handled.
        std::fwrite(line.data(), 1, line.size(), log_file_);
        std::fflush(log_file_);
    }
    log_.push_back(std::move(e));
    // Beyond 50000 entries the oldest is dropped; its seq is never reused.
    if (log_.size() > kLogLimit) log_.pop_front();
}

std::string SimKeyboard::FormatLogEntry(const ReportLogEntry& e) {
    static const char* d = "0123456789ABCDEF";
    // Example line: "3 1200 2 set-feature ok 07 01 # what", with the reply after " -> " for
    // get-features that returned bytes. Any op other than W or S prints as get-feature.
    std::string s = std::to_string(e.seq) + " " + std::to_string(e.t_us) + " " + std::to_string(e.interface_number) +
                    " " +
                    (e.op == 'W'   ? "write"
                     : e.op == 'S' ? "set-feature"
                                   : "get-feature") +
                    " " + e.status + " ";
    auto hex = [&](const std::vector<uint8_t>& v) {
        for (size_t i = 0; i < v.size(); ++i) {
            if (i) s += ' ';
            s += d[v[i] >> 4];
            s += d[v[i] & 15];
        }
    };
    hex(e.bytes);
    if (e.op == 'G' && !e.reply.empty()) {
        s += " -> ";
        hex(e.reply);
    }
    s += " # ";
    s += e.what;
    return s;
}

bool SimKeyboard::Plugged() const {
    std::lock_guard lock(mutex_);
    return plugged_;
}

void SimKeyboard::SetPlugged(bool plugged) {
    std::lock_guard lock(mutex_);
    plugged_ = plugged;
}

void SimKeyboard::FailWrites(int count) {
    std::lock_guard lock(mutex_);
    // Negative counts are taken as 0.
    fail_writes_ = std::max(0, count);
}

void SimKeyboard::FailFeatures(int count) {
    std::lock_guard lock(mutex_);
    fail_features_ = std::max(0, count);
}

void SimKeyboard::FailReads(int count) {
    std::lock_guard lock(mutex_);
    fail_reads_ = std::max(0, count);
}

void SimKeyboard::DelayReplies(int ms, int count) {
    std::lock_guard lock(mutex_);
    delay_ms_ = std::max(0, ms);
    delay_count_ = std::max(0, count);
}

SimKeyEvent SimKeyboard::PushKey(bool press, uint16_t usage) {
    std::lock_guard lock(mutex_);
    // Key events have their own sequence, separate from the log's.
    SimKeyEvent k{next_key_seq_++, Now(), press, usage};
    keys_.push_back(k);
    // At most 10000 events are kept; older ones are dropped.
    if (keys_.size() > kKeyLimit) keys_.pop_front();
    return k;
}

std::vector<SimKeyEvent> SimKeyboard::KeyEventsSince(uint64_t seq) const {
    std::lock_guard lock(mutex_);
    std::vector<SimKeyEvent> out;
    for (const auto& k : keys_)
        if (k.seq > seq) out.push_back(k);
    return out;
}

std::vector<ReportLogEntry> SimKeyboard::LogSince(uint64_t seq) const {
    std::lock_guard lock(mutex_);
    std::vector<ReportLogEntry> out;
    // A binary search over the seq-sorted log finds the first entry after seq; 0 returns the whole
    // retained log.
    auto it = std::lower_bound(log_.begin(), log_.end(), seq + 1,
                               [](const ReportLogEntry& e, uint64_t s) { return e.seq < s; });
    out.assign(it, log_.end());
    return out;
}

void SimKeyboard::ClearLog() {
    std::lock_guard lock(mutex_);
    // next_seq_ is left alone, so sequence numbers keep counting after a clear.
    log_.clear();
}

void SimKeyboard::SetLogFile(FILE* f) {
    std::lock_guard lock(mutex_);
    log_file_ = f;
}

std::string SimKeyboard::StateJson() const {
    std::lock_guard lock(mutex_);
    JsonWriter j;
    j.BeginObject();
    j.Key("name").String(name_);
    j.Key("plugged").Bool(plugged_);
    j.Key("bluetooth").Bool(bluetooth_);
    j.Key("interfaces").BeginArray();
    for (const auto& i : interfaces_) {
        j.BeginObject();
        j.Key("number").Int(i.number);
        j.Key("usage_page").Int(i.usage_page);
        j.Key("usage").Int(i.usage);
        j.Key("role").String(i.role == InterfaceRole::Keyboard  ? "keyboard"
                             : i.role == InterfaceRole::Command ? "command"
                                                                : "live");
        j.Key("extra_usages").BeginArray();
        for (const auto& u : i.extra_usages) {
            j.BeginObject();
            j.Key("usage_page").Int(u.usage_page);
            j.Key("usage").Int(u.usage);
            j.EndObject();
        }
        j.EndArray();
        j.Key("opens").Int(opens_[static_cast<size_t>(i.number)]);
        j.EndObject();
    }
    j.EndArray();
    j.Key("faults").BeginObject();
    j.Key("fail_writes").Int(fail_writes_);
    j.Key("fail_features").Int(fail_features_);
    j.Key("fail_reads").Int(fail_reads_);
    j.Key("delay_reply_ms").Int(delay_ms_);
    j.Key("delay_reply_count").Int(delay_count_);
    j.Key("deny_open").Bool(deny_open_);
    j.Key("refused_opens").Int(refused_opens_);
    j.EndObject();
    // This is 0 when nothing has been logged yet, since counting starts at 1.
    j.Key("log_last_seq").Int(static_cast<int64_t>(next_seq_ - 1));
    j.Key("key_events_last_seq").Int(static_cast<int64_t>(next_key_seq_ - 1));
    j.Key("firmware");
    firmware_.WriteJson(j);
    j.EndObject();
    return j.str();
}

}  // namespace kv

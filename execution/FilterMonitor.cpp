#include "execution/FilterMonitor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "store/ProfileStore.h"
#include "wire/FilterWire.h"

namespace kv::HidUsbFilter {

namespace {

constexpr int kRequestTimeoutMs = FilterClient::kTimeoutMs;
// A lost service is looked for again after 300 ms, then less and less often (an idle program
// without its service should not wake up several times a second), but at least every 2 s so
// that a user who restarts it sees the keys work again at once.
constexpr auto kFirstRetry = std::chrono::milliseconds(300);
constexpr auto kLongestRetry = std::chrono::milliseconds(2000);
// The last clear waits this long; a service that does not answer clears the table itself
// when the connections close.
constexpr int kLastClearMs = 300;

}  // namespace

FilterMonitor::FilterMonitor(ProfileStore& store, std::string socketPath)
    : store_(store), socket_path_(std::move(socketPath)) {
    apply_thread_ = std::thread([this] { ApplyLoop(); });
}

FilterMonitor::~FilterMonitor() {
    // From here on a failing request is the end, not a lost service to tell anyone about.
    closing_ = true;
    {
        std::lock_guard lock(request_mutex_);
        stopping_ = true;
    }
    request_wake_.notify_all();
    {
        // Ends a request the apply thread waits on.
        std::lock_guard lock(fd_mutex_);
        clients_[2].Shutdown();
    }
    apply_thread_.join();
    StopEvents();
    {
        // The request connection was shut down above: a fresh one carries the last clear.
        std::lock_guard lock(fd_mutex_);
        clients_[2].Close();
        if (clients_[0].IsOpen()) clients_[2].Connect(socket_path_);
    }
    ClearNow(kLastClearMs);
    std::lock_guard lock(proxy_mutex_);
    proxies_.clear();
    owned_.clear();
    CloseAll();
}

void FilterMonitor::ApplyRemapTable(int profile, int layer) {
    {
        std::lock_guard lock(request_mutex_);
        request_ = Request{false, profile, layer};
        ++requested_;
    }
    request_wake_.notify_all();
}

void FilterMonitor::ClearRemapTable() {
    {
        std::lock_guard lock(request_mutex_);
        request_ = Request{true, 0, 0};
        ++requested_;
    }
    request_wake_.notify_all();
}

bool FilterMonitor::WaitApplied(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(request_mutex_);
    return request_wake_.wait_for(lock, timeout, [this] { return applied_ == requested_; });
}

void FilterMonitor::ApplyLoop() {
    std::unique_lock lock(request_mutex_);
    while (true) {
        request_wake_.wait(lock, [this] { return stopping_ || request_.has_value(); });
        if (stopping_) return;
        const Request request = *request_;
        request_.reset();
        // Requests that came in meanwhile were replaced by this one.
        const uint64_t upTo = requested_;
        lock.unlock();
        if (request.clear) {
            StopEvents();
            ClearNow(kRequestTimeoutMs);
        } else {
            ApplyNow(request.profile, request.layer);
        }
        lock.lock();
        applied_ = upTo;
        request_wake_.notify_all();
    }
}

void FilterMonitor::CloseAll() {
    std::lock_guard lock(fd_mutex_);
    for (FilterClient& c : clients_) c.Close();
}

bool FilterMonitor::OpenFilter() {
    CloseAll();
    std::lock_guard lock(fd_mutex_);
    bool ok = true;
    for (FilterClient& c : clients_) ok = c.Connect(socket_path_) && ok;
    connected_ = ok;
    return ok;
}

void FilterMonitor::RegisterProxy(IMonitorProxy* proxy) {
    std::lock_guard lock(proxy_mutex_);
    for (IMonitorProxy* p : proxies_)
        if (p == proxy) return;
    proxies_.push_back(proxy);
}

bool FilterMonitor::SendTable(const std::vector<uint8_t>& table) {
    // Only the applying thread uses the request connection while the event thread is stopped
    // (or the event thread itself, reconnecting).
    FilterClient& c = clients_[2];
    std::vector<uint8_t> done;
    // Control requests that fail are not retried; the event thread finds a lost service.
    const bool ok =
        c.Request(vhid::kSetKeyTable, std::vector<uint8_t>(vhid::kClearBytes, 0), nullptr, kRequestTimeoutMs) &&
        c.Request(vhid::kSetKeyTable, table, nullptr, kRequestTimeoutMs) &&
        c.Request(vhid::kTableApplied, {}, nullptr, kRequestTimeoutMs) &&
        c.Request(vhid::kTableDone, {}, &done, kRequestTimeoutMs);
    if (!ok) connected_ = false;
    // The grab state came with the last answer (a service that says nothing holds the keys).
    if (ok) TellGrab(done.size() == 1 ? static_cast<vhid::GrabState>(done[0]) : vhid::GrabState::kGrabbed);
    return ok;
}

void FilterMonitor::TellGrab(vhid::GrabState state) {
    if (grab_.exchange(state) == state) return;
    if (state == vhid::GrabState::kBusy)
        std::fputs("keyvane: another program holds the keyboard; assigned keys type as they are\n", stderr);
    if (grab_hook_) grab_hook_(state);
}

void FilterMonitor::ApplyNow(int profile, int layer) {
    // Stopped first, so no event in flight presses a key again after the release.
    StopEvents();

    std::vector<KeyMacroData> rows;
    store_.LoadKeyAssignments(profile, layer, rows);
    KeyMap map;
    std::vector<vhid::TableEntry> entries;
    for (const KeyMacroData& row : rows) {
        // The filter reports 16-bit codes and 0 marks an empty entry: a stored code outside
        // 1..0xFFFF (an imported file's) names no key. Cut to 16 bits it would hold another
        // key back that the map below would not answer.
        if (row.key_code <= 0 || row.key_code > 0xFFFF) continue;
        if (entries.size() < vhid::kTableEntries) entries.push_back({static_cast<uint16_t>(row.key_code), 7, 2});
        map[row.key_code] = row;
    }
    table_entries_ = entries.size();
    table_ = vhid::EncodeTable(entries);
    {
        std::lock_guard lock(map_mutex_);
        key_map_ = map;
    }
    // The engine releases what the old table held before any event of the new one.
    if (key_map_hook_) key_map_hook_(std::move(map));

    bool open;
    {
        std::lock_guard lock(fd_mutex_);
        open = clients_[2].IsOpen();
    }
    if ((open || OpenFilter()) && SendTable(table_)) SayConnection(true);
    StartEvents();
}

void FilterMonitor::SayConnection(bool connected) {
    if (closing_) return;
    // Said once when the service goes, and once when a service that went answers again (not
    // when one answers late at start).
    if (told_gone_.exchange(!connected) == !connected) return;
    std::fputs(connected ? "keyvane: the key filter service answers again\n"
                         : "keyvane: the key filter service is gone; keys act as they are\n",
               stderr);
    if (connection_hook_) connection_hook_(connected);
}

void FilterMonitor::StartEvents() {
    static std::atomic<uint64_t> next{1};
    const uint64_t generation = next++;
    generation_ = generation;
    thread_ = std::thread([this, generation] { EventLoop(generation); });
}

void FilterMonitor::StopEvents() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard pause(stop_mutex_);
        generation_ = 0;
    }
    stop_wake_.notify_all();
    {
        std::lock_guard lock(fd_mutex_);
        // Cancels the pending wait: the service drops it with the connection.
        clients_[2].Shutdown();
    }
    thread_.join();
    std::lock_guard lock(fd_mutex_);
    clients_[2].Close();
    if (clients_[0].IsOpen()) clients_[2].Connect(socket_path_);
}

void FilterMonitor::ClearNow(int timeoutMs) {
    // Keys the table held are not reported any more: nothing may stay down for them.
    {
        std::lock_guard lock(map_mutex_);
        key_map_.clear();
    }
    table_entries_ = 0;
    table_.clear();
    if (key_map_hook_) key_map_hook_({});
    if (clients_[2].IsOpen())
        clients_[2].Request(vhid::kSetKeyTable, std::vector<uint8_t>(vhid::kClearBytes, 0), nullptr, timeoutMs);
}

bool FilterMonitor::HasKey(int keyCode) const {
    std::lock_guard lock(map_mutex_);
    return key_map_.count(keyCode) > 0;
}

void FilterMonitor::EventLoop(uint64_t generation) {
    const auto running = [&] { return generation_.load() == generation; };
    auto retry = kFirstRetry;
    while (running()) {
        bool anyProxy;
        {
            std::lock_guard lock(proxy_mutex_);
            anyProxy = !proxies_.empty();
        }
        bool open;
        {
            std::lock_guard lock(fd_mutex_);
            open = clients_[2].IsOpen();
        }
        if (!anyProxy) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        if (!open) {
            // The service went away: try again until it answers, then give it the table back.
            {
                // A stop ends the pause at once.
                std::unique_lock pause(stop_mutex_);
                stop_wake_.wait_for(pause, retry, [&] { return !running(); });
            }
            retry = std::min(retry * 2, kLongestRetry);
            if (running() && OpenFilter() && SendTable(table_)) {
                retry = kFirstRetry;
                // What was held when it went has no release coming: start from nothing held.
                if (release_hook_) release_hook_();
                SayConnection(true);
            }
            continue;
        }
        std::vector<uint8_t> out;
        if (clients_[2].Request(vhid::kWaitKeyEvent, {}, &out, -1) && out.size() == vhid::kEventBytes) {
            const vhid::KeyEvent event = vhid::DecodeEvent(std::span<const uint8_t, vhid::kEventBytes>(out.data(), 4));
            std::lock_guard lock(proxy_mutex_);
            for (IMonitorProxy* proxy : proxies_)
                if (proxy->OnKeyEvent(event.key_code, event.page, event.pressed) != 0) break;
            continue;
        }
        if (!running() || closing_) break;
        SayConnection(false);
        connected_ = false;
        CloseAll();
    }
}

}  // namespace kv::HidUsbFilter

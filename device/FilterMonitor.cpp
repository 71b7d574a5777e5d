#include "device/FilterMonitor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "device/VHidev.h"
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

}  // namespace

FilterMonitor::FilterMonitor(ProfileStore& store, VHidev& device, std::string socketPath)
    : store_(store), device_(device), socket_path_(std::move(socketPath)) {}

FilterMonitor::~FilterMonitor() {
    ClearRemapTable();
    std::lock_guard lock(proxy_mutex_);
    proxies_.clear();
    owned_.clear();
    CloseAll();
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

void FilterMonitor::ApplyRemapTable(int profile, int layer) {
    std::lock_guard apply(apply_mutex_);
    // Stopped first, so no event in flight presses a key again after the release.
    StopEvents();
    device_.ResetVirtualReports();

    std::vector<KeyMacroData> rows;
    store_.LoadKeyAssignments(profile, layer, rows);
    key_map_.clear();
    std::vector<vhid::TableEntry> entries;
    for (const KeyMacroData& row : rows) {
        // The filter reports 16-bit codes and 0 marks an empty entry: a stored code outside
        // 1..0xFFFF (an imported file's) names no key. Cut to 16 bits it would hold another
        // key back that the map below would not answer.
        if (row.key_code <= 0 || row.key_code > 0xFFFF) continue;
        if (entries.size() < vhid::kTableEntries) entries.push_back({static_cast<uint16_t>(row.key_code), 7, 2});
        key_map_[row.key_code] = row;
    }
    table_entries_ = entries.size();
    table_ = vhid::EncodeTable(entries);

    bool open;
    {
        std::lock_guard lock(fd_mutex_);
        open = clients_[2].IsOpen();
    }
    if ((open || OpenFilter()) && SendTable(table_)) SayConnection(true);
    StartEvents();
}

void FilterMonitor::SayConnection(bool connected) {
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

void FilterMonitor::ClearRemapTable() {
    StopEvents();
    // Keys the table held are not reported any more: nothing may stay down for them.
    device_.ResetVirtualReports();
    clients_[2].Request(vhid::kSetKeyTable, std::vector<uint8_t>(vhid::kClearBytes, 0), nullptr, kRequestTimeoutMs);
}

const KeyMacroData* FilterMonitor::FindKey(int keyCode) const {
    const auto it = key_map_.find(keyCode);
    return it == key_map_.end() ? nullptr : &it->second;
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
                device_.ResetVirtualReports();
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
        if (!running()) break;
        SayConnection(false);
        connected_ = false;
        CloseAll();
    }
}

}  // namespace kv::HidUsbFilter

#include "device/FilterMonitor.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "device/VHidev.h"
#include "driver/FilterWire.h"
#include "store/ProfileStore.h"

namespace kv::HidUsbFilter {

namespace {

constexpr int kRequestTimeoutMs = 2000;
// A lost service is looked for again after 300 ms, then less and less often (an idle program
// without its service should not wake up several times a second), but at least every 2 s so
// that a user who restarts it sees the keys work again at once.
constexpr auto kFirstRetry = std::chrono::milliseconds(300);
constexpr auto kLongestRetry = std::chrono::milliseconds(2000);

int Connect(const std::string& path) {
    if (path.empty() || path.size() >= sizeof(sockaddr_un::sun_path)) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size());
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Reads exactly `size` bytes; a negative timeout waits as long as it takes.
bool ReadAll(int fd, uint8_t* data, size_t size, int timeoutMs) {
    while (size > 0) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, timeoutMs);
        if (ready <= 0) return false;
        const ssize_t n = ::recv(fd, data, size, 0);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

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
    for (int& fd : fds_) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

bool FilterMonitor::OpenFilter() {
    CloseAll();
    std::lock_guard lock(fd_mutex_);
    bool ok = true;
    for (int& fd : fds_) ok = (fd = Connect(socket_path_)) >= 0 && ok;
    connected_ = ok;
    return ok;
}

void FilterMonitor::RegisterProxy(IMonitorProxy* proxy) {
    std::lock_guard lock(proxy_mutex_);
    for (IMonitorProxy* p : proxies_)
        if (p == proxy) return;
    proxies_.push_back(proxy);
}

bool FilterMonitor::Request(int fd, uint32_t code, const std::vector<uint8_t>& input, std::vector<uint8_t>* output,
                            int timeoutMs) {
    if (fd < 0) return false;
    const auto header = vhid::EncodeHeader({code, static_cast<uint32_t>(input.size())});
    if (!SendAll(fd, header.data(), header.size()) || !SendAll(fd, input.data(), input.size())) return false;
    std::array<uint8_t, vhid::kHeaderBytes> reply{};
    if (!ReadAll(fd, reply.data(), reply.size(), timeoutMs)) return false;
    const auto decoded = vhid::DecodeHeader(reply);
    if (!decoded) return false;
    std::vector<uint8_t> body(decoded->length);
    if (!ReadAll(fd, body.data(), body.size(), kRequestTimeoutMs)) return false;
    if (output) *output = std::move(body);
    return decoded->code_or_status == 0;
}

bool FilterMonitor::SendTable(const std::vector<uint8_t>& table) {
    int fd;
    {
        std::lock_guard lock(fd_mutex_);
        fd = fds_[2];
    }
    // Control requests that fail are not retried; the event thread finds a lost service.
    const bool ok =
        Request(fd, vhid::kSetKeyTable, std::vector<uint8_t>(vhid::kClearBytes, 0), nullptr, kRequestTimeoutMs) &&
        Request(fd, vhid::kSetKeyTable, table, nullptr, kRequestTimeoutMs) &&
        Request(fd, vhid::kTableApplied, {}, nullptr, kRequestTimeoutMs) &&
        Request(fd, vhid::kTableDone, {}, nullptr, kRequestTimeoutMs);
    if (!ok) connected_ = false;
    return ok;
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
        if (entries.size() < vhid::kTableEntries)
            entries.push_back({static_cast<uint16_t>(row.key_code & 0xFFFF), 7, 2});
        key_map_[row.key_code] = row;
    }
    table_entries_ = entries.size();
    table_ = vhid::EncodeTable(entries);

    bool open;
    {
        std::lock_guard lock(fd_mutex_);
        open = fds_[2] >= 0;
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
    int old = -1;
    {
        std::lock_guard lock(fd_mutex_);
        // Cancels the pending wait: the service drops it with the connection.
        if (fds_[2] >= 0) ::shutdown(fds_[2], SHUT_RDWR);
        old = fds_[2];
        fds_[2] = -1;
    }
    thread_.join();
    if (old >= 0) ::close(old);
    std::lock_guard lock(fd_mutex_);
    if (fds_[0] >= 0) fds_[2] = Connect(socket_path_);
}

void FilterMonitor::ClearRemapTable() {
    StopEvents();
    // Keys the table held are not reported any more: nothing may stay down for them.
    device_.ResetVirtualReports();
    int fd;
    {
        std::lock_guard lock(fd_mutex_);
        fd = fds_[2];
    }
    Request(fd, vhid::kSetKeyTable, std::vector<uint8_t>(vhid::kClearBytes, 0), nullptr, kRequestTimeoutMs);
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
        int fd;
        {
            std::lock_guard lock(fd_mutex_);
            fd = fds_[2];
        }
        if (!anyProxy) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        if (fd < 0) {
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
        if (Request(fd, vhid::kWaitKeyEvent, {}, &out, -1) && out.size() == vhid::kEventBytes) {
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

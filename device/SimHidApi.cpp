#include "device/SimHidApi.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "wire/SimProtocol.h"

namespace kv {

namespace {

std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

std::string SystemText(int err) { return std::strerror(err); }

// Receives one message; -1 with errno EMSGSIZE when it did not fit.
ssize_t ReceiveMessage(int fd, uint8_t* buffer, size_t size) {
    iovec io{buffer, size};
    msghdr m{};
    m.msg_iov = &io;
    m.msg_iovlen = 1;
    ssize_t n;
    do {
        n = ::recvmsg(fd, &m, 0);
    } while (n < 0 && errno == EINTR);
    if (n >= 0 && (m.msg_flags & MSG_TRUNC)) {
        errno = EMSGSIZE;
        return -1;
    }
    return n;
}

struct Connection {
    int fd = -1;
    int32_t result = -1;  // of the open request
    std::string text;     // failure text
};

// Connects to the keyboard's HID socket and opens one interface on it.
Connection OpenInterface(const std::string& folder, const sim::InterfaceEntry& entry,
                         std::chrono::milliseconds timeout) {
    Connection c;
    int fd = sim::ConnectUnix(sim::HidSocketPath(folder, entry.keyboard), SOCK_SEQPACKET);
    if (fd < 0) {
        c.result = -errno;
        c.text = SystemText(errno);
        return c;
    }
    // A stalled simulator must not hang the caller for ever.
    const auto ms = timeout.count();
    timeval tv{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>(ms % 1000 * 1000)};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    uint8_t open_msg[2] = {sim::kOpOpen, static_cast<uint8_t>(entry.interface_number)};
    uint8_t reply[sim::kMaxMessage];
    ssize_t n = -1;
    if (::send(fd, open_msg, sizeof open_msg, MSG_NOSIGNAL) == 2) n = ReceiveMessage(fd, reply, sizeof reply);
    if (n < 4 || sim::GetI32(reply) < 0) {
        const int32_t result = n >= 4 ? sim::GetI32(reply) : -ENODEV;
        c.result = result == -1 ? -ENODEV : result;  // a plain -1 from an older simulator
        c.text = n > 4 ? std::string(reinterpret_cast<const char*>(reply + 4), static_cast<size_t>(n - 4))
                       : SystemText(-c.result);
        ::close(fd);
        return c;
    }
    c.fd = fd;
    c.result = 0;
    return c;
}

// One open interface: a seqpacket connection, one request and one reply at a time. A request
// that gets no reply in time drops the connection, so that a reply arriving late is never
// taken for the answer to the next request; the next request connects afresh.
class SimHidDevice : public HidDevice {
public:
    SimHidDevice(int fd, std::string folder, sim::InterfaceEntry entry, std::chrono::milliseconds timeout)
        : fd_(fd), folder_(std::move(folder)), entry_(std::move(entry)), timeout_(timeout) {}
    ~SimHidDevice() override {
        if (fd_ >= 0) ::close(fd_);
    }

    int Write(std::span<const uint8_t> report) override { return Request(sim::kOpWrite, report, {}); }
    int SendFeatureReport(std::span<const uint8_t> report) override { return Request(sim::kOpSetFeature, report, {}); }
    int GetFeatureReport(std::span<uint8_t> buffer) override { return Request(sim::kOpGetFeature, buffer, buffer); }
    std::string ErrorText() const override {
        std::lock_guard lock(mutex_);
        return error_;
    }

private:
    int Request(uint8_t op, std::span<const uint8_t> data, std::span<uint8_t> out) {
        std::lock_guard lock(mutex_);
        if (data.empty() || data.size() + 1 > sim::kMaxMessage) return Fail(SystemText(EINVAL));
        if (fd_ < 0) {
            if (!reconnectable_) return Fail(SystemText(ENODEV));
            Connection c = OpenInterface(folder_, entry_, timeout_);
            if (c.fd < 0) return Fail(c.text);
            fd_ = c.fd;
        }
        uint8_t msg[sim::kMaxMessage];
        msg[0] = op;
        std::memcpy(msg + 1, data.data(), data.size());
        if (::send(fd_, msg, data.size() + 1, MSG_NOSIGNAL) < 0) return Drop(errno);
        uint8_t reply[sim::kMaxMessage];
        ssize_t n = ReceiveMessage(fd_, reply, sizeof reply);
        if (n < 0) return Drop(errno == EAGAIN || errno == EWOULDBLOCK ? ETIMEDOUT : errno);
        if (n < 4) {
            // The keyboard went away: the handle stays dead, as a real one does after a replug.
            reconnectable_ = false;
            return Drop(ENODEV);
        }
        int32_t result = sim::GetI32(reply);
        if (result < 0) return Fail(std::string(reinterpret_cast<const char*>(reply + 4), static_cast<size_t>(n - 4)));
        size_t got = std::min(static_cast<size_t>(n - 4), out.size());
        if (!out.empty()) std::memcpy(out.data(), reply + 4, got);
        return result;
    }
    // Ends the connection after a transport failure; a timed-out one may be reconnected.
    int Drop(int err) {
        ::close(fd_);
        fd_ = -1;
        if (err != ETIMEDOUT) reconnectable_ = false;
        return Fail(SystemText(err));
    }
    int Fail(std::string text) {
        error_ = std::move(text);
        return -1;
    }

    int fd_;
    const std::string folder_;
    const sim::InterfaceEntry entry_;
    const std::chrono::milliseconds timeout_;
    bool reconnectable_ = true;
    mutable std::mutex mutex_;
    std::string error_;
};

}  // namespace

SimHidApi::SimHidApi(std::string folder) : folder_(std::move(folder)) {
    while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
}

bool SimHidApi::Init() {
    // The folder may be created before the simulator runs, so a folder watch can start at
    // once. Only its owner may use it: the sockets in it carry everything sent to a keyboard.
    std::error_code ec;
    const auto parent = std::filesystem::path(folder_).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    errno = 0;
    ::mkdir(folder_.c_str(), 0700);
    struct stat st {};
    if (::stat(folder_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        SetError(SystemText(errno ? errno : ENOTDIR), OpenError::Other);
        return false;
    }
    return true;
}

void SimHidApi::Exit() {}

std::vector<HidDeviceInfo> SimHidApi::EnumerateAll() {
    std::vector<HidDeviceInfo> list;
    DIR* dir = ::opendir(folder_.c_str());
    if (!dir) return list;
    std::vector<std::pair<sim::InterfaceEntry, std::string>> entries;
    while (dirent* d = ::readdir(dir)) {
        if (auto e = sim::ParseEntryName(d->d_name)) entries.emplace_back(*e, d->d_name);
    }
    ::closedir(dir);
    // Keyboards in name order, interfaces in number order, like a bus walk.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return std::tie(a.first.keyboard, a.first.interface_number) <
               std::tie(b.first.keyboard, b.first.interface_number);
    });
    std::map<std::string, bool> alive;  // per keyboard, asked once per walk
    for (const auto& [entry, name] : entries) {
        auto known = alive.find(entry.keyboard);
        if (known == alive.end())
            known =
                alive.emplace(entry.keyboard, sim::SocketAnswers(sim::HidSocketPath(folder_, entry.keyboard))).first;
        if (!known->second) continue;  // left by a simulator that was killed
        std::ifstream in(folder_ + "/" + name);
        if (!in) continue;  // unplugged meanwhile
        std::stringstream text;
        text << in.rdbuf();
        auto c = sim::ParseEntryContent(text.str());
        if (!c) continue;
        HidDeviceInfo info;
        info.path = c->path;
        info.vendor_id = c->vendor_id;
        info.product_id = c->product_id;
        info.release = c->release;
        info.usage_page = c->usage_page;
        info.usage = c->usage;
        info.interface_number = c->interface_number;
        list.push_back(info);
        for (const auto& pair : c->extra_usages) {
            info.usage_page = pair.usage_page;
            info.usage = pair.usage;
            list.push_back(info);
        }
    }
    return list;
}

std::unique_ptr<HidDevice> SimHidApi::OpenPath(const std::string& path) {
    // Callers may hand the path back upper-cased, so match it without regard to case.
    const std::string wanted = Upper(path);
    DIR* dir = ::opendir(folder_.c_str());
    if (!dir) {
        SetError(SystemText(errno), OpenError::Other);
        return nullptr;
    }
    std::optional<sim::InterfaceEntry> found;
    while (dirent* d = ::readdir(dir)) {
        auto e = sim::ParseEntryName(d->d_name);
        if (e && Upper(sim::DevicePath(folder_, *e)) == wanted) {
            found = e;
            break;
        }
    }
    ::closedir(dir);
    if (!found) {
        SetError(SystemText(ENOENT), OpenError::Other);
        return nullptr;
    }
    const auto timeout = reply_timeout_;
    Connection c = OpenInterface(folder_, *found, timeout);
    if (c.fd < 0) {
        SetError(c.text, c.result == -EACCES || c.result == -EPERM ? OpenError::AccessDenied : OpenError::Other);
        return nullptr;
    }
    SetError({}, OpenError::None);
    return std::make_unique<SimHidDevice>(c.fd, folder_, *found, timeout);
}

std::string SimHidApi::LastError() const {
    std::lock_guard lock(mutex_);
    return last_error_;
}

OpenError SimHidApi::LastOpenError() const {
    std::lock_guard lock(mutex_);
    return last_open_error_;
}

void SimHidApi::SetError(std::string text, OpenError why) {
    std::lock_guard lock(mutex_);
    if (why != OpenError::None) last_error_ = std::move(text);
    last_open_error_ = why;
}

}  // namespace kv

#include "device/SimHidApi.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "device/SimProtocol.h"

namespace kv {

namespace {

std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

// One open interface: a seqpacket connection, one request and one reply at a time.
class SimHidDevice : public HidDevice {
public:
    explicit SimHidDevice(int fd) : fd_(fd) {}
    ~SimHidDevice() override { ::close(fd_); }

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
        if (data.empty() || data.size() + 1 > sim::kMaxMessage) return Fail("Invalid argument");
        uint8_t msg[sim::kMaxMessage];
        msg[0] = op;
        std::memcpy(msg + 1, data.data(), data.size());
        if (::send(fd_, msg, data.size() + 1, MSG_NOSIGNAL) < 0) return Fail(SystemText(errno));
        uint8_t reply[sim::kMaxMessage];
        ssize_t n;
        do {
            n = ::recv(fd_, reply, sizeof reply, 0);
        } while (n < 0 && errno == EINTR);
        if (n < 0) return Fail(SystemText(errno));
        if (n < 4) return Fail(SystemText(ENODEV));  // the keyboard went away
        int32_t result = sim::GetI32(reply);
        if (result < 0) return Fail(std::string(reinterpret_cast<const char*>(reply + 4), static_cast<size_t>(n - 4)));
        size_t got = std::min(static_cast<size_t>(n - 4), out.size());
        if (!out.empty()) std::memcpy(out.data(), reply + 4, got);
        return result;
    }
    int Fail(std::string text) {
        error_ = std::move(text);
        return -1;
    }
    static std::string SystemText(int err) { return std::strerror(err); }

    int fd_;
    mutable std::mutex mutex_;
    std::string error_;
};

}  // namespace

SimHidApi::SimHidApi(std::string folder) : folder_(std::move(folder)) {
    while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
}

bool SimHidApi::Init() {
    // The folder may be created before the simulator runs, so a folder watch can start at once.
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    if (!std::filesystem::is_directory(folder_)) {
        SetError(ec ? ec.message() : std::strerror(ENOTDIR));
        return false;
    }
    return true;
}

void SimHidApi::Exit() {}

std::vector<HidDeviceInfo> SimHidApi::EnumerateAll() {
    std::vector<HidDeviceInfo> list;
    DIR* dir = ::opendir(folder_.c_str());
    if (!dir) return list;
    std::vector<std::string> names;
    while (dirent* d = ::readdir(dir)) {
        if (sim::ParseEntryName(d->d_name)) names.emplace_back(d->d_name);
    }
    ::closedir(dir);
    // Keyboards in name order, interfaces in number order, like a bus walk.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        auto ea = *sim::ParseEntryName(a), eb = *sim::ParseEntryName(b);
        return std::tie(ea.keyboard, ea.interface_number) < std::tie(eb.keyboard, eb.interface_number);
    });
    for (const auto& name : names) {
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
        list.push_back(std::move(info));
    }
    return list;
}

std::unique_ptr<HidDevice> SimHidApi::OpenPath(const std::string& path) {
    // Callers may hand the path back upper-cased, so match it without regard to case.
    const std::string wanted = Upper(path);
    DIR* dir = ::opendir(folder_.c_str());
    if (!dir) {
        SetError(std::strerror(errno));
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
        SetError(std::strerror(ENOENT));
        return nullptr;
    }
    int fd = sim::ConnectUnix(sim::HidSocketPath(folder_, found->keyboard), SOCK_SEQPACKET);
    if (fd < 0) {
        SetError(std::strerror(errno));
        return nullptr;
    }
    // A stalled simulator must not hang the caller for ever.
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    uint8_t open_msg[2] = {sim::kOpOpen, static_cast<uint8_t>(found->interface_number)};
    uint8_t reply[sim::kMaxMessage];
    ssize_t n = -1;
    if (::send(fd, open_msg, sizeof open_msg, MSG_NOSIGNAL) == 2) {
        do {
            n = ::recv(fd, reply, sizeof reply, 0);
        } while (n < 0 && errno == EINTR);
    }
    if (n < 4 || sim::GetI32(reply) < 0) {
        SetError(n > 4 ? std::string(reinterpret_cast<const char*>(reply + 4), static_cast<size_t>(n - 4))
                       : std::string(std::strerror(ENODEV)));
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<SimHidDevice>(fd);
}

std::string SimHidApi::LastError() const {
    std::lock_guard lock(mutex_);
    return last_error_;
}

void SimHidApi::SetError(std::string text) {
    std::lock_guard lock(mutex_);
    last_error_ = std::move(text);
}

}  // namespace kv

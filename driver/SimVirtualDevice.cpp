/*
 * Presents the virtual device to simulator clients. Start claims the folder, listens on a
 * seqpacket HID socket and publishes an interface entry file by renaming a hidden temporary; Stop
 * undoes all three. Connections are keyed by an increasing id. Each must first open interface 0,
 * and then every write message goes to the output hook and gets a four-byte status reply, with
 * text on errors.
 */
#include "driver/SimVirtualDevice.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "driver/LocalSocket.h"
#include "driver/Log.h"
#include "wire/FilterWire.h"
#include "wire/SimProtocol.h"

namespace kv::vhid {

namespace {
// The entry file name and the device path both derive from this one entry, so they always agree.
sim::InterfaceEntry Entry() { return {SimVirtualDevice::kName, false, kVirtualVendor, kVirtualProduct, 0}; }

// A reply is a 32-bit result followed by optional error text. It is sent without waiting, so a
// full socket loses the reply rather than stalling the loop.
void Answer(int fd, int32_t result, const char* text = nullptr) {
    std::vector<uint8_t> reply(4);
    sim::PutI32(reply.data(), result);
    if (text) reply.insert(reply.end(), text, text + std::strlen(text));
    ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}
}  // namespace

SimVirtualDevice::SimVirtualDevice(std::string folder, Hooks hooks)
    : folder_(std::move(folder)), hooks_(std::move(hooks)) {
    while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
}

SimVirtualDevice::~SimVirtualDevice() { Stop(); }

std::string SimVirtualDevice::EntryPath() const { return folder_ + "/" + sim::EntryName(Entry()); }

bool SimVirtualDevice::Start(std::string* error) {
    if (!LocalSocket::OwnFolder(folder_, 0700, error)) return false;
    listen_fd_ = LocalSocket::Listen(sim::HidSocketPath(folder_, kName), SOCK_SEQPACKET, 0600, error);
    if (listen_fd_ < 0) return false;
    sim::EntryContent c;
    c.path = sim::DevicePath(folder_, Entry());
    c.vendor_id = kVirtualVendor;
    c.product_id = kVirtualProduct;
    c.release = 0x0100;
    c.usage_page = kVirtualUsagePage;
    c.usage = kVirtualUsage;
    c.interface_number = 0;
    const std::string text = sim::FormatEntryContent(c);
    const std::string temp = folder_ + "/." + sim::EntryName(Entry()) + ".tmp";
    // Written under a hidden name and renamed, so a folder watch sees the whole entry at once.
    ::unlink(temp.c_str());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    const bool written = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (fd >= 0) ::close(fd);
    if (!written || ::rename(temp.c_str(), EntryPath().c_str()) != 0) {
        if (error) *error = "cannot publish " + EntryPath() + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
        // Stop closes the listening socket and removes its path, so a failed publish leaves no
        // socket behind.
        Stop();
        return false;
    }
    published_ = true;
    return true;
}

void SimVirtualDevice::Stop() {
    if (published_) ::unlink(EntryPath().c_str());
    published_ = false;
    while (!connections_.empty()) Close(connections_.begin()->first);
    if (listen_fd_ >= 0) {
        ::close(listen_fd_);
        listen_fd_ = -1;
        ::unlink(sim::HidSocketPath(folder_, kName).c_str());
    }
}

void SimVirtualDevice::AddTo(PollSet& set) {
    for (auto& [id, c] : connections_) {
        // Handlers capture the id, not the Connection, because a handler run earlier in the same
        // round may close and erase connections.
        const uint64_t key = id;
        set.Add(c.fd, POLLIN, [this, key](short) { Readable(key); });
    }
    if (listen_fd_ >= 0) set.Add(listen_fd_, POLLIN, [this](short) { Accept(); });
}

void SimVirtualDevice::Accept() {
    // Takes every pending connection in one wakeup. A new connection is polled only once AddTo
    // runs again.
    while (const auto accepted = LocalSocket::AcceptServed(listen_fd_, "device connection", hooks_.allowed)) {
        const int fd = accepted->fd;
        const ucred& peer = accepted->peer;
        connections_[next_id_++] = Connection{fd, peer.pid, false};
        if (hooks_.client_connected) hooks_.client_connected(peer.pid);
    }
}

void SimVirtualDevice::Close(uint64_t id) {
    auto it = connections_.find(id);
    if (it == connections_.end()) return;
    const pid_t pid = it->second.pid;
    ::close(it->second.fd);
    connections_.erase(it);
    // The pid is copied before the erase so the closed hook still gets it.
    if (hooks_.client_closed) hooks_.client_closed(pid);
}

void SimVirtualDevice::Readable(uint64_t id) {
    auto it = connections_.find(id);
    if (it == connections_.end()) return;
    Connection& c = it->second;
    uint8_t msg[sim::kMaxMessage];
    // Reads until the socket would block, so one wakeup serves every queued message.
    for (;;) {
        iovec io{msg, sizeof msg};
        msghdr m{};
        m.msg_iov = &io;
        m.msg_iovlen = 1;
        const ssize_t n = ::recvmsg(c.fd, &m, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;
        if (n <= 0) return Close(id);
        // An oversized message is refused, but the connection stays.
        if (m.msg_flags & MSG_TRUNC) {
            Answer(c.fd, -1, std::strerror(EMSGSIZE));
            continue;
        }
        if (!c.opened) {
            // One interface only; the first message must open it.
            if (msg[0] != sim::kOpOpen || n != 2 || msg[1] != 0) {
                Answer(c.fd, -ENODEV, std::strerror(ENODEV));
                return Close(id);
            }
            c.opened = true;
            Answer(c.fd, 0);
            continue;
        }
        const std::span<const uint8_t> body(msg + 1, static_cast<size_t>(n - 1));
        if (msg[0] == sim::kOpWrite) {
            // A write taken by the hook is answered with its body length.
            if (hooks_.output(c.pid, body))
                Answer(c.fd, static_cast<int32_t>(body.size()));
            else
                Answer(c.fd, -1, std::strerror(EINVAL));
        } else {
            // The device has no feature reports.
            Answer(c.fd, -1, std::strerror(EOPNOTSUPP));
        }
    }
}

}  // namespace kv::vhid

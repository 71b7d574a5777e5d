/*
 * Frames control requests over a Unix stream socket. A request is a header from vhid::EncodeHeader
 * followed by the input bytes. A reply is a decoded header whose length says how many body bytes
 * follow. Request joins Send and ReadReply, and fd_ (-1 when closed) is the only state.
 */
#include "execution/FilterClient.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cstring>

#include "wire/FilterWire.h"

namespace kv {

namespace {

// Loops because send may take fewer bytes than asked. MSG_NOSIGNAL turns a closed peer into a
// false return instead of a SIGPIPE.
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
    // The timeout bounds each poll, so it applies to every chunk rather than to the whole read. A
    // recv of 0 means the peer closed.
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

FilterClient& FilterClient::operator=(FilterClient&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

bool FilterClient::Connect(const std::string& path) {
    Close();
    // Leaves room for the terminating NUL, which the zeroed addr supplies: a sun_path of N bytes
    // takes at most N-1 characters.
    if (path.empty() || path.size() >= sizeof(sockaddr_un::sun_path)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size());
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void FilterClient::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void FilterClient::Shutdown() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

bool FilterClient::Request(uint32_t code, const std::vector<uint8_t>& input, std::vector<uint8_t>* output,
                           int timeoutMs) {
    uint32_t status = 0;
    std::vector<uint8_t> body;
    if (!Send(code, input) || !ReadReply(&status, &body, timeoutMs)) return false;
    if (output) *output = std::move(body);
    // The body is handed over even when the status is nonzero, so the caller can still read it.
    return status == 0;
}

bool FilterClient::Send(uint32_t code, const std::vector<uint8_t>& input) {
    if (fd_ < 0) return false;
    const auto header = vhid::EncodeHeader({code, static_cast<uint32_t>(input.size())});
    return SendAll(fd_, header.data(), header.size()) && SendAll(fd_, input.data(), input.size());
}

bool FilterClient::ReadReply(uint32_t* status, std::vector<uint8_t>* output, int timeoutMs) {
    if (fd_ < 0) return false;
    std::array<uint8_t, vhid::kHeaderBytes> reply{};
    if (!ReadAll(fd_, reply.data(), reply.size(), timeoutMs)) return false;
    const auto decoded = vhid::DecodeHeader(reply);
    if (!decoded) return false;
    std::vector<uint8_t> body(decoded->length);
    // The body always waits at most kTimeoutMs, even after an unbounded header wait, so a header
    // that arrived never leads to an endless wait for its body.
    if (!ReadAll(fd_, body.data(), body.size(), kTimeoutMs)) return false;
    *status = decoded->code_or_status;
    *output = std::move(body);
    return true;
}

}  // namespace kv

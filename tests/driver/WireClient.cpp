/*
 * Talks to the service's control socket as a stream client: each request is a header holding code
 * and length, then the body. Replies are read back as header plus body, and poll bounds every wait
 * for data. Send and Read can be used apart: NextRecorded only reads, since replies keep arriving
 * after Record. Every method checks fd_ first, so a failed connect makes each call fail instead of
 * touching a bad descriptor.
 */
#include "tests/driver/WireClient.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "wire/SimProtocol.h"

namespace kv::test {

WireClient::WireClient(const std::string& socket_path) : fd_(sim::ConnectUnix(socket_path, SOCK_STREAM)) {}

WireClient::~WireClient() {
    if (fd_ >= 0) ::close(fd_);
}

bool WireClient::SendRaw(std::span<const uint8_t> bytes) {
    // MSG_NOSIGNAL turns writing to a closed peer into a failed send instead of SIGPIPE; a partial
    // write also counts as failure.
    return fd_ >= 0 && ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

bool WireClient::Send(uint32_t code, std::span<const uint8_t> in) {
    // Header and body go into one buffer so that the request leaves in a single send.
    auto header = vhid::EncodeHeader({code, static_cast<uint32_t>(in.size())});
    std::vector<uint8_t> bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), in.begin(), in.end());
    return SendRaw(bytes);
}

bool WireClient::ReadExactly(uint8_t* p, size_t n, int timeout_ms) {
    size_t got = 0;
    while (got < n) {
        // The timeout applies to each wait for more data, not to the whole read, so a slow trickle
        // can take longer than timeout_ms in all.
        pollfd pfd{fd_, POLLIN, 0};
        if (::poll(&pfd, 1, timeout_ms) <= 0) return false;
        const ssize_t r = ::recv(fd_, p + got, n - got, 0);
        if (r < 0 && errno == EINTR) continue;
        // A recv of 0 is end of stream; it fails the read just like an error.
        if (r <= 0) return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

std::optional<WireClient::Reply> WireClient::Read(int timeout_ms) {
    uint8_t header[vhid::kHeaderBytes];
    if (fd_ < 0 || !ReadExactly(header, sizeof header, timeout_ms)) return std::nullopt;
    const auto h = vhid::DecodeHeader(header);
    // A header that does not decode leaves the stream unaligned, so nothing more is read.
    if (!h) return std::nullopt;
    Reply r{h->code_or_status, std::vector<uint8_t>(h->length)};
    // A zero-length reply has no body to wait for.
    if (h->length && !ReadExactly(r.out.data(), r.out.size(), timeout_ms)) return std::nullopt;
    return r;
}

std::optional<WireClient::Reply> WireClient::Request(uint32_t code, std::span<const uint8_t> in) {
    if (!Send(code, in)) return std::nullopt;
    return Read();
}

bool WireClient::ClosedByPeer(int timeout_ms) {
    pollfd pfd{fd_, POLLIN, 0};
    // Nothing readable within the timeout means the connection is still open.
    if (::poll(&pfd, 1, timeout_ms) <= 0) return false;
    uint8_t b;
    // A close with our request unread may arrive as a reset instead of an end of stream.
    const ssize_t n = ::recv(fd_, &b, 1, MSG_DONTWAIT);
    // A byte of data counts as not closed, and that byte is consumed.
    return n == 0 || (n < 0 && errno == ECONNRESET);
}

bool WireClient::SetTable(const std::vector<uint16_t>& keys) {
    std::vector<vhid::TableEntry> entries;
    // Every key gets the same two other fields, 7 and 2.
    for (uint16_t k : keys) entries.push_back({k, 7, 2});
    const auto reply = Request(vhid::kSetKeyTable, vhid::EncodeTable(entries));
    return reply && reply->status == 0;
}

std::optional<vhid::KeyEvent> WireClient::WaitEvent(int timeout_ms) {
    if (!Send(vhid::kWaitKeyEvent)) return std::nullopt;
    const auto reply = Read(timeout_ms);
    // Only a reply of exactly kEventBytes is decoded, since DecodeEvent takes a fixed-size span.
    if (!reply || reply->status != 0 || reply->out.size() != vhid::kEventBytes) return std::nullopt;
    return vhid::DecodeEvent(std::span<const uint8_t, vhid::kEventBytes>(reply->out.data(), vhid::kEventBytes));
}

// Sends nothing, only reads the next reply, so it needs a connection on which Record was already
// granted.
std::optional<vhid::RecordedKey> WireClient::NextRecorded(int timeout_ms) {
    const auto reply = Read(timeout_ms);
    if (!reply || reply->status != 0) return std::nullopt;
    return vhid::DecodeRecordedKey(reply->out);
}

}  // namespace kv::test

/*
 * Connects to a control socket and sends a header that changes nothing. The outcome is sorted by
 * how the service reacts: a full header with status 0, a close before any byte, a connect error,
 * or silence.
 */
#include "driver/ServiceProbe.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

#include "wire/FilterWire.h"
#include "wire/SimProtocol.h"

namespace kv::vhid {

ServiceProbe::Result ServiceProbe::Probe(const std::string& socket_path) {
    const int fd = sim::ConnectUnix(socket_path, SOCK_STREAM);
    // Permission errors mean the socket exists but is not ours; any other connect failure counts
    // as missing.
    if (fd < 0) return errno == EACCES || errno == EPERM ? kDenied : kMissing;
    // Each recv waits at most one second, so a service that never answers ends as kSilent.
    timeval tv{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    // kTableApplied changes nothing, so it serves as a ping.
    const auto request = EncodeHeader({kTableApplied, 0});
    uint8_t reply[kHeaderBytes];
    size_t got = 0;
    Result result = kSilent;
    // Closed at once, unanswered: the service's gate turned us away.
    const auto closed = [](ssize_t n) { return n == 0 || (n < 0 && (errno == ECONNRESET || errno == EPIPE)); };
    const ssize_t sent = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    if (sent == static_cast<ssize_t>(request.size())) {
        while (got < sizeof reply) {
            const ssize_t n = ::recv(fd, reply + got, sizeof reply - got, 0);
            if (n < 0 && errno == EINTR) continue;
            // Only a close before the first reply byte means refusal; a close midway leaves
            // kSilent.
            if (got == 0 && closed(n)) result = kRefused;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        // A reply is taken only when a whole header arrived and decodes.
        const auto header = got == sizeof reply ? DecodeHeader(reply) : std::nullopt;
        if (header && header->code_or_status == 0) result = kAnswers;
    } else if (closed(sent)) {
        result = kRefused;
    }
    ::close(fd);
    return result;
}

}  // namespace kv::vhid

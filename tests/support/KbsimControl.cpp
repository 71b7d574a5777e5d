/*
 * Talks to a simulated keyboard's control socket directly. Each Send opens a new stream
 * connection, writes one line, reads until the peer closes or fails, and splits the reply into a
 * status line and a body. LastLogSeq builds on Send by pulling one number out of the state body.
 */
#include "tests/support/KbsimControl.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "wire/SimProtocol.h"

namespace kv::test {

KbsimControl::KbsimControl(std::string folder, std::string name) : folder_(std::move(folder)), name_(std::move(name)) {}

ToolResult KbsimControl::Send(const std::string& line) const {
    ToolResult r;
    const int fd = sim::ConnectUnix(sim::ControlSocketPath(folder_, name_), SOCK_STREAM);
    if (fd < 0) return r;
    const std::string request = line + "\n";
    // MSG_NOSIGNAL makes a closed peer return an error instead of raising SIGPIPE in the test
    // process.
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        ::close(fd);
        return r;
    }
    std::string reply;
    char buf[4096];
    for (;;) {
        // Reads until recv returns 0 or fails, retrying only on EINTR.
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        reply.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    const auto nl = reply.find('\n');
    // A reply with no newline has no status line and is treated like no reply.
    if (nl == std::string::npos) return r;
    const std::string head = reply.substr(0, nl);
    if (head == "ok") {
        r.code = 0;
        r.out = reply.substr(nl + 1);
    } else {
        r.code = 1;
        // "error no such key" becomes "no such key"; any other status line is returned whole.
        r.out = head.rfind("error ", 0) == 0 ? head.substr(6) : head;
    }
    return r;
}

std::optional<uint64_t> KbsimControl::LastLogSeq() const {
    const ToolResult state = Send("state");
    const std::string key = "\"log_last_seq\":";
    const auto at = state.out.find(key);
    if (state.code != 0 || at == std::string::npos) return std::nullopt;
    // strtoull reads the digits after the key, so "\"log_last_seq\":42," gives 42.
    return std::strtoull(state.out.c_str() + at + key.size(), nullptr, 10);
}

}  // namespace kv::test

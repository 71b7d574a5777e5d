#pragma once
// The listening sockets vhidd publishes and the check of who connects to them.
#include <sys/socket.h>
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

namespace kv::vhid {

class LocalSocket {
public:
    // A listening AF_UNIX socket of `type` at path, with `mode` before it gets its name (bound
    // under a hidden name, then renamed into place). A socket left at path by a service that
    // died is replaced; one that still answers is not ("in use"). -1 with *error on failure.
    static int Listen(const std::string& path, int type, mode_t mode, std::string* error);
    // Creates the folder of a socket when missing (mode 0700, or 0755 for a socket others may
    // reach); refuses a folder that is not ours or that group or others may write to.
    static bool OwnFolder(const std::string& folder, mode_t mode, std::string* error);
    // The connecting process, from SO_PEERCRED.
    static std::optional<ucred> Peer(int fd);
    // The next waiting connection of a peer `allowed` serves, with its credentials; others
    // are closed (and said, naming `what`). Nothing when no connection waits.
    struct Accepted {
        int fd;
        ucred peer;
    };
    using Allowed = std::function<bool(const ucred&)>;
    static std::optional<Accepted> AcceptServed(int listen_fd, const char* what, const Allowed& allowed);
};

}  // namespace kv::vhid

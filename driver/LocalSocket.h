#pragma once
// The listening sockets vhidd publishes and the check of who connects to them.
#include <sys/socket.h>
#include <sys/types.h>

#include <optional>
#include <string>

namespace kv::vhid {

class LocalSocket {
public:
    // A listening AF_UNIX socket of `type` at path, mode 0600 before it gets its name (bound
    // under a hidden name, then renamed into place). A socket left at path by a service that
    // died is replaced; one that still answers is not ("in use"). -1 with *error on failure.
    static int Listen(const std::string& path, int type, std::string* error);
    // Creates the folder of a private socket (mode 0700) when missing; refuses a folder that
    // is not ours or that group or others may write to.
    static bool PrivateFolder(const std::string& folder, std::string* error);
    // The connecting process, from SO_PEERCRED.
    static std::optional<ucred> Peer(int fd);
    // Only the user the service runs for is served, and root.
    static bool PeerAllowed(uid_t peer, uid_t self) { return peer == self || peer == 0; }
    // The next waiting connection of a peer this service serves, with its credentials; others
    // are closed (and said, naming `what`). Nothing when no connection waits.
    struct Accepted {
        int fd;
        ucred peer;
    };
    static std::optional<Accepted> AcceptServed(int listen_fd, const char* what);
};

}  // namespace kv::vhid

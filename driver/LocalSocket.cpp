/*
 * Publishes AF_UNIX listening sockets and checks who connects to them. Listen refuses a path held
 * by a non-socket or by a socket that still answers. It then binds a fresh socket under a
 * per-process temporary name, sets its mode, starts listening and only then renames it over the
 * path, so the path never names a socket with other permissions. Accepted connections are checked
 * with SO_PEERCRED against the caller's predicate.
 */
#include "driver/LocalSocket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "driver/Log.h"
#include "wire/SimProtocol.h"

namespace kv::vhid {

namespace {
// A successful connect means something still listens there. A stale socket file refuses, so Listen
// goes on and its rename replaces it.
bool Answers(const std::string& path, int type) {
    const int fd = sim::ConnectUnix(path, type);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}
}  // namespace

int LocalSocket::Listen(const std::string& path, int type, mode_t mode, std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error) *error = "cannot create " + path + ": " + what;
        return -1;
    };
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) return fail("a file that is no socket is in the way");
        if (Answers(path, type)) return fail("in use by a running service");
    }
    const auto slash = path.rfind('/');
    const std::string temp = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + ".vhidd." +
                             std::to_string(::getpid()) + ".tmp";
    ::unlink(temp.c_str());
    sim::UnixAddress a(temp);
    const int s = ::socket(AF_UNIX, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (!a.ok || s < 0 || ::bind(s, a.get(), a.size()) != 0 || ::chmod(temp.c_str(), mode) != 0 ||
        ::listen(s, 16) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
        // errno is saved first because close and unlink may overwrite it.
        const int saved = errno;
        if (s >= 0) ::close(s);
        ::unlink(temp.c_str());
        return fail(std::strerror(saved));
    }
    return s;
}

bool LocalSocket::OwnFolder(const std::string& folder, mode_t mode, std::string* error) {
    if (::mkdir(folder.c_str(), mode) != 0 && errno != EEXIST) {
        if (error) *error = "cannot create " + folder + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    // lstat does not follow links, so a symlink at the folder fails S_ISDIR instead of being
    // followed.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & (S_IWGRP | S_IWOTH))) {
        if (error) *error = folder + " is not a folder of this user closed to others' writes";
        return false;
    }
    return true;
}

std::optional<ucred> LocalSocket::Peer(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return std::nullopt;
    return cred;
}

std::optional<LocalSocket::Accepted> LocalSocket::AcceptServed(int listen_fd, const char* what,
                                                               const Allowed& allowed) {
    // The loop goes past refused peers, so one refused connection cannot hide an allowed one
    // waiting behind it. On a nonblocking listener such as Listen's, accept4 fails with EAGAIN
    // once the queue is empty, which ends the loop.
    for (;;) {
        const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return std::nullopt;
        const auto peer = Peer(fd);
        if (peer && allowed(*peer)) return Accepted{fd, *peer};
        Say("refused a %s of uid %d", what, peer ? static_cast<int>(peer->uid) : -1);
        ::close(fd);
    }
}

}  // namespace kv::vhid

#include "platform/SingleInstance.h"

#include "platform/Paths.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace kv {

namespace {
constexpr char kRaise[] = "raise\n";
constexpr char kQuit[] = "quit\n";
constexpr char kAnswer[] = "ok\n";
constexpr size_t kMostConnections = 32;  // more at once are turned away

bool FillAddress(const QString& path, sockaddr_un& address) {
    const QByteArray name = QFile::encodeName(path);
    if (static_cast<size_t>(name.size()) >= sizeof(address.sun_path)) return false;
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), static_cast<size_t>(name.size()));
    return true;
}

// Whether the socket became ready for the events within the time.
bool WaitFor(int fd, short events, int timeoutMs) {
    pollfd entry{fd, events, 0};
    int ready;
    do {
        ready = ::poll(&entry, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    return ready > 0 && (entry.revents & events);
}

// The other end runs as this process's user.
bool SameUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof(peer);
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof(peer) &&
           peer.uid == ::geteuid();
}

int StreamSocket() { return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0); }
}  // namespace

SingleInstance::SingleInstance(const QString& softwareName, const QString& runtimeDir) {
    // Never a shared folder such as /tmp: another user could take the name first.
    QString dir = runtimeDir;
    if (dir.isEmpty()) dir = QString::fromStdString(Paths::PrivateRuntimeDir(softwareName.toStdString()));
    if (!dir.isEmpty()) base_ = dir + (dir.endsWith('/') ? "" : "/") + softwareName;
}

struct SingleInstance::Connection {
    std::unique_ptr<QSocketNotifier> reader;
    std::unique_ptr<QSocketNotifier> writer;
    std::string received;
    std::string reply;
    size_t sent = 0;
};

SingleInstance::~SingleInstance() {
    for (auto& [fd, connection] : connections_) {
        connection.reset();
        ::close(fd);
    }
    listener_.reset();
    if (listen_fd_ >= 0) {
        ::close(listen_fd_);
        ::unlink(QFile::encodeName(base_ + ".sock").constData());
    }
    if (lock_fd_ >= 0) ::close(lock_fd_);
}

bool SingleInstance::TryBecomePrimary() {
    if (base_.isEmpty()) return true;  // nowhere private to meet: run as the only instance
    // The kernel lets go of the lock when its holder ends however it ends, so a crashed
    // instance never holds it; nothing is written or synced to the disk on the way.
    const int fd = ::open(QFile::encodeName(base_ + ".lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return true;  // cannot meet anyone here: run as the only instance
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    lock_fd_ = fd;
    sockaddr_un address{};
    if (!FillAddress(base_ + ".sock", address)) return true;  // still the only instance
    ::unlink(address.sun_path);                               // left over by a crash; we hold the lock
    const int listening = StreamSocket();
    if (listening < 0) return true;
    // The folder is the user's own; the socket is the owner's alone before it takes anyone in.
    if (::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::chmod(address.sun_path, S_IRWXU) != 0 || ::listen(listening, 8) != 0) {
        ::close(listening);
        return true;
    }
    listen_fd_ = listening;
    listener_ = std::make_unique<QSocketNotifier>(listening, QSocketNotifier::Read);
    connect(listener_.get(), &QSocketNotifier::activated, this, &SingleInstance::OnConnection);
    return true;
}

void SingleInstance::OnConnection() {
    for (;;) {
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        // The folder is private, but a socket is checked at the door all the same: another
        // user's process must never change this user's keyboard.
        if (!SameUser(fd)) {
            std::fprintf(stderr, "keyvane: refused a connection from another user\n");
            ::close(fd);
            continue;
        }
        if (connections_.size() >= kMostConnections) {
            ::close(fd);
            continue;
        }
        auto connection = std::make_unique<Connection>();
        connection->reader = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(connection->reader.get(), &QSocketNotifier::activated, this, [this, fd] { OnReadable(fd); });
        connections_[fd] = std::move(connection);
    }
}

void SingleInstance::Close(int fd) {
    auto it = connections_.find(fd);
    if (it == connections_.end()) return;
    // Notifiers may be inside their own signal: let Qt delete them later, but stop them watching
    // the descriptor now, before it is closed (and perhaps reused).
    for (auto* notifier : {&it->second->reader, &it->second->writer}) {
        if (!*notifier) continue;
        (*notifier)->setEnabled(false);
        notifier->release()->deleteLater();
    }
    connections_.erase(it);
    ::close(fd);
}

void SingleInstance::OnReadable(int fd) {
    auto it = connections_.find(fd);
    if (it == connections_.end()) return;
    Connection& c = *it->second;
    char chunk[4096];
    const ssize_t got = ::read(fd, chunk, sizeof(chunk));
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (got > 0) c.received.append(chunk, static_cast<size_t>(got));
    const size_t end = c.received.find('\n');
    if (got > 0 && end == std::string::npos && c.received.size() < kLongestLine) return;  // more to come
    c.reader->setEnabled(false);
    if (end == std::string::npos || end + 1 > kLongestLine) return Close(fd);  // closed early, or too long
    const std::string line = c.received.substr(0, end + 1);
    if (line == kRaise || line == kQuit) {
        ::send(fd, kAnswer, sizeof(kAnswer) - 1, MSG_NOSIGNAL);
        Close(fd);
        if (line == kRaise)
            emit RaiseRequested();
        else
            emit QuitRequested();
        return;
    }
    if (!control_) return Close(fd);
    c.reply = control_(line);
    // The handler may have run a nested event loop: look the connection up again.
    if (connections_.find(fd) == connections_.end()) return;
    connections_[fd]->writer = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
    connect(connections_[fd]->writer.get(), &QSocketNotifier::activated, this, [this, fd] { OnWritable(fd); });
    OnWritable(fd);
}

void SingleInstance::OnWritable(int fd) {
    auto it = connections_.find(fd);
    if (it == connections_.end()) return;
    Connection& c = *it->second;
    while (c.sent < c.reply.size()) {
        const ssize_t put = ::send(fd, c.reply.data() + c.sent, c.reply.size() - c.sent, MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && errno == EAGAIN) return;  // the notifier calls again when there is room
        if (put <= 0) break;
        c.sent += static_cast<size_t>(put);
    }
    Close(fd);
}

bool SingleInstance::Send(Request request, int timeoutMs) {
    if (base_.isEmpty()) return false;
    sockaddr_un address{};
    if (!FillAddress(base_ + ".sock", address)) return false;
    const int fd = StreamSocket();
    if (fd < 0) return false;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // A full backlog refuses for now, not for good: try again until the time is up.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        if (errno != EAGAIN && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const char* text = request == Request::Raise ? kRaise : kQuit;
    const size_t length = std::strlen(text);
    if (!WaitFor(fd, POLLOUT, timeoutMs) || ::send(fd, text, length, MSG_NOSIGNAL) != static_cast<ssize_t>(length))
        return false;
    std::string answer;
    while (answer.find('\n') == std::string::npos && answer.size() < kLongestLine) {
        if (!WaitFor(fd, POLLIN, timeoutMs)) return false;
        char chunk[16];
        const ssize_t got = ::read(fd, chunk, sizeof(chunk));
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (got <= 0) return false;
        answer.append(chunk, static_cast<size_t>(got));
    }
    return answer == kAnswer;
}

SingleInstance::Answer SingleInstance::Ask(const std::string& line, int timeoutMs, size_t longestReply) const {
    Answer answer;
    if (base_.isEmpty()) return answer;
    sockaddr_un address{};
    if (!FillAddress(base_ + ".sock", address)) return answer;
    const int fd = StreamSocket();
    if (fd < 0) return answer;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto left = [&deadline] {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        return static_cast<int>(std::max<long long>(0, ms.count()));
    };
    while (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        if (errno == EINPROGRESS) {
            if (!WaitFor(fd, POLLOUT, left())) return answer;
            break;
        }
        if (errno != EAGAIN && errno != EINTR) return answer;
        if (left() == 0) return answer;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Whoever listens on our socket must be us: nothing goes to a stranger's process.
    if (!SameUser(fd)) return answer;
    answer.reached = true;
    size_t sent = 0;
    while (sent < line.size()) {
        if (!WaitFor(fd, POLLOUT, left())) return answer;
        const ssize_t put = ::send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (put < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (put <= 0) return answer;
        sent += static_cast<size_t>(put);
    }
    std::string reply;
    while (reply.find('\n') == std::string::npos) {
        if (reply.size() > longestReply || !WaitFor(fd, POLLIN, left())) return answer;
        char chunk[8192];
        const ssize_t got = ::read(fd, chunk, sizeof(chunk));
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (got <= 0) return answer;
        reply.append(chunk, static_cast<size_t>(got));
    }
    answer.reply = reply.substr(0, reply.find('\n') + 1);
    return answer;
}

QString SingleInstance::Base() const { return base_; }

}  // namespace kv

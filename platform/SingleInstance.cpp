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
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace kv {

namespace {
constexpr char kRaise[] = "raise\n";
constexpr char kQuit[] = "quit\n";
constexpr char kAnswer[] = "ok\n";
constexpr size_t kLongestLine = 64;  // more without a line end is not one of ours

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

int StreamSocket() { return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0); }
}  // namespace

SingleInstance::SingleInstance(const QString& softwareName, const QString& runtimeDir) {
    // Never a shared folder such as /tmp: another user could take the name first.
    QString dir = runtimeDir;
    if (dir.isEmpty()) dir = QString::fromStdString(Paths::PrivateRuntimeDir(softwareName.toStdString()));
    if (!dir.isEmpty()) base_ = dir + (dir.endsWith('/') ? "" : "/") + softwareName;
}

SingleInstance::~SingleInstance() {
    for (int fd : connections_) ::close(fd);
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
        connections_.insert(fd);
        auto* reader = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        auto received = std::make_shared<std::string>();
        connect(reader, &QSocketNotifier::activated, this,
                [this, fd, reader, received] { OnReadable(fd, reader, *received); });
    }
}

void SingleInstance::OnReadable(int fd, QSocketNotifier* reader, std::string& received) {
    char chunk[kLongestLine];
    const ssize_t got = ::read(fd, chunk, sizeof(chunk));
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (got > 0) received.append(chunk, static_cast<size_t>(got));
    const size_t end = received.find('\n');
    if (got > 0 && end == std::string::npos && received.size() < kLongestLine) return;  // more to come
    reader->setEnabled(false);
    reader->deleteLater();
    const std::string line = end == std::string::npos ? std::string() : received.substr(0, end + 1);
    if (!line.empty()) ::send(fd, kAnswer, sizeof(kAnswer) - 1, MSG_NOSIGNAL);
    connections_.erase(fd);
    ::close(fd);
    if (line == kRaise)
        emit RaiseRequested();
    else if (line == kQuit)
        emit QuitRequested();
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

QString SingleInstance::Base() const { return base_; }

}  // namespace kv

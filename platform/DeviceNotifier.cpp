/*
 * Runs one background thread that polls a stop eventfd, a udev netlink monitor filtered to hidraw,
 * an inotify watch on one folder, and one Unix socket connection per server that entries of that
 * folder map to, and turns what it sees into kArrival, kRemoval or kRescan callbacks. WatchUdev
 * and WatchFolder set up the watches before Start, after which only the thread touches that state.
 * A broken watch is dropped, reported once through Trouble, and re-made after a doubling pause,
 * followed by kRescan. Held connections let a server's hang-up report its entries as removed, and
 * gone_ keeps their later deletion from being reported twice.
 */
#include "platform/DeviceNotifier.h"

#include <dirent.h>
#include <fcntl.h>
#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace kv {

namespace {

// Entries appearing or leaving by creation, deletion or rename, plus the folder itself being
// deleted or moved, which ends the watch.
constexpr uint32_t kFolderEvents = IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF;
// The pause before re-making a broken watch doubles from the first value and stops at the last:
// 100, 200, 400 … 3200, then 5000 ms.
constexpr int kFirstBackoffMs = 100;
constexpr int kLastBackoffMs = 5000;

// A connection to a Unix socket of either kind; -1 with errno on failure. A path longer than
// sun_path is reached through its folder's descriptor.
int ConnectSocket(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string use = path;
    int dir_fd = -1;
    // sun_path must also hold the terminating NUL, so a path of its size or more is reached as
    // /proc/self/fd/N plus the last "/name" part, e.g. fd 12 gives "/proc/self/fd/12/name".
    if (use.size() >= sizeof addr.sun_path) {
        auto slash = path.rfind('/');
        if (slash == std::string::npos) return errno = ENAMETOOLONG, -1;
        dir_fd = ::open(path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (dir_fd < 0) return -1;
        use = "/proc/self/fd/" + std::to_string(dir_fd) + path.substr(slash);
        if (use.size() >= sizeof addr.sun_path) {
            ::close(dir_fd);
            return errno = ENAMETOOLONG, -1;
        }
    }
    std::memcpy(addr.sun_path, use.c_str(), use.size() + 1);
    int fd = -1;
    int err = 0;
    // A seqpacket socket is tried first; only an EPROTOTYPE failure, which a stream listener
    // gives, moves on to a stream socket, and any other error ends the loop.
    for (int type : {SOCK_SEQPACKET, SOCK_STREAM}) {
        fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            err = errno;
            break;
        }
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) break;
        err = errno;
        ::close(fd);
        fd = -1;
        if (err != EPROTOTYPE) break;
    }
    if (dir_fd >= 0) ::close(dir_fd);
    // On failure errno is set back to the connect or socket error, since the close calls may have
    // changed it.
    errno = err;
    return fd;
}

}  // namespace

DeviceNotifier::DeviceNotifier(Callback callback) : callback_(std::move(callback)) {
    // If the eventfd cannot be made, stop_fd_ stays -1 and Start refuses to run.
    stop_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

DeviceNotifier::~DeviceNotifier() {
    // The thread is joined before anything it polls is freed.
    Stop();
    CloseHolds();
    if (monitor_) udev_monitor_unref(monitor_);
    if (udev_) udev_unref(udev_);
    if (inotify_fd_ >= 0) close(inotify_fd_);
    if (stop_fd_ >= 0) close(stop_fd_);
}

bool DeviceNotifier::WatchUdev() {
    if (thread_.joinable()) return false;  // the running thread owns the watch list
    if (monitor_) return true;
    if (!RearmUdev()) return false;
    watching_udev_ = true;
    return true;
}

bool DeviceNotifier::RearmUdev() {
    if (monitor_) udev_monitor_unref(monitor_);
    monitor_ = nullptr;
    if (!udev_) udev_ = udev_new();
    if (!udev_) return false;
    // Only hidraw devices pass the filter, so Run's poll wakes only for them.
    monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    if (!monitor_ || udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor_) < 0) {
        if (monitor_) udev_monitor_unref(monitor_);
        monitor_ = nullptr;
        return false;
    }
    return true;
}

bool DeviceNotifier::WatchFolder(const std::string& dir, EntryToPath toPath, EntryToSocket toSocket) {
    if (thread_.joinable()) return false;
    if (inotify_fd_ < 0) inotify_fd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (inotify_fd_ < 0) return false;
    if (inotify_add_watch(inotify_fd_, dir.c_str(), kFolderEvents) < 0) return false;
    dir_ = dir;
    to_path_ = std::move(toPath);
    to_socket_ = std::move(toSocket);
    watching_folder_ = true;
    // Connects to the servers of entries already present; no arrival is reported for them.
    folder_armed_ = true;
    HoldExistingEntries();
    return true;
}

bool DeviceNotifier::Start() {
    // A folder watch counts once set up, but udev counts only while a monitor exists.
    if (thread_.joinable() || stop_fd_ < 0 || (!monitor_ && !watching_folder_)) return false;
    thread_ = std::thread(&DeviceNotifier::Run, this);
    return true;
}

void DeviceNotifier::Stop() {
    if (!thread_.joinable()) return;
    // The written count makes the stop eventfd readable for Run's poll or WaitForStop; after the
    // join it is read back to zero so a later Start does not end at once.
    const uint64_t one = 1;
    [[maybe_unused]] auto n = write(stop_fd_, &one, sizeof one);
    thread_.join();
    uint64_t drained;
    [[maybe_unused]] auto m = read(stop_fd_, &drained, sizeof drained);
}

void DeviceNotifier::Trouble(const std::string& what) {
    if (!trouble_said_)
        std::fprintf(stderr, "keyvane: device notifications: %s; watching again shortly\n", what.c_str());
    trouble_said_ = true;
    // Backoff goes 0 to 100, then doubles up to 5000; Run resets it to 0 after a successful rearm.
    backoff_ms_ = backoff_ms_ == 0 ? kFirstBackoffMs : std::min(backoff_ms_ * 2, kLastBackoffMs);
}

bool DeviceNotifier::WaitForStop(int ms) {
    pollfd p{stop_fd_, POLLIN, 0};
    // True only when Stop signalled; a timeout returns false and the rearm goes ahead.
    return poll(&p, 1, ms) > 0;
}

bool DeviceNotifier::RearmFolder() {
    // A fresh inotify instance drops any events still queued on the old one.
    if (inotify_fd_ >= 0) close(inotify_fd_);
    inotify_fd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (inotify_fd_ < 0 || inotify_add_watch(inotify_fd_, dir_.c_str(), kFolderEvents) < 0) return false;
    folder_armed_ = true;
    // Whatever changed while nothing watched is found by enumerating.
    CloseHolds();
    gone_.clear();
    HoldExistingEntries();
    return true;
}

void DeviceNotifier::Run() {
    std::vector<pollfd> fds;
    // hold_of[i - firstHold] names the socket of fds[i], since handling udev or inotify events may
    // change holds_ before the hold results are read.
    std::vector<std::string> hold_of;  // socket path per pollfd beyond the fixed ones
    for (;;) {
        // A watch needs re-making when it was set up but a failure cleared its armed flag or
        // monitor.
        const bool rearm_folder = watching_folder_ && !folder_armed_;
        const bool rearm_udev = watching_udev_ && !monitor_;
        if (rearm_folder || rearm_udev) {
            // The pause comes first, and a Stop during it ends the thread.
            if (WaitForStop(backoff_ms_)) return;
            bool ok = true;
            if (rearm_folder && !RearmFolder()) {
                Trouble("cannot watch " + dir_ + ": " + std::strerror(errno));
                ok = false;
            }
            if (rearm_udev && !RearmUdev()) {
                Trouble("cannot reach udev");
                ok = false;
            }
            // When one of two rearms fails, the one that worked stays armed and the next pass
            // retries only the other, after a longer pause.
            if (!ok) continue;
            backoff_ms_ = 0;
            trouble_said_ = false;
            // Events that came while a watch was broken are unknown, so the receiver enumerates
            // afresh.
            callback_(kRescan, std::string());
        }

        fds.clear();
        hold_of.clear();
        fds.push_back(pollfd{stop_fd_, POLLIN, 0});
        const int udevIndex = monitor_ ? static_cast<int>(fds.size()) : -1;
        if (monitor_) fds.push_back(pollfd{udev_monitor_get_fd(monitor_), POLLIN, 0});
        const int inotifyIndex = folder_armed_ ? static_cast<int>(fds.size()) : -1;
        if (folder_armed_) fds.push_back(pollfd{inotify_fd_, POLLIN, 0});
        const size_t firstHold = fds.size();
        for (const auto& [socket, hold] : holds_) {
            fds.push_back(pollfd{hold.fd, POLLIN | POLLRDHUP, 0});
            hold_of.push_back(socket);
        }
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            Trouble(std::string("poll failed: ") + std::strerror(errno));
            // A poll failure other than EINTR drops both watches so the rearm path re-makes them
            // after a pause; holds are kept.
            if (watching_folder_) folder_armed_ = false;
            if (monitor_) udev_monitor_unref(monitor_), monitor_ = nullptr;
            continue;
        }
        // Stop wins over any other event in the same wakeup.
        if (fds[0].revents) return;
        if (udevIndex >= 0 && fds[udevIndex].revents) {
            if (fds[udevIndex].revents & (POLLERR | POLLNVAL)) {
                Trouble("the udev monitor failed");
                udev_monitor_unref(monitor_);
                monitor_ = nullptr;
            } else {
                ReadUdev();
            }
        }
        if (inotifyIndex >= 0 && fds[inotifyIndex].revents) {
            if (fds[inotifyIndex].revents & (POLLERR | POLLNVAL)) {
                Trouble("the folder watch failed");
                folder_armed_ = false;
            } else {
                ReadInotify();
            }
        }
        // Holds are checked last; one closed above by EntryLeft or an overflow is no longer in
        // holds_ and is skipped.
        for (size_t i = firstHold; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            const std::string& socket = hold_of[i - firstHold];
            auto it = holds_.find(socket);
            if (it == holds_.end()) continue;  // closed by an event above
            // Readable data is drained and ignored; recv returning 0 means the server closed, and
            // that or any error other than EAGAIN/EINTR counts as a hang-up.
            if (!(fds[i].revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL))) {
                char sink[256];
                ssize_t n = recv(it->second.fd, sink, sizeof sink, MSG_DONTWAIT);
                if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR))) continue;
            }
            HungUp(socket);
        }
    }
}

void DeviceNotifier::ReadUdev() {
    // Loops until the monitor has no device left; only "add" and "remove" actions are reported,
    // others are dropped.
    while (udev_device* dev = udev_monitor_receive_device(monitor_)) {
        const char* action = udev_device_get_action(dev);
        const char* path = udev_device_get_syspath(dev);
        if (action && path) {
            if (std::strcmp(action, "add") == 0)
                callback_(kArrival, path);
            else if (std::strcmp(action, "remove") == 0)
                callback_(kRemoval, path);
        }
        udev_device_unref(dev);
    }
}

void DeviceNotifier::ReadInotify() {
    // The aligned buffer lets events be read in place; reading repeats until EAGAIN drains the
    // queue.
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t len = read(inotify_fd_, buffer, sizeof buffer);
        if (len < 0 && errno == EINTR) continue;
        if (len < 0 && errno == EAGAIN) return;
        // A zero-length read counts as failure, reported as EIO.
        if (len <= 0) {
            Trouble(std::string("reading the folder watch failed: ") + std::strerror(len < 0 ? errno : EIO));
            folder_armed_ = false;
            return;
        }
        HandleInotifyEvents(buffer, static_cast<size_t>(len));
        // A batch that ended the folder watch stops reading.
        if (!folder_armed_) return;
    }
}

void DeviceNotifier::HandleInotifyEvents(const char* buffer, size_t length) {
    // Each record is a header plus ev->len name bytes; a trailing partial header is never read.
    for (size_t off = 0; off + sizeof(inotify_event) <= length;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(buffer + off);
        off += sizeof(inotify_event) + ev->len;
        if (ev->mask & IN_Q_OVERFLOW) {
            // The kernel dropped events: only a fresh enumeration knows what is there now.
            CloseHolds();
            gone_.clear();
            HoldExistingEntries();
            callback_(kRescan, std::string());
            continue;
        }
        // IN_IGNORED arrives when the kernel removes the watch, e.g. after the folder is deleted.
        if (ev->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
            // The folder itself went (or was moved away): watch again once it is back.
            if (folder_armed_) Trouble("the folder " + dir_ + " went away");
            folder_armed_ = false;
            // The rest of the buffer is dropped; RearmFolder enumerates anew.
            return;
        }
        if (ev->len == 0) continue;
        const std::string entry = ev->name;
        const std::string path = to_path_ ? to_path_(entry) : std::string();
        if (path.empty()) continue;
        if (ev->mask & (IN_CREATE | IN_MOVED_TO))
            EntryArrived(entry, path);
        else if (ev->mask & (IN_DELETE | IN_MOVED_FROM))
            EntryLeft(entry, path);
    }
}

void DeviceNotifier::EntryArrived(const std::string& entry, const std::string& path) {
    // Clearing the gone_ mark makes the entry's later deletion reported again.
    gone_.erase(entry);
    // An entry whose server does not answer stands for nothing (a leftover renamed back).
    if (to_socket_ && !HoldEntry(entry)) return;
    callback_(kArrival, path);
}

void DeviceNotifier::EntryLeft(const std::string& entry, const std::string& path) {
    if (gone_.erase(entry)) return;  // already reported when its server hung up
    // The connection is closed only when the last entry it serves leaves.
    if (to_socket_) {
        auto it = holds_.find(to_socket_(entry));
        if (it != holds_.end()) {
            it->second.entries.erase(entry);
            if (it->second.entries.empty()) {
                close(it->second.fd);
                holds_.erase(it);
            }
        }
    }
    callback_(kRemoval, path);
}

bool DeviceNotifier::HoldEntry(const std::string& entry) {
    const std::string socket = to_socket_(entry);
    // An entry with no server counts as live without a hold.
    if (socket.empty()) return true;
    auto it = holds_.find(socket);
    if (it == holds_.end()) {
        const int fd = ConnectSocket(socket);
        // Refused, missing or not-a-socket mean no server listens, so the entry is not held and
        // EntryArrived reports nothing; other errors still count as live, without a hold.
        if (fd < 0) return errno != ECONNREFUSED && errno != ENOENT && errno != ENOTSOCK;
        // Entries that map to the same socket share one connection.
        it = holds_.emplace(socket, Hold{fd, {}}).first;
    }
    it->second.entries.insert(entry);
    return true;
}

void DeviceNotifier::HoldExistingEntries() {
    if (!to_socket_ || dir_.empty()) return;
    DIR* dir = opendir(dir_.c_str());
    if (!dir) return;
    while (dirent* d = readdir(dir)) {
        const std::string entry = d->d_name;
        // HoldEntry's result is ignored: an entry whose server is gone is just not held.
        if (to_path_ && !to_path_(entry).empty()) HoldEntry(entry);
    }
    closedir(dir);
}

void DeviceNotifier::HungUp(const std::string& socket) {
    auto it = holds_.find(socket);
    if (it == holds_.end()) return;
    // The hold leaves holds_ before its entries are reported.
    Hold hold = std::move(it->second);
    holds_.erase(it);
    close(hold.fd);
    for (const auto& entry : hold.entries) {
        // The entry may stay on disk (a killed simulator); its later deletion is no news.
        gone_.insert(entry);
        const std::string path = to_path_ ? to_path_(entry) : std::string();
        if (!path.empty()) callback_(kRemoval, path);
    }
}

void DeviceNotifier::CloseHolds() {
    // Closes connections without reporting removals; callers follow with an enumeration or
    // kRescan.
    for (auto& [socket, hold] : holds_) close(hold.fd);
    holds_.clear();
}

}  // namespace kv

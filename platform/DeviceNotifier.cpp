#include "platform/DeviceNotifier.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>

namespace kv {

DeviceNotifier::DeviceNotifier(Callback callback) : callback_(std::move(callback)) {
    stop_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

DeviceNotifier::~DeviceNotifier() {
    Stop();
    if (monitor_) udev_monitor_unref(monitor_);
    if (udev_) udev_unref(udev_);
    if (inotify_fd_ >= 0) close(inotify_fd_);
    if (stop_fd_ >= 0) close(stop_fd_);
}

bool DeviceNotifier::WatchUdev() {
    if (thread_.joinable()) return false;  // the running thread owns the watch list
    if (monitor_) return true;
    udev_ = udev_new();
    if (!udev_) return false;
    monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    if (!monitor_ || udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor_) < 0) {
        if (monitor_) udev_monitor_unref(monitor_);
        monitor_ = nullptr;
        return false;
    }
    return true;
}

bool DeviceNotifier::WatchFolder(const std::string& dir, EntryToPath toPath) {
    if (thread_.joinable()) return false;
    if (inotify_fd_ < 0) inotify_fd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (inotify_fd_ < 0) return false;
    if (inotify_add_watch(inotify_fd_, dir.c_str(), IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM) < 0)
        return false;
    to_path_ = std::move(toPath);
    watching_folder_ = true;
    return true;
}

bool DeviceNotifier::Start() {
    if (thread_.joinable() || stop_fd_ < 0 || (!monitor_ && !watching_folder_)) return false;
    thread_ = std::thread(&DeviceNotifier::Run, this);
    return true;
}

void DeviceNotifier::Stop() {
    if (!thread_.joinable()) return;
    const uint64_t one = 1;
    [[maybe_unused]] auto n = write(stop_fd_, &one, sizeof one);
    thread_.join();
    uint64_t drained;
    [[maybe_unused]] auto m = read(stop_fd_, &drained, sizeof drained);
}

void DeviceNotifier::Run() {
    pollfd fds[3];
    for (;;) {
        int n = 0;
        fds[n++] = pollfd{stop_fd_, POLLIN, 0};
        const int udevIndex = monitor_ ? n++ : -1;
        if (udevIndex >= 0) fds[udevIndex] = pollfd{udev_monitor_get_fd(monitor_), POLLIN, 0};
        const int inotifyIndex = watching_folder_ ? n++ : -1;
        if (inotifyIndex >= 0) fds[inotifyIndex] = pollfd{inotify_fd_, POLLIN, 0};
        if (poll(fds, n, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[0].revents) return;
        if (udevIndex >= 0 && fds[udevIndex].revents) ReadUdev();
        if (inotifyIndex >= 0 && fds[inotifyIndex].revents) ReadInotify();
    }
}

void DeviceNotifier::ReadUdev() {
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
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t len = read(inotify_fd_, buffer, sizeof buffer);
        if (len <= 0) return;
        for (ssize_t off = 0; off < len;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(buffer + off);
            off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
            if (ev->len == 0) continue;
            const std::string path = to_path_ ? to_path_(ev->name) : std::string();
            if (path.empty()) continue;
            if (ev->mask & (IN_CREATE | IN_MOVED_TO))
                callback_(kArrival, path);
            else if (ev->mask & (IN_DELETE | IN_MOVED_FROM))
                callback_(kRemoval, path);
        }
    }
}

}  // namespace kv

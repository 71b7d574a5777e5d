/*
 * Finds a keyboard's input event nodes by vendor and product id and keeps them open through
 * libevdev. FindNodes only probes nodes and closes each one again. Open holds the chosen set, and
 * Fds, KeysDown, SetGrab, SetLeds and Poll all act on that held set until Close frees it. Failures
 * come back as text that carries the errno message and its name.
 */
#include "driver/EvdevSource.h"

#include <dirent.h>
#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <poll.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace kv::vhid {
namespace {

std::string ErrnoText(const std::string& what, int err) {
    // strerrorname_np gives null for a number it does not know; the " (NAME)" part is then left
    // out, e.g. "poll: Interrupted system call (EINTR)".
    const char* name = strerrorname_np(err);
    return what + ": " + strerror(err) + (name ? std::string(" (") + name + ")" : std::string());
}

char Hex(unsigned v) { return "0123456789abcdef"[v & 15]; }

std::string Id(uint16_t vendor, uint16_t product) {
    std::string s;
    for (uint16_t v : {vendor, product}) {
        if (!s.empty()) s += ':';
        // Each id is written as four lowercase hex digits, high nibble first, so vendor 0x1234 and
        // product 0x00ab give "1234:00ab".
        for (int shift = 12; shift >= 0; shift -= 4) s += Hex(v >> shift);
    }
    return s;
}

}  // namespace

EvdevSource::~EvdevSource() { Close(); }

std::vector<std::string> EvdevSource::FindNodes(uint16_t vendor, uint16_t product, std::string* error,
                                                const std::string& dir) {
    std::vector<std::string> found;
    // The directory is closed by the deleter on every return path.
    std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.c_str()), ::closedir);
    if (!d) {
        if (error) *error = ErrnoText(dir, errno);
        return found;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(d.get()))
        if (std::string_view(entry->d_name).starts_with("event")) names.emplace_back(entry->d_name);
    // The sort is by text, so "event10" comes before "event2". The order only keeps the result
    // stable from run to run.
    std::sort(names.begin(), names.end());

    std::vector<std::string> failures;
    for (const std::string& name : names) {
        const std::string path = dir + "/" + name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            // A node that cannot be opened does not stop the scan; its error is shown only if
            // nothing matched.
            failures.push_back(ErrnoText(path, errno));
            continue;
        }
        libevdev* dev = nullptr;
        const int rc = libevdev_new_from_fd(fd, &dev);
        if (rc < 0) {
            // libevdev returns a negative errno, so its sign is flipped for the message.
            failures.push_back(ErrnoText(path, -rc));
        } else {
            // A consumer node may have a wheel or a volume axis; only X marks a pointer.
            const bool pointer =
                libevdev_has_event_code(dev, EV_REL, REL_X) || libevdev_has_event_code(dev, EV_ABS, ABS_X);
            // A node matches when it has the ids, reports keys and is not a pointer. A keyboard
            // may therefore yield several nodes, such as its keys and its media keys.
            if (libevdev_get_id_vendor(dev) == vendor && libevdev_get_id_product(dev) == product &&
                libevdev_has_event_type(dev, EV_KEY) && !pointer)
                found.push_back(path);
            libevdev_free(dev);
        }
        ::close(fd);
    }
    if (found.empty() && error) {
        *error = "no event node of the keyboard " + Id(vendor, product) + " in " + dir;
        for (const std::string& failure : failures) *error += "; " + failure;
    }
    return found;
}

// Opening is all or nothing: any failure closes the nodes opened so far and leaves the source
// empty.
bool EvdevSource::Open(std::span<const std::string> paths, std::string* error) {
    Close();
    for (const std::string& path : paths) {
        Node node;
        node.path = path;
        node.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (node.fd < 0) {
            if (error) *error = ErrnoText(path, errno);
            Close();
            return false;
        }
        const int rc = libevdev_new_from_fd(node.fd, &node.dev);
        if (rc < 0) {
            if (error) *error = ErrnoText(path, -rc);
            ::close(node.fd);
            Close();
            return false;
        }
        nodes_.push_back(node);
    }
    return true;
}

void EvdevSource::Close() {
    for (Node& node : nodes_) {
        // Closing the descriptor also ends a grab.
        libevdev_free(node.dev);
        ::close(node.fd);
    }
    nodes_.clear();
}

std::vector<int> EvdevSource::Fds() const {
    std::vector<int> fds;
    for (const Node& node : nodes_) fds.push_back(node.fd);
    return fds;
}

std::set<uint16_t> EvdevSource::KeysDown() const {
    std::set<uint16_t> down;
    for (const Node& node : nodes_)
        for (unsigned code = 0; code <= KEY_MAX; ++code)
            if (libevdev_has_event_code(node.dev, EV_KEY, code) && libevdev_get_event_value(node.dev, EV_KEY, code))
                down.insert(static_cast<uint16_t>(code));
    return down;
}

bool EvdevSource::SetGrab(bool grab, std::string* error) {
    for (size_t i = 0; i < nodes_.size(); ++i) {
        const int rc = libevdev_grab(nodes_[i].dev, grab ? LIBEVDEV_GRAB : LIBEVDEV_UNGRAB);
        if (rc < 0) {
            if (error) *error = ErrnoText(std::string(grab ? "grab " : "ungrab ") + nodes_[i].path, -rc);
            if (grab)
                for (size_t j = 0; j < i; ++j) libevdev_grab(nodes_[j].dev, LIBEVDEV_UNGRAB);
            return false;
        }
    }
    return true;
}

void EvdevSource::SetLeds(uint8_t bits) {
    // Bit 0 is num lock, bit 1 caps, bit 2 scroll, bit 3 compose, and bit 4 kana; bits 3 (0b011)
    // turn on num and caps.
    auto state = [bits](int bit) { return (bits >> bit) & 1 ? LIBEVDEV_LED_ON : LIBEVDEV_LED_OFF; };
    for (const Node& node : nodes_) {
        if (!libevdev_has_event_type(node.dev, EV_LED)) continue;
        // Only the lights the node has: libevdev refuses the whole call for one it lacks.
        for (const auto& [code, bit] :
             {std::pair{LED_NUML, 0}, {LED_CAPSL, 1}, {LED_SCROLLL, 2}, {LED_COMPOSE, 3}, {LED_KANA, 4}})
            if (libevdev_has_event_code(node.dev, EV_LED, code))
                libevdev_kernel_set_led_value(node.dev, code, state(bit));
    }
}

bool EvdevSource::Poll(int timeout_ms, const std::function<void(uint16_t, int)>& key, std::string* error) {
    std::vector<pollfd> fds;
    for (const Node& node : nodes_) fds.push_back({node.fd, POLLIN, 0});
    int ready;
    do ready = ::poll(fds.data(), fds.size(), timeout_ms);
    while (ready < 0 && errno == EINTR);
    if (ready < 0) {
        if (error) *error = ErrnoText("poll", errno);
        return false;
    }
    for (size_t i = 0; i < nodes_.size(); ++i) {
        // An error or hang-up also sets revents; the read then fails and the caller sees false.
        if (fds[i].revents == 0) continue;
        Node& node = nodes_[i];
        unsigned flags = LIBEVDEV_READ_FLAG_NORMAL;
        for (;;) {
            input_event ev{};
            const int rc = libevdev_next_event(node.dev, flags, &ev);
            // -EAGAIN means the node is drained, or that a resync has finished. After a resync,
            // reading goes back to normal events until the node is drained.
            if (rc == -EAGAIN) {
                if (flags == LIBEVDEV_READ_FLAG_NORMAL) break;
                flags = LIBEVDEV_READ_FLAG_NORMAL;  // resynchronised: back to the live events
                continue;
            }
            if (rc < 0) {
                if (error) *error = ErrnoText("read " + node.path, -rc);
                return false;
            }
            // Events were dropped in the kernel, so the following reads replay the synced state,
            // including key changes that were missed.
            if (rc == LIBEVDEV_READ_STATUS_SYNC) flags = LIBEVDEV_READ_FLAG_SYNC;
            // Repeats (value 2) are forwarded too; EvdevGrab ignores them.
            if (ev.type == EV_KEY) key(ev.code, ev.value);
        }
    }
    return true;
}

}  // namespace kv::vhid

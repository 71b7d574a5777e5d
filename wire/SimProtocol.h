#pragma once
// What the simulator backend and keyvane-kbsim agree on: the names in the simulator folder,
// the device paths they stand for, and the framing of HID traffic on a keyboard's socket.
// Header-only so that the simulator needs nothing else from the device library.
//
// Folder layout (DIR):
//   <name>.ctl                    control socket of keyboard <name> (stream, one text line per request)
//   <name>.hid                    HID socket of keyboard <name> (seqpacket, one connection per open)
//   <name>@<bus>:<VVVV>:<PPPP>:<N>.hid-if
//                                 one present HID interface N (bus "usb" or "bt"); its text content
//                                 lists the enumeration fields. Created by rename and removed by
//                                 unlink, so a folder watch sees whole entries only.
// An entry whose keyboard's HID socket refuses connections was left by a simulator that died;
// it stands for no device.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::sim {

inline constexpr std::string_view kControlSuffix = ".ctl";
inline constexpr std::string_view kHidSuffix = ".hid";
inline constexpr std::string_view kInterfaceSuffix = ".hid-if";

// Requests on a HID connection: one seqpacket message each, op byte first.
enum Op : uint8_t {
    kOpOpen = 'O',        // + interface number (1 byte); must be the first message
    kOpWrite = 'W',       // + output report (byte 0 = report id)
    kOpSetFeature = 'S',  // + feature report
    kOpGetFeature = 'G',  // + the caller's buffer (byte 0 = report id); its size is the read size
};
// Every reply: int32 little-endian result (bytes transferred, -1 on failure), then the data
// read (get-feature) or the failure text. A refused open answers the negated errno instead of
// -1 (-EACCES while the keyboard refuses opens, -ENODEV when it is not there), so the caller
// can tell a permission problem from a missing device. Messages longer than kMaxMessage are
// refused, never cut.
inline constexpr size_t kMaxMessage = 4096;

struct InterfaceEntry {
    std::string keyboard;  // the keyboard's --name
    bool bluetooth = false;
    uint16_t vendor_id = 0;
    uint16_t product_id = 0;
    int interface_number = 0;
};

inline bool IsValidKeyboardName(std::string_view name) {
    if (name.empty() || name.size() > 40 || name[0] == '.') return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') return false;
    return true;
}

inline std::string Hex4(uint16_t v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", v);
    return buf;
}

inline std::string EntryName(const InterfaceEntry& e) {
    return e.keyboard + "@" + (e.bluetooth ? "bt" : "usb") + ":" + Hex4(e.vendor_id) + ":" + Hex4(e.product_id) + ":" +
           std::to_string(e.interface_number) + std::string(kInterfaceSuffix);
}

// Parses an entry name of the folder; nothing for names that are not interface entries.
inline std::optional<InterfaceEntry> ParseEntryName(std::string_view name) {
    if (name.size() <= kInterfaceSuffix.size() || !name.ends_with(kInterfaceSuffix)) return std::nullopt;
    name.remove_suffix(kInterfaceSuffix.size());
    auto at = name.rfind('@');
    if (at == std::string_view::npos) return std::nullopt;
    InterfaceEntry e;
    e.keyboard = std::string(name.substr(0, at));
    if (!IsValidKeyboardName(e.keyboard)) return std::nullopt;
    std::string rest(name.substr(at + 1));
    char bus[4] = {};
    unsigned vid = 0, pid = 0;
    int number = -1, used = 0;
    if (std::sscanf(rest.c_str(), "%3[a-z]:%4x:%4x:%d%n", bus, &vid, &pid, &number, &used) != 4 ||
        used != static_cast<int>(rest.size()) || number < 0 || number > 255)
        return std::nullopt;
    if (std::strcmp(bus, "usb") == 0)
        e.bluetooth = false;
    else if (std::strcmp(bus, "bt") == 0)
        e.bluetooth = true;
    else
        return std::nullopt;
    e.vendor_id = static_cast<uint16_t>(vid);
    e.product_id = static_cast<uint16_t>(pid);
    e.interface_number = number;
    return e;
}

// The device path of a simulated interface. It has the shape of the sysfs path of a hidraw
// node, so a fragment that matches a real keyboard's path ("VVVV:PPPP", ":1.N/0003:VVVV:PPPP")
// matches the simulated one too: .../<name>/usb1/1-1/1-1:1.N/0003:VVVV:PPPP.000M/hidraw/hidrawN
// A Bluetooth keyboard sits on HID bus 0005 below its adapter's connection, as udev shows it:
// .../<name>/bluetooth/hci0/hci0:256/0005:VVVV:PPPP.000M/hidraw/hidrawN
inline std::string DevicePath(const std::string& dir, const InterfaceEntry& e) {
    std::string seq = Hex4(static_cast<uint16_t>(e.interface_number + 1));
    std::string n = std::to_string(e.interface_number);
    std::string base = dir + "/" + e.keyboard;
    if (e.bluetooth)
        return base + "/bluetooth/hci0/hci0:256/0005:" + Hex4(e.vendor_id) + ":" + Hex4(e.product_id) + "." + seq +
               "/hidraw/hidraw" + n;
    return base + "/usb1/1-1/1-1:1." + n + "/0003:" + Hex4(e.vendor_id) + ":" + Hex4(e.product_id) + "." + seq +
           "/hidraw/hidraw" + n;
}

// For a folder watch: the device path an entry name stands for, or nothing.
inline std::optional<std::string> DevicePathForEntryName(const std::string& dir, std::string_view name) {
    auto e = ParseEntryName(name);
    if (!e) return std::nullopt;
    return DevicePath(dir, *e);
}

// The text content of an interface entry: one "key=value" line per enumeration field.
// "extra_usages" (optional) lists further top-level usages of the same node as decimal
// "page/usage" pairs separated by spaces; hidapi lists such a node once per usage pair.
struct UsagePair {
    uint16_t usage_page = 0;
    uint16_t usage = 0;
    bool operator==(const UsagePair&) const = default;
};

struct EntryContent {
    std::string path;
    uint16_t vendor_id = 0;
    uint16_t product_id = 0;
    uint16_t release = 0;
    uint16_t usage_page = 0;
    uint16_t usage = 0;
    int interface_number = -1;
    std::vector<UsagePair> extra_usages;
};

inline std::string FormatEntryContent(const EntryContent& c) {
    std::string text = "path=" + c.path + "\nvendor_id=" + std::to_string(c.vendor_id) +
                       "\nproduct_id=" + std::to_string(c.product_id) + "\nrelease=" + std::to_string(c.release) +
                       "\nusage_page=" + std::to_string(c.usage_page) + "\nusage=" + std::to_string(c.usage) +
                       "\ninterface_number=" + std::to_string(c.interface_number) + "\n";
    if (!c.extra_usages.empty()) {
        text += "extra_usages=";
        for (size_t i = 0; i < c.extra_usages.size(); ++i)
            text += (i ? " " : "") + std::to_string(c.extra_usages[i].usage_page) + "/" +
                    std::to_string(c.extra_usages[i].usage);
        text += "\n";
    }
    return text;
}

// "page/usage page/usage ..." (decimal); nothing when any pair is malformed.
inline std::optional<std::vector<UsagePair>> ParseUsagePairs(std::string_view text) {
    std::vector<UsagePair> out;
    while (!text.empty()) {
        auto space = text.find(' ');
        std::string item(text.substr(0, space));
        text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
        if (item.empty()) continue;
        unsigned page = 0, usage = 0;
        int used = 0;
        if (std::sscanf(item.c_str(), "%u/%u%n", &page, &usage, &used) != 2 || used != static_cast<int>(item.size()) ||
            page > 0xFFFF || usage > 0xFFFF)
            return std::nullopt;
        out.push_back({static_cast<uint16_t>(page), static_cast<uint16_t>(usage)});
    }
    return out;
}

inline std::optional<EntryContent> ParseEntryContent(std::string_view text) {
    EntryContent c;
    int seen = 0;
    while (!text.empty()) {
        auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        auto eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view key = line.substr(0, eq);
        std::string value(line.substr(eq + 1));
        if (key == "path") {
            c.path = value;
            seen |= 1;
            continue;
        }
        if (key == "extra_usages") {
            auto pairs = ParseUsagePairs(value);
            if (!pairs) return std::nullopt;
            c.extra_usages = std::move(*pairs);
            continue;
        }
        char* end = nullptr;
        long v = std::strtol(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0' || v < -1 || v > 0xFFFF) return std::nullopt;
        if (key == "vendor_id")
            c.vendor_id = static_cast<uint16_t>(v), seen |= 2;
        else if (key == "product_id")
            c.product_id = static_cast<uint16_t>(v), seen |= 4;
        else if (key == "release")
            c.release = static_cast<uint16_t>(v);
        else if (key == "usage_page")
            c.usage_page = static_cast<uint16_t>(v);
        else if (key == "usage")
            c.usage = static_cast<uint16_t>(v);
        else if (key == "interface_number")
            c.interface_number = static_cast<int>(v), seen |= 8;
    }
    if (seen != 15) return std::nullopt;
    return c;
}

inline std::string ControlSocketPath(const std::string& dir, const std::string& keyboard) {
    return dir + "/" + keyboard + std::string(kControlSuffix);
}
inline std::string HidSocketPath(const std::string& dir, const std::string& keyboard) {
    return dir + "/" + keyboard + std::string(kHidSuffix);
}
// For a folder watch: the HID socket of the keyboard an entry belongs to, or "" for a name
// that is no entry. The socket hangs up when that simulator ends, however it ends.
inline std::string HidSocketForEntryName(const std::string& dir, std::string_view name) {
    auto e = ParseEntryName(name);
    return e ? HidSocketPath(dir, e->keyboard) : std::string();
}

// A Unix socket address for path. sun_path holds 107 characters; a longer path is reached
// through an O_PATH descriptor of its folder, which the caller closes after bind/connect.
struct UnixAddress {
    sockaddr_un addr{};
    int dir_fd = -1;
    bool ok = false;
    UnixAddress(const UnixAddress&) = delete;
    UnixAddress& operator=(const UnixAddress&) = delete;
    explicit UnixAddress(const std::string& path) {
        addr.sun_family = AF_UNIX;
        std::string use = path;
        if (use.size() >= sizeof addr.sun_path) {
            auto slash = path.rfind('/');
            if (slash == std::string::npos) return;
            dir_fd = ::open(path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (dir_fd < 0) return;
            use = "/proc/self/fd/" + std::to_string(dir_fd) + path.substr(slash);
            if (use.size() >= sizeof addr.sun_path) return;
        }
        std::memcpy(addr.sun_path, use.c_str(), use.size() + 1);
        ok = true;
    }
    ~UnixAddress() {
        if (dir_fd >= 0) ::close(dir_fd);
    }
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&addr); }
    socklen_t size() const { return static_cast<socklen_t>(sizeof addr); }
};

// Connects a new socket of the given type to path; -1 with errno set on failure.
inline int ConnectUnix(const std::string& path, int type) {
    UnixAddress a(path);
    if (!a.ok) {
        errno = ENAMETOOLONG;
        return -1;
    }
    int fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, a.get(), a.size()) != 0) {
        int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

// False when nothing listens on a socket path any more (refused, gone, or not a socket): the
// simulator that made it has ended. Anything else (a full backlog, say) counts as alive.
inline bool SocketAnswers(const std::string& path) {
    int fd = ConnectUnix(path, SOCK_SEQPACKET);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    return errno != ECONNREFUSED && errno != ENOENT && errno != ENOTSOCK && errno != EPROTOTYPE;
}

inline void PutI32(uint8_t* p, int32_t v) {
    auto u = static_cast<uint32_t>(v);
    p[0] = static_cast<uint8_t>(u);
    p[1] = static_cast<uint8_t>(u >> 8);
    p[2] = static_cast<uint8_t>(u >> 16);
    p[3] = static_cast<uint8_t>(u >> 24);
}
inline int32_t GetI32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace kv::sim

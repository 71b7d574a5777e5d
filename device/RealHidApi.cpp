/*
 * Reaches HID interfaces through hidapi and libudev, naming each one by the sysfs path of its
 * hidraw node instead of the /dev node that hidapi reports. EnumerateAll turns each listed node
 * into its sysfs path. OpenPath turns a path back into a node with NodeForPath, checks through
 * udev that the node still resolves to that same sysfs path, and only then opens it. Init has to
 * succeed first; Exit, which the destructor also runs, undoes it. Failures are stored in
 * last_error_ and last_open_error_ under one mutex.
 */
#include "device/RealHidApi.h"

#include <hidapi/hidapi.h>
#include <libudev.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cwchar>

namespace kv {

namespace {

// Converts with the current locale's wcrtomb. A character it cannot convert becomes '?', and the
// shift state is reset so the characters after it start clean. A null pointer gives an empty
// string.
std::string Narrow(const wchar_t* w) {
    if (!w) return {};
    std::string out;
    std::mbstate_t st{};
    char buf[MB_LEN_MAX];
    for (; *w; ++w) {
        size_t n = std::wcrtomb(buf, *w, &st);
        if (n == static_cast<size_t>(-1)) {
            out += '?';
            st = {};
        } else {
            out.append(buf, n);
        }
    }
    return out;
}

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool SameText(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

// sysfs path of a hidraw node ("/dev/hidraw3" -> "/sys/devices/.../hidraw/hidraw3").
std::string SysPathOf(udev* u, const std::string& node) {
    if (!u) return {};
    auto slash = node.rfind('/');
    // Only the last component names the node: "/dev/hidraw3" gives "hidraw3", and a name without a
    // slash is used as it is.
    std::string sysname = slash == std::string::npos ? node : node.substr(slash + 1);
    udev_device* d = udev_device_new_from_subsystem_sysname(u, "hidraw", sysname.c_str());
    if (!d) return {};
    const char* p = udev_device_get_syspath(d);
    std::string out = p ? p : "";
    // The path is copied before the reference is dropped, because p belongs to d.
    udev_device_unref(d);
    return out;
}

// Owns the opened handle and closes it when destroyed. One mutex serialises every call on the
// handle, including the error text.
class RealHidDevice : public HidDevice {
public:
    explicit RealHidDevice(hid_device* d) : dev_(d) {}
    ~RealHidDevice() override { hid_close(dev_); }

    int Write(std::span<const uint8_t> report) override {
        std::lock_guard lock(mutex_);
        return hid_write(dev_, report.data(), report.size());
    }
    int SendFeatureReport(std::span<const uint8_t> report) override {
        std::lock_guard lock(mutex_);
        return hid_send_feature_report(dev_, report.data(), report.size());
    }
    int GetFeatureReport(std::span<uint8_t> buffer) override {
        std::lock_guard lock(mutex_);
        return hid_get_feature_report(dev_, buffer.data(), buffer.size());
    }
    std::string ErrorText() const override {
        std::lock_guard lock(mutex_);
        return Narrow(hid_error(dev_));
    }

private:
    hid_device* dev_;
    mutable std::mutex mutex_;
};

}  // namespace

RealHidApi::RealHidApi() = default;

RealHidApi::~RealHidApi() { Exit(); }

bool RealHidApi::Init() {
    if (started_) return true;
    if (hid_init() != 0) {
        SetError(Narrow(hid_error(nullptr)));
        return false;
    }
    started_ = true;
    return true;
}

void RealHidApi::Exit() {
    // Guarded so that a second Exit, or the destructor after Exit, does not call hid_exit again.
    if (!started_) return;
    hid_exit();
    started_ = false;
}

std::optional<std::string> RealHidApi::NodeForPath(const std::string& path) {
    std::string low = Lower(path);
    // A /dev path comes back lower-cased, as taken from low.
    if (low.starts_with("/dev/")) return low;
    auto slash = low.rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    std::string name = low.substr(slash + 1);
    // Rejects a bare "hidraw" and any suffix that is not all digits, such as "hidrawx".
    if (!name.starts_with("hidraw") || name.size() == 6 ||
        !std::all_of(name.begin() + 6, name.end(), [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
    // For "/sys/.../hidraw/hidraw3", the eight characters ending at the last slash must read
    // "/hidraw/". The length check keeps slash - 7 from going below zero.
    if (low.size() < 8 + name.size() || low.compare(slash - 7, 8, "/hidraw/") != 0) return std::nullopt;
    return "/dev/" + name;
}

std::vector<HidDeviceInfo> RealHidApi::EnumerateAll() {
    std::vector<HidDeviceInfo> list;
    if (!started_) return list;
    // udev_new may return null; SysPathOf then gives an empty path, and the /dev node is reported
    // instead.
    udev* u = udev_new();
    hid_device_info* all = hid_enumerate(0, 0);
    for (hid_device_info* d = all; d; d = d->next) {
        HidDeviceInfo info;
        std::string node = d->path ? d->path : "";
        std::string sys = SysPathOf(u, node);
        info.path = sys.empty() ? node : sys;
        info.vendor_id = d->vendor_id;
        info.product_id = d->product_id;
        info.release = d->release_number;
        info.usage_page = d->usage_page;
        info.usage = d->usage;
        info.interface_number = d->interface_number;
        list.push_back(std::move(info));
    }
    hid_free_enumeration(all);
    if (u) udev_unref(u);
    return list;
}

std::unique_ptr<HidDevice> RealHidApi::OpenPath(const std::string& path) {
    if (!started_) {
        SetError("HID library not started");
        return nullptr;
    }
    auto node = NodeForPath(path);
    if (!node) {
        // A path that names no hidraw node is reported as if no such file exists.
        SetError(std::strerror(ENOENT));
        return nullptr;
    }
    // hidraw numbers are reused after a replug: open only if the node still is that device.
    if (!Lower(path).starts_with("/dev/")) {
        udev* u = udev_new();
        std::string sys = SysPathOf(u, *node);
        if (u) udev_unref(u);
        // An empty sys, from missing udev or a node that is gone, never equals the requested path,
        // so that case also fails with ENODEV.
        if (!SameText(sys, path)) {
            SetError(std::strerror(ENODEV));
            return nullptr;
        }
    }
    hid_device* d = hid_open_path(node->c_str());
    if (!d) {
        const OpenError why = ClassifyOpenFailure(*node);
        std::string text = Narrow(hid_error(nullptr));
        // Access denial is reported with the node's name rather than hidapi's own text.
        if (why == OpenError::AccessDenied) text = *node + ": " + std::strerror(EACCES);
        // When hidapi gave no text either, the ENODEV text is used.
        SetError(text.empty() ? std::string(std::strerror(ENODEV)) : text, why);
        return nullptr;
    }
    {
        std::lock_guard lock(mutex_);
        // Success clears only the kind of failure; last_error_ keeps its old text.
        last_open_error_ = OpenError::None;
    }
    return std::make_unique<RealHidDevice>(d);
}

OpenError RealHidApi::ClassifyOpenFailure(const std::string& node) {
    // access checks against the real user id. When it allows reading and writing, the failure came
    // from something else.
    if (::access(node.c_str(), R_OK | W_OK) == 0) return OpenError::Other;
    return errno == EACCES || errno == EPERM ? OpenError::AccessDenied : OpenError::Other;
}

OpenError RealHidApi::LastOpenError() const {
    std::lock_guard lock(mutex_);
    return last_open_error_;
}

std::string RealHidApi::LastError() const {
    std::lock_guard lock(mutex_);
    return last_error_;
}

void RealHidApi::SetError(std::string text, OpenError why) {
    std::lock_guard lock(mutex_);
    last_error_ = std::move(text);
    last_open_error_ = why;
}

}  // namespace kv

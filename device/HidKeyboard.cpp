/*
 * Owns the keyboard's HID connection through a replaceable backend. The catalogue fills a
 * supported-device table, Open keeps the enumerated interfaces that have a command usage and a
 * supported vid/pid, and the send and read primitives pick their interface from that list. One
 * mutex guards the backend, the lists, the selection and the cached command interface, while the
 * connected and live-started flags are atomics read without it. Interfaces are held by shared
 * pointers, so a sender that has fetched one keeps it alive while Close or a selection change
 * drops it. Callers run Open, then SetConnected(true), before any primitive sends.
 */
#include "device/HidKeyboard.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "device/HidApiFactory.h"

namespace kv {

namespace {

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// True for the two vendor usages that carry commands; a node listing only other usages is never
// opened.
bool IsCommandUsage(const HidDeviceInfo& d) {
    return (d.usage_page == 0xFF02 && d.usage == 2) || (d.usage_page == 0xFF01 && d.usage == 1);
}

}  // namespace

HidKeyboard& HidKeyboard::Instance() {
    // With argc 0 the argument loop never runs, so only KEYVANE_SIMULATOR can pick the simulator
    // here; the object is built on the first call and its constructor starts the backend.
    static HidKeyboard instance(MakeHidApi(SimulatorFolder(0, nullptr)));
    return instance;
}

HidKeyboard::HidKeyboard() = default;

HidKeyboard::HidKeyboard(std::unique_ptr<HidApi> backend) { SetBackend(std::move(backend)); }

HidKeyboard::~HidKeyboard() {
    std::lock_guard lock(mutex_);
    CloseLocked();
    // The library is ended only if its Init succeeded, and only after every interface has been
    // dropped.
    if (backend_ && library_started_) backend_->Exit();
}

void HidKeyboard::SetBackend(std::unique_ptr<HidApi> backend) {
    std::lock_guard lock(mutex_);
    CloseLocked();
    if (backend_ && library_started_) backend_->Exit();
    backend_ = std::move(backend);
    // False when the backend is null or Init fails; Open then finds nothing and returns 0.
    library_started_ = backend_ && backend_->Init();
}

bool HidKeyboard::LibraryStarted() const {
    std::lock_guard lock(mutex_);
    return library_started_;
}

void HidKeyboard::AddSupportedDevice(int vid, int pid, const std::string& product_name, int device_type, int mode,
                                     const std::string& hid_interface) {
    std::lock_guard lock(mutex_);
    supported_.push_back({vid, pid, product_name, device_type, mode, hid_interface});
}

std::vector<SupportedDevice> HidKeyboard::SupportedDevices() const {
    std::lock_guard lock(mutex_);
    return supported_;
}

int HidKeyboard::Open() {
    std::lock_guard lock(mutex_);
    access_denied_ = 0;
    if (!backend_ || !library_started_) return 0;
    // hidapi lists a node once per top-level usage it carries: gather the rows of each path
    // (in the order paths first appear) and open a node once, and only when one of its
    // usages is a command usage.
    std::vector<std::vector<HidDeviceInfo>> nodes;
    // Example: a path listed twice, once with usage page 0x01 and once with 0xFF02/2, forms one
    // node of two rows and is opened once below.
    for (HidDeviceInfo& d : backend_->EnumerateAll()) {
        auto same = std::find_if(nodes.begin(), nodes.end(),
                                 [&](const std::vector<HidDeviceInfo>& rows) { return rows.front().path == d.path; });
        if (same == nodes.end())
            nodes.push_back({std::move(d)});
        else
            same->push_back(std::move(d));
    }
    int opened = 0;
    for (const auto& rows : nodes) {
        auto command = std::find_if(rows.begin(), rows.end(), IsCommandUsage);
        if (command == rows.end()) continue;
        const HidDeviceInfo& d = *command;
        // Enumeration does not read string descriptors, so every product name is empty here
        // and only rows without a product name can match.
        const std::string product_name;
        bool wanted = false;
        const SupportedDevice* first_row = nullptr;
        for (const SupportedDevice& row : supported_) {
            if (row.vid != d.vendor_id || row.pid != d.product_id) continue;
            // The first catalogue row with this vid/pid supplies the device type and mode, even
            // when a later row is the one that matched by name.
            if (!first_row) first_row = &row;
            if (row.product_name.empty() || row.product_name == product_name) wanted = true;
        }
        if (!wanted) continue;
        std::unique_ptr<HidDevice> device = backend_->OpenPath(d.path);
        if (!device) {
            if (backend_->LastOpenError() == OpenError::AccessDenied) ++access_denied_;
            continue;
        }

        OpenInterfaceInfo info;
        info.vid = d.vendor_id;
        info.pid = d.product_id;
        info.path = d.path;
        info.product_name = product_name;
        info.release = d.release;
        info.interface_number = d.interface_number;
        // The live interface takes no index and is not counted in the result, and a later one
        // replaces an earlier one.
        if (d.interface_number == kLiveInterfaceNumber) {
            live_ = std::make_shared<OpenInterface>(std::move(info), std::move(device));
            continue;
        }
        // The index is the position in open_, which FindOpenDevice returns and LastError takes;
        // Open appends, so without a prior Close the old entries stay ahead of these.
        info.index = static_cast<int>(open_.size());
        info.device_type = first_row->device_type;
        info.mode = first_row->mode;
        // Mode 0 is the interface that ConnectionMode treats as the cable one.
        info.primary = info.mode == 0;
        open_.push_back(std::make_shared<OpenInterface>(std::move(info), std::move(device)));
        ++opened;
    }
    return opened;
}

int HidKeyboard::AccessDeniedCount() const {
    std::lock_guard lock(mutex_);
    return access_denied_;
}

void HidKeyboard::Close() {
    std::lock_guard lock(mutex_);
    CloseLocked();
}

void HidKeyboard::CloseLocked() {
    // A sender still holding an interface keeps its device until that report is out.
    connected_.store(false);
    access_denied_ = 0;
    open_.clear();
    live_.reset();
    // The cache may still point at a dropped interface, so it is forgotten along with the lists.
    cached_command_.reset();
}

void HidKeyboard::SetConnected(bool connected) { connected_.store(connected); }

bool HidKeyboard::Connected() const { return connected_.load(); }

void HidKeyboard::SetSelectedDeviceType(int device_type) {
    std::lock_guard lock(mutex_);
    selected_device_type_ = device_type;
    cached_command_.reset();
}

int HidKeyboard::SelectedDeviceType() const {
    std::lock_guard lock(mutex_);
    return selected_device_type_;
}

void HidKeyboard::ClearCommandInterface() {
    std::lock_guard lock(mutex_);
    cached_command_.reset();
}

bool HidKeyboard::ListOpenDevices(std::vector<OpenInterfaceInfo>& out) const {
    std::lock_guard lock(mutex_);
    out.clear();
    // False only when nothing is open; with interfaces open but none of the selected type, out
    // stays empty and the result is true.
    if (open_.empty()) return false;
    for (const auto& iface : open_)
        if (selected_device_type_ == 0 || iface->Info().device_type == selected_device_type_)
            out.push_back(iface->Info());
    return true;
}

int HidKeyboard::FindOpenDevice(int vid, int pid, const std::string& product_name, int mode) const {
    std::lock_guard lock(mutex_);
    for (size_t i = 0; i < open_.size(); ++i) {
        const OpenInterfaceInfo& info = open_[i]->Info();
        if (info.vid == vid && info.pid == pid && info.mode == mode &&
            (product_name.empty() || info.product_name == product_name))
            return static_cast<int>(i);
    }
    return -1;
}

int HidKeyboard::ConnectionMode() const {
    std::lock_guard lock(mutex_);
    // Flags indexed by mode, with modes outside 0..2 ignored. Example: with modes 1 and 2 open the
    // result is 2.
    bool has[3] = {false, false, false};
    for (const auto& iface : open_) {
        const OpenInterfaceInfo& info = iface->Info();
        if (selected_device_type_ != 0 && info.device_type != selected_device_type_) continue;
        if (info.mode >= 0 && info.mode <= 2) has[info.mode] = true;
    }
    for (int mode : {0, 2, 1})
        if (has[mode]) return mode;
    return -1;
}

std::shared_ptr<OpenInterface> HidKeyboard::CommandInterface() {
    std::lock_guard lock(mutex_);
    if (cached_command_) return cached_command_;
    // The order here is 0, 1, 2, against 0, 2, 1 in ConnectionMode: with modes 1 and 2 open,
    // commands go to the mode-1 interface while ConnectionMode reports 2.
    for (int mode : {0, 1, 2}) {
        for (const auto& iface : open_) {
            const OpenInterfaceInfo& info = iface->Info();
            if (selected_device_type_ != 0 && info.device_type != selected_device_type_) continue;
            if (info.mode == mode) {
                // Kept until Close, SetSelectedDeviceType or ClearCommandInterface; when nothing
                // of the selected type is open nothing is cached, so the next call searches again.
                cached_command_ = iface;
                return cached_command_;
            }
        }
    }
    return nullptr;
}

std::shared_ptr<OpenInterface> HidKeyboard::LiveInterface() const {
    std::lock_guard lock(mutex_);
    return live_;
}

std::shared_ptr<OpenInterface> HidKeyboard::UsableCommandInterface() {
    // Two gates: the caller's connected flag first, then an interface of the selected type.
    if (!Connected()) return nullptr;
    return CommandInterface();
}

bool HidKeyboard::SendFeature(std::span<const uint8_t, kFeatureBytes> report) {
    auto iface = UsableCommandInterface();
    if (!iface) return false;
    Pause(16);
    return iface->SendFeature(report) >= 0;
}

bool HidKeyboard::SendFeatureNow(std::span<const uint8_t, kFeatureBytes> report) {
    auto iface = UsableCommandInterface();
    if (!iface) return false;
    return iface->SendFeature(report) >= 0;
}

bool HidKeyboard::WriteWithRetry(OpenInterface& iface, std::span<const uint8_t> report, int retry_pause_ms) {
    // A write of 0 bytes counts as a failure, the same as -1; the second attempt's result is
    // final.
    if (iface.Write(report) > 0) return true;
    Pause(retry_pause_ms);
    return iface.Write(report) > 0;
}

bool HidKeyboard::WriteReport(std::span<const uint8_t, kReportBytes> report) {
    auto iface = UsableCommandInterface();
    if (!iface) return false;
    return WriteWithRetry(*iface, report, 10);
}

bool HidKeyboard::WriteLiveReport(std::span<const uint8_t, kReportBytes> report) {
    if (!Connected()) return false;
    auto iface = LiveInterface();
    if (!iface) return false;
    return WriteWithRetry(*iface, report, 10);
}

bool HidKeyboard::WritePayload(std::span<const uint8_t, kPayloadBytes> payload) {
    auto iface = UsableCommandInterface();
    if (!iface) return false;
    std::array<uint8_t, kReportBytes> report{};
    // Byte 0 stays zero as the report id, and the payload fills bytes 1..64.
    std::copy(payload.begin(), payload.end(), report.begin() + 1);
    return WriteWithRetry(*iface, report, 32);
}

bool HidKeyboard::ReadSlotTable(std::span<const uint8_t> request, std::span<uint8_t, kSlotTableBytes> out) {
    auto iface = UsableCommandInterface();
    if (!iface || request.size() < kFeatureBytes) return false;
    iface->SendFeature(request.first(kFeatureBytes));  // the reads follow even when this failed
    std::array<uint8_t, kFeatureBytes> buffer{};
    // Reads land at out offsets 0, 7, 14 and 21, seven bytes each, covering all 28; the result is
    // true even when every read failed.
    for (int i = 0; i < 4; ++i) {
        // Bytes 3..7 keep what the previous read left.
        buffer[0] = 0x07;
        buffer[1] = 0xFB;
        buffer[2] = 0x01;
        Pause(16);
        if (iface->GetFeature(buffer) > 0) std::copy(buffer.begin() + 1, buffer.end(), out.begin() + 7 * i);
    }
    return true;
}

bool HidKeyboard::ReadFirmwareVersion(int& version) {
    auto iface = UsableCommandInterface();
    if (!iface) return false;
    const std::array<uint8_t, kFeatureBytes> request{0x07, 0xFD, 0, 0, 0, 0, 0, 0};
    Pause(16);
    if (iface->SendFeature(request) < 0) return false;
    std::array<uint8_t, kFeatureBytes> buffer = request;
    Pause(16);
    bool read = iface->GetFeature(buffer) > 0;
    // A reply whose byte 0 is not the report id 0x07 is read once more; if that retry fails, the
    // first buffer stands.
    if (buffer[0] != 0x07) {
        Pause(16);
        if (iface->GetFeature(buffer) > 0) read = true;
    }
    // Without any reply the buffer still holds the request, which is no version.
    if (!read) return false;
    // Example: reply bytes 0x01 and 0x23 give 1 * 256 + 35 = 291.
    version = buffer[1] * 256 + buffer[2];
    return true;
}

std::string HidKeyboard::LastError(int index) const {
    std::lock_guard lock(mutex_);
    // An index outside the open list gives empty text.
    if (index < 0 || index >= static_cast<int>(open_.size())) return {};
    return open_[index]->LastError();
}

std::string HidKeyboard::CommandLastError() {
    // Unlike the primitives, this ignores the connected flag, and it may fill the command cache.
    auto iface = CommandInterface();
    return iface ? iface->LastError() : std::string();
}

std::string HidKeyboard::LiveLastError() const {
    auto iface = LiveInterface();
    return iface ? iface->LastError() : std::string();
}

std::string HidKeyboard::LibraryLastError() const {
    std::lock_guard lock(mutex_);
    return backend_ ? backend_->LastError() : std::string();
}

}  // namespace kv

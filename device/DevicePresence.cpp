#include "device/DevicePresence.h"

#include <algorithm>
#include <cctype>

#include "device/HidKeyboard.h"
#include "device/HidPath.h"

namespace kv {

namespace {
std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

// An empty fragment would match every path of the machine, so it matches none.
bool Occurs(const std::string& fragment, const std::string& upperPath) {
    return !fragment.empty() && upperPath.find(Upper(fragment)) != std::string::npos;
}
}  // namespace

DevicePresence::DevicePresence(HidKeyboard& keyboard, LockedQueue<int>& jobs, IDeviceWindow& window)
    : keyboard_(keyboard), jobs_(jobs), window_(window) {}

void DevicePresence::SetModeList(std::vector<CatalogueEntry> modes) {
    std::lock_guard lock(mutex_);
    modes_ = std::move(modes);
}

std::vector<CatalogueEntry> DevicePresence::ModeList() const {
    std::lock_guard lock(mutex_);
    return modes_;
}

void DevicePresence::OnDeviceChange(int event, const std::string& rawPath) {
    const std::string path = Upper(rawPath);
    if (event == kRescan) {
        jobs_.PushUnlessQueued(2);
        return;
    }
    if (event != kArrival && event != kRemoval) return;
    // Bluetooth interfaces (HID bus 0005) never belong to our keyboards.
    if (IsBluetoothHidPath(rawPath)) return;
    std::lock_guard lock(mutex_);
    if (event == kArrival) {
        for (const CatalogueEntry& mode : modes_) {
            if (Occurs(mode.hid_interface, path)) {
                jobs_.PushUnlessQueued(2);
                return;
            }
        }
        return;
    }
    for (CatalogueEntry& mode : modes_) {
        // A refresh that opened the interfaces just before they went would mark the mode
        // present after this, and nothing would refresh again: refresh once more then. The
        // queued refresh runs after the current one, so it covers later removals too.
        if ((mode.present || refreshing_) && Occurs(mode.hid_interface, path)) {
            mode.present = 0;
            refreshing_ = false;
            jobs_.Push(3);
            return;
        }
    }
}

void DevicePresence::Refresh(int currentDeviceType) {
    {
        std::lock_guard lock(mutex_);
        refreshing_ = true;
    }
    keyboard_.Close();
    keyboard_.Open();
    keyboard_.SetConnected(true);
    keyboard_.SetSelectedDeviceType(0);
    keyboard_.ClearCommandInterface();

    std::vector<OpenInterfaceInfo> open;
    const bool anyOpen = keyboard_.ListOpenDevices(open);
    window_.MarkAllKeyboardsAbsent();

    DeviceState state;
    std::vector<int> presentTypes;
    {
        std::lock_guard lock(mutex_);
        for (CatalogueEntry& mode : modes_) {
            if (keyboard_.FindOpenDevice(mode.vendor_id, mode.product_id, mode.name, mode.mode) >= 0) {
                state.matched = true;
                mode.present = 1;
                presentTypes.push_back(mode.device_type);
            }
        }
    }
    for (int type : presentTypes) window_.MarkKeyboardPresent(type);
    state.present = anyOpen;
    state.present_types = presentTypes;
    state.access_denied = !anyOpen && keyboard_.AccessDeniedCount() > 0;

    if (state.present) {
        // Commands go to the interfaces of the model the window works with. (A literal 201
        // here would leave a legacy model without a command interface.)
        keyboard_.SetSelectedDeviceType(currentDeviceType > 0 && currentDeviceType < 300 ? currentDeviceType : 201);
        keyboard_.ClearCommandInterface();
        state.connection_mode = keyboard_.ConnectionMode();
    }
    {
        std::lock_guard lock(mutex_);
        state_ = state;
        refreshing_ = false;
    }
    window_.ShowDeviceState(state);
    const bool wirelessUnmatched = (state.connection_mode == 1 || state.connection_mode == 2) && !state.matched;
    if (state.present && !wirelessUnmatched) {
        jobs_.Push(13);
        jobs_.Push(5);
    }
}

DeviceState DevicePresence::State() const {
    std::lock_guard lock(mutex_);
    return state_;
}

bool DevicePresence::Present() const { return State().present; }
bool DevicePresence::Matched() const { return State().matched; }

}  // namespace kv

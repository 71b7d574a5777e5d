/*
 * Records what the worker and presence send to the window so that tests can check it from their
 * own thread. The lists of present types and shown states are guarded by the mutex, and the
 * accessors copy them under it. The enabled flag and the two counters are atomics written without
 * the lock.
 */
#pragma once
// Stands where the main window will: records what the worker and presence show in it.
#include <atomic>
#include <mutex>
#include <vector>

#include "device/IDeviceWindow.h"

namespace kv::test {

class RecordingWindow : public IDeviceWindow {
public:
    void MarkAllKeyboardsAbsent() override {
        std::lock_guard lock(mutex);
        present_types.clear();
    }
    void MarkKeyboardPresent(int deviceType) override {
        std::lock_guard lock(mutex);
        present_types.push_back(deviceType);
    }
    void ShowDeviceState(const DeviceState& state) override {
        std::lock_guard lock(mutex);
        shown.push_back(state);
    }
    void EnableWindow(bool enable) override {
        enabled = enable;
        // Only switching off is counted, so disables tells how many jobs ran with the window
        // disabled.
        if (!enable) ++disables;
    }
    void CloseWaitDialog() override { ++wait_dialogs_closed; }

    DeviceState LastShown() {
        std::lock_guard lock(mutex);
        // Gives a default DeviceState when nothing has been shown yet.
        return shown.empty() ? DeviceState{} : shown.back();
    }
    std::vector<int> PresentTypes() {
        std::lock_guard lock(mutex);
        return present_types;
    }
    size_t ShownCount() {
        std::lock_guard lock(mutex);
        return shown.size();
    }

    // Guards present_types and shown only.
    std::mutex mutex;
    std::vector<int> present_types;
    std::vector<DeviceState> shown;
    std::atomic<bool> enabled{true};
    std::atomic<int> disables{0}, wait_dialogs_closed{0};
};

}  // namespace kv::test

#pragma once
// Stands where the main window will: records what the worker asks of it.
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
        if (!enable) ++disables;
    }
    bool IsWindowVisible() const override { return visible; }
    int CurrentTab() const override { return tab; }
    uint32_t CurrentLightModeFlags() const override { return light_flags; }
    void ApplyProfile() override { ++profiles_applied; }
    void StartMusicEngine() override { ++music_started; }
    void CheckSoftwareVersion() override { ++software_checks; }
    void CheckFirmwareVersion() override { ++firmware_checks; }
    void DownloadSoftware() override { ++software_downloads; }
    void DownloadFirmware() override { ++firmware_downloads; }
    void LiveColourStep() override { ++live_steps; }
    void PlayMacro(int macroId) override {
        std::lock_guard lock(mutex);
        macros_played.push_back(macroId);
    }

    DeviceState LastShown() {
        std::lock_guard lock(mutex);
        return shown.empty() ? DeviceState{} : shown.back();
    }
    std::vector<int> MacrosPlayed() {
        std::lock_guard lock(mutex);
        return macros_played;
    }
    std::vector<int> PresentTypes() {
        std::lock_guard lock(mutex);
        return present_types;
    }

    std::mutex mutex;
    std::vector<int> present_types;
    std::vector<DeviceState> shown;
    std::vector<int> macros_played;
    std::atomic<bool> enabled{true};
    std::atomic<bool> visible{true};
    std::atomic<int> tab{0};
    std::atomic<uint32_t> light_flags{0};
    std::atomic<int> disables{0}, profiles_applied{0}, music_started{0}, software_checks{0}, firmware_checks{0},
        software_downloads{0}, firmware_downloads{0}, live_steps{0};
};

}  // namespace kv::test

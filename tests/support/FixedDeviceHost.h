#pragma once
// The main window's selections for the command sets, fixed: a current-family keyboard on the
// cable, profile 1, lighting mode 1, key-assignment tab. Enough for jobs to send real reports.
#include "device/IDeviceHost.h"

namespace kv::test {

class FixedDeviceHost : public IDeviceHost {
public:
    explicit FixedDeviceHost(int deviceType = 201, int connectionMode = 0)
        : device_type_(deviceType), connection_mode_(connectionMode) {}

    int CurrentDeviceType() const override { return device_type_; }
    int CurrentConnectionMode() const override { return connection_mode_; }
    int CurrentProfile() const override { return 1; }
    int CurrentLayer() const override { return 0; }
    int LightingProfile() const override { return 1; }
    int CurrentLightMode() const override { return 1; }
    int CustomSetIndex() const override { return 0; }
    int CurrentTab() const override { return 1; }
    uint32_t CurrentLightModeFlags() const override { return 0; }
    MusicLevelSettings MusicSettings() const override { return {}; }
    std::vector<KeyColour> PictureKeyColours() const override { return {}; }
    void SetAllPictureKeysColour(uint32_t) override {}
    void SetPictureKeyColour(int, uint32_t) override {}
    void SetLightModeColor(int, int) override {}
    void ReloadPagesAfterReset() override {}

private:
    int device_type_;
    int connection_mode_;
};

}  // namespace kv::test

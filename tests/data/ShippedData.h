#pragma once
// The data files as installed beside the executables, read with the program's own readers.
#include <string>
#include <vector>

#include "app/SoftwareConfig.h"

namespace kv::testdata {

inline std::string BinDir() { return KEYVANE_BIN_DIR; }

// Remembers what the full configuration read hands on.
class CatalogueRecorder : public ICatalogueSink {
public:
    std::vector<int> selected_models;
    int notification_registrations = 0;
    std::string version_label;
    std::string notice_label;

    void AddDevice(const std::string&, int, int, int, bool) override {}
    void AddSupportedDevice(int, int, const std::string&, int, int, const std::string&) override {}
    void SetVersionLabel(const std::string& text) override { version_label = text; }
    void SetNoticeLabel(const std::string& text) override { notice_label = text; }
    void SelectKeyboardModel(int deviceType) override { selected_models.push_back(deviceType); }
    void RegisterDeviceNotifications() override { ++notification_registrations; }
};

// The shipped catalogue, read in full.
inline SoftwareConfig ReadShippedConfig(CatalogueRecorder& sink) {
    SoftwareConfig config;
    config.ReadFull(ConfigPath(BinDir()), sink);
    return config;
}

}  // namespace kv::testdata

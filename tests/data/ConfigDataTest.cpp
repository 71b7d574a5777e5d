/*
 * Checks the configuration file shipped with the program, read through the test data helpers: its
 * name, version and service addresses, the models and connection modes it lists, and whether
 * device arrival would pick the right mode. UdevPath and the simulator's DevicePath build the
 * paths a device would report. FirstMatchingMode repeats the first-match walk over the mode list,
 * so each mode must be reached by its own paths and by no other mode's.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "tests/data/ShippedData.h"
#include "wire/SimProtocol.h"

namespace kv {
namespace {

using testdata::BinDir;

// Goes through unsigned char because toupper on a negative char is undefined.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The udev path of a hidraw node on a real machine, as the device notifier reports it.
std::string UdevPath(int vid, int pid, int interfaceNumber) {
    // The ids print as four upper-case hex digits, e.g. vid 6699 as 1A2B, and the interface number
    // follows "1.". Each path therefore carries both ids and the interface.
    char buf[200];
    std::snprintf(buf, sizeof buf,
                  "/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.%d/0003:%04X:%04X.0007/hidraw/hidraw3",
                  interfaceNumber, static_cast<unsigned>(vid), static_cast<unsigned>(pid));
    return buf;
}

// The first mode entry whose interface text occurs in the upper-cased path, as device
// arrival walks the mode list.
const CatalogueEntry* FirstMatchingMode(const std::vector<CatalogueEntry>& modes, const std::string& path) {
    // Matching is done on the upper-cased path, so an interface text containing lower-case letters
    // can never match.
    const std::string upper = Upper(path);
    for (const auto& m : modes)
        if (upper.find(m.hid_interface) != std::string::npos) return &m;
    return nullptr;
}

// For example "1.0.3" passes, while "", ".1", "1." and "1a" fail; repeated inner dots are not
// checked.
bool IsVersionText(const std::string& v) {
    if (v.empty() || v.front() == '.' || v.back() == '.') return false;
    return std::all_of(v.begin(), v.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '.'; });
}

TEST(ShippedConfig, NamesTheProgramAndItsServices) {
    EXPECT_EQ(SoftwareConfig::ReadSoftwareName(ConfigPath(BinDir())), std::optional<std::string>("Keyvane"));

    testdata::CatalogueRecorder sink;
    const SoftwareConfig config = testdata::ReadShippedConfig(sink);
    EXPECT_TRUE(IsVersionText(config.Version())) << config.Version();
    EXPECT_EQ(sink.version_label, "Ver: " + config.Version());
    EXPECT_FALSE(sink.notice_label.empty());
    EXPECT_EQ(config.WebsiteUrl().rfind("https://", 0), 0u) << config.WebsiteUrl();
    EXPECT_EQ(config.StoreUrl().rfind("https://", 0), 0u) << config.StoreUrl();
    // The update check appends "version" and the package names straight to this address.
    EXPECT_EQ(config.UpgradeUrl().rfind("https://", 0), 0u) << config.UpgradeUrl();
    EXPECT_EQ(config.UpgradeUrl().back(), '/');
    // The full read selects exactly one model, kFirstDeviceType, and registers for notifications
    // once.
    EXPECT_EQ(sink.selected_models, std::vector<int>{SoftwareConfig::kFirstDeviceType});
    EXPECT_EQ(sink.notification_registrations, 1);
}

TEST(ShippedConfig, OffersBothFamiliesWithTheirConnectionModes) {
    testdata::CatalogueRecorder sink;
    const SoftwareConfig config = testdata::ReadShippedConfig(sink);

    std::map<int, std::set<int>> modesByType;
    std::map<int, std::set<int>> pidsByType;
    for (const auto& m : config.ModeList()) {
        modesByType[m.device_type].insert(m.mode);
        pidsByType[m.device_type].insert(m.product_id);
    }
    ASSERT_NE(config.FindKeyboard(201), nullptr);
    EXPECT_EQ(modesByType[201], (std::set<int>{0, 1, 2}));
    EXPECT_EQ(pidsByType[201].size(), 3u) << "each connection mode needs its own product id";

    // Legacy models are those with device_type 200 or less, and at least one must be listed.
    const auto legacy = std::find_if(config.KeyboardList().begin(), config.KeyboardList().end(),
                                     [](const CatalogueEntry& k) { return k.device_type <= 200; });
    ASSERT_NE(legacy, config.KeyboardList().end());
    EXPECT_TRUE(modesByType[legacy->device_type].count(0)) << "the legacy model needs a cable mode";

    std::set<std::string> names, infos;
    for (const auto& k : config.KeyboardList()) {
        // A false second from insert marks a name already seen.
        EXPECT_TRUE(names.insert(k.name).second) << "two models would share one database: " << k.name;
        EXPECT_TRUE(infos.insert(k.device_info).second) << k.device_info;
    }
}

TEST(ShippedConfig, EveryModeIsFoundByItsOwnPathOnlyOnRealAndSimulatedBuses) {
    testdata::CatalogueRecorder sink;
    const SoftwareConfig config = testdata::ReadShippedConfig(sink);
    const auto& modes = config.ModeList();
    ASSERT_FALSE(modes.empty());

    std::set<std::pair<int, int>> ids;
    for (const auto& m : modes) {
        SCOPED_TRACE(m.name + " mode " + std::to_string(m.mode) + " [" + m.hid_interface + "]");
        EXPECT_GT(m.vendor_id, 0);
        EXPECT_LE(m.vendor_id, 0xFFFF);
        EXPECT_GT(m.product_id, 0);
        EXPECT_LE(m.product_id, 0xFFFF);
        EXPECT_TRUE(ids.insert({m.vendor_id, m.product_id}).second) << "ids shared with another mode";
        // The enumeration reports no product names, so a named mode would never be found.
        EXPECT_TRUE(m.name.empty()) << "product_name must stay empty";
        // Empty text occurs in every path: every HID device would look like this keyboard.
        ASSERT_FALSE(m.hid_interface.empty());

        // All four interface numbers must lead to the same mode, so an interface text cannot rely
        // on the interface digit alone.
        for (int iface : {0, 1, 2, 3}) {
            const std::string real = UdevPath(m.vendor_id, m.product_id, iface);
            sim::InterfaceEntry e{"kb1", false, static_cast<uint16_t>(m.vendor_id), static_cast<uint16_t>(m.product_id),
                                  iface};
            // The simulated bus must resolve to the same mode as the real one.
            const std::string simulated = sim::DevicePath("/tmp/kvsim", e);
            for (const std::string& path : {real, simulated}) {
                const CatalogueEntry* hit = FirstMatchingMode(modes, path);
                ASSERT_NE(hit, nullptr) << path;
                // Comparing addresses catches an earlier mode in the list claiming this path
                // first.
                EXPECT_EQ(hit, &m) << path << " is taken for " << hit->name << " mode " << hit->mode;
            }
        }
    }

    // A device of another vendor id with one of our product ids is not ours.
    EXPECT_EQ(FirstMatchingMode(modes, UdevPath(modes.front().vendor_id ^ 0x0100, modes.front().product_id, 1)),
              nullptr);
}

}  // namespace
}  // namespace kv

#pragma once
// The program's configuration file: its own identity (software name, version, web site,
// shop and update addresses, notice line) and the catalogue of supported keyboard models
// with their connection modes. Read only.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "app/ICatalogueSink.h"
#include "model/CatalogueEntry.h"

namespace kv {

// <programDir>/config.xml
std::string ConfigPath(const std::string& programDir);

class SoftwareConfig {
public:
    // The device type the main window selects first.
    static constexpr int kFirstDeviceType = 201;

    // The start-up read: the name attribute of software, which may stand anywhere among
    // the children of config. nullopt when the file, an element or the attribute is missing.
    static std::optional<std::string> ReadSoftwareName(const std::string& configPath);
    static std::optional<std::string> ParseSoftwareName(std::string_view bytes);

    // The full read: empties and refills the lists and kept values and tells the sink, in
    // file order; selects model 201 and registers for device notifications even when the
    // file is missing or malformed.
    void ReadFull(const std::string& configPath, ICatalogueSink& sink);
    // The same over the file's bytes; nullopt stands for a file that could not be read.
    void ParseFull(std::optional<std::string_view> bytes, ICatalogueSink& sink);

    const std::vector<CatalogueEntry>& KeyboardList() const { return keyboards_; }
    const std::vector<CatalogueEntry>& ModeList() const { return modes_; }
    std::vector<CatalogueEntry>& ModeList() { return modes_; }  // device detection marks present

    // The first keyboard entry with this device type, or nullptr.
    const CatalogueEntry* FindKeyboard(int deviceType) const;

    const std::string& Version() const { return version_; }
    const std::string& WebsiteUrl() const { return website_url_; }
    const std::string& StoreUrl() const { return store_url_; }
    const std::string& UpgradeUrl() const { return upgrade_url_; }
    // The maker's minisign public key (the upgrade element's public_key): an update package
    // runs only with its signature. Empty: no update ever runs.
    const std::string& UpgradePublicKey() const { return upgrade_public_key_; }
    const std::string& Notice() const { return notice_; }

private:
    void ReadCatalogue(pugi::xml_node deviceInfo, ICatalogueSink& sink);
    void ReadSoftware(pugi::xml_node software, ICatalogueSink& sink);

    std::vector<CatalogueEntry> keyboards_;
    std::vector<CatalogueEntry> modes_;
    std::string version_;
    std::string website_url_;
    std::string store_url_;
    std::string upgrade_url_;
    std::string upgrade_public_key_;
    std::string notice_;
};

}  // namespace kv

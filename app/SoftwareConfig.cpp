/*
 * Reads the configuration XML with pugixml in two ways. The start-up read pulls only the software
 * name. The full read clears every kept value, then walks the catalogue's keyboards and their
 * modes into two lists while telling the sink, then reads the software element. It always ends by
 * selecting model 201 and registering for device notifications.
 */
#include "app/SoftwareConfig.h"

#include "model/FileBytes.h"
#include "model/TextNumbers.h"
#include "model/XmlCursor.h"

namespace kv {
namespace {

bool Load(pugi::xml_document& doc, std::string_view bytes) {
    // Any parse error counts as failure. The encoding is detected from the bytes.
    return static_cast<bool>(doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_auto));
}

}  // namespace

std::string ConfigPath(const std::string& programDir) {
    std::string path = programDir;
    // Example: "/opt/kv" becomes "/opt/kv/config.xml", "/opt/kv/" is kept, and an empty folder
    // gives "config.xml".
    if (!path.empty() && path.back() != '/') path += '/';
    return path + "config.xml";
}

std::optional<std::string> SoftwareConfig::ReadSoftwareName(const std::string& configPath) {
    const std::optional<std::string> bytes = ReadFileBytes(configPath);
    if (!bytes) return std::nullopt;
    return ParseSoftwareName(*bytes);
}

std::optional<std::string> SoftwareConfig::ParseSoftwareName(std::string_view bytes) {
    pugi::xml_document doc;
    if (!Load(doc, bytes)) return std::nullopt;
    // Looked up through XmlCursor, whereas ParseFull requires the root element itself to be
    // config.
    const pugi::xml_node config = XmlCursor(doc).Find("config");
    if (!config) return std::nullopt;
    const pugi::xml_node software = XmlCursor(config).Find("software");
    if (!software) return std::nullopt;
    const pugi::xml_attribute name = software.attribute("name");
    if (!name) return std::nullopt;
    // A name that is present but empty gives an empty string, not nullopt.
    return std::string(name.value());
}

void SoftwareConfig::ReadFull(const std::string& configPath, ICatalogueSink& sink) {
    const std::optional<std::string> bytes = ReadFileBytes(configPath);
    if (!bytes) {
        // An unreadable file still reaches ParseFull, so the sink is still told to select and
        // register.
        ParseFull(std::nullopt, sink);
        return;
    }
    ParseFull(std::string_view(*bytes), sink);
}

void SoftwareConfig::ParseFull(std::optional<std::string_view> bytes, ICatalogueSink& sink) {
    // Cleared first so a second read does not add to the first. Elements the file lacks then leave
    // empty values.
    keyboards_.clear();
    modes_.clear();
    version_.clear();
    website_url_.clear();
    store_url_.clear();
    upgrade_url_.clear();
    upgrade_public_key_.clear();
    notice_.clear();

    pugi::xml_document doc;
    if (bytes && Load(doc, *bytes)) {
        const pugi::xml_node config = doc.document_element();
        // With any other root element nothing is read, but the two calls below still run.
        if (std::strcmp(config.name(), "config") == 0) {
            XmlCursor children(config);
            if (pugi::xml_node deviceInfo = children.Find("device.info")) ReadCatalogue(deviceInfo, sink);
            if (pugi::xml_node software = children.Find("software")) ReadSoftware(software, sink);
        }
    }
    // Selected even when the catalogue has no entry with this device type.
    sink.SelectKeyboardModel(kFirstDeviceType);
    sink.RegisterDeviceNotifications();
}

void SoftwareConfig::ReadCatalogue(pugi::xml_node deviceInfo, ICatalogueSink& sink) {
    XmlCursor keyboards(deviceInfo);
    while (pugi::xml_node keyboard = keyboards.Find("keyboard")) {
        CatalogueEntry entry;
        entry.name = keyboard.attribute("name").value();
        entry.device_type = ParseDecimalDigits(keyboard.attribute("device_type").value());
        entry.device_info = keyboard.attribute("device_info").value();
        keyboards_.push_back(entry);
        // The ids are still the fresh entry's defaults here, since only modes set them.
        sink.AddDevice(entry.name, entry.vendor_id, entry.product_id, entry.device_type, false);

        // The same entry is reused for each mode. Modes inherit the keyboard's device type and
        // device_info, while their name comes from product_name. The keyboard list keeps the
        // keyboard's own name because it was copied in above.
        XmlCursor modes(keyboard);
        while (pugi::xml_node mode = modes.Find("mode")) {
            entry.mode = ParseDecimalDigits(mode.attribute("value").value());
            entry.description = mode.attribute("desc").value();
            entry.vendor_id = ParseHex(mode.attribute("vid").value());
            entry.product_id = ParseHex(mode.attribute("pid").value());
            entry.name = mode.attribute("product_name").value();
            entry.hid_interface = mode.attribute("hid_interface").value();
            modes_.push_back(entry);
            sink.AddSupportedDevice(entry.vendor_id, entry.product_id, entry.name, entry.device_type, entry.mode,
                                    entry.hid_interface);
        }
    }
}

void SoftwareConfig::ReadSoftware(pugi::xml_node software, ICatalogueSink& sink) {
    version_ = software.attribute("version").value();
    // An absent version still gives the label "Ver: ".
    sink.SetVersionLabel("Ver: " + version_);
    XmlCursor children(software);
    if (pugi::xml_node website = children.Find("website")) website_url_ = website.attribute("url").value();
    // Absent elements leave their values empty, as cleared above.
    if (pugi::xml_node shop = children.Find("store")) store_url_ = shop.attribute("url").value();
    if (pugi::xml_node upgrade = children.Find("upgrade")) {
        upgrade_url_ = upgrade.attribute("url").value();
        upgrade_public_key_ = upgrade.attribute("public_key").value();
    }
    if (pugi::xml_node copyright = children.Find("copyright")) {
        notice_ = copyright.attribute("info").value();
        sink.SetNoticeLabel(notice_);
    }
}

const CatalogueEntry* SoftwareConfig::FindKeyboard(int deviceType) const {
    for (const CatalogueEntry& entry : keyboards_) {
        // The first match wins, so a later duplicate device type is never returned.
        if (entry.device_type == deviceType) return &entry;
    }
    return nullptr;
}

}  // namespace kv

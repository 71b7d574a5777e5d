/*
 * Tests the configuration reader. ParseFull walks an XML catalogue and tells an ICatalogueSink
 * about each keyboard model and its connection modes, then the version and notice labels, then a
 * model selection and a notification registration. It also keeps a model list, a mode list and the
 * service addresses for later queries. The cases show that elements are read in a fixed order,
 * that unreadable or missing input still yields the closing selection and registration, and that a
 * second read starts from empty lists. ParseSoftwareName can read the program name on its own,
 * without the full read.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/SoftwareConfig.h"

namespace kv {
namespace {

// Records what the full read hands on, one line per call, in order.
class RecordingSink : public ICatalogueSink {
public:
    std::vector<std::string> calls;

    // Device lines carry the model's vid and pid, which the expected calls show as 0 0 for every
    // model.
    void AddDevice(const std::string& name, int vid, int pid, int type, bool selected) override {
        calls.push_back("device " + name + " " + N(vid) + " " + N(pid) + " " + N(type) + (selected ? " selected" : ""));
    }
    void AddSupportedDevice(int vid, int pid, const std::string& product, int type, int mode,
                            const std::string& hidInterface) override {
        calls.push_back("supported " + N(vid) + " " + N(pid) + " [" + product + "] " + N(type) + " " + N(mode) + " [" +
                        hidInterface + "]");
    }
    void SetVersionLabel(const std::string& text) override { calls.push_back("version [" + text + "]"); }
    void SetNoticeLabel(const std::string& text) override { calls.push_back("notice [" + text + "]"); }
    void SelectKeyboardModel(int type) override { calls.push_back("select " + N(type)); }
    void RegisterDeviceNotifications() override { calls.push_back("notifications"); }

private:
    // Prints in decimal, so hex ids from the XML show up converted, e.g. 0x1A2B as 6699.
    static std::string N(int v) { return std::to_string(v); }
};

// Two models with three modes each. The mode attributes mix prefixes, letter case and bad digits
// to exercise the number parsing.
constexpr const char* kTwoModels = R"(<?xml version="1.0" encoding="utf-8"?>
<config>
  <device.info>
    <keyboard name="K1" device_type="201" device_info="k1_layout">
      <mode value="0" desc="cable" vid="0x1A2B" pid="3c4d" product_name="" hid_interface="mi_01"/>
      <mode value="1" desc="wireless" vid="1A2B" pid="0X3C4E" product_name="P1" hid_interface="mi_02"/>
      <mode value="2" desc="wireless 2" vid="1a2b" pid="0x3c4f"/>
    </keyboard>
    <keyboard name="K2" device_type="100" device_info="k2_layout">
      <mode value="0" vid="0xBEEF" pid="0x0001"/>
      <mode value="1" vid="zz" pid=""/>
      <mode value="2x" vid="0x12345" pid="0x1g"/>
    </keyboard>
  </device.info>
  <software name="Keyvane" version="1.0.3">
    <website url="https://web.example"/>
    <store url="https://shop.example"/>
    <upgrade url="https://update.example/" public_key="RWQf6LRCGA9i53mlYecO4IzT51TGPpvWucNSCh1CBM0QTaLn73Y7GFO3"/>
    <copyright info="(c) 2026 Keyvane"/>
  </software>
</config>
)";

TEST(SoftwareConfig, TwoModelsWithThreeModesEachInDocumentOrder) {
    SoftwareConfig config;
    RecordingSink sink;
    config.ParseFull(std::string_view(kTwoModels), sink);

    // Ids are read as hex with or without 0x or 0X, in either case: 0x1A2B, 1A2B and 1a2b all give
    // 6699, and 3c4d gives 15437. Text without hex digits ("zz" or empty) gives 0. Reading stops
    // at the first non-hex character, so "0x1g" gives 1. Values are not cut to 16 bits, so
    // "0x12345" gives 74565.
    const std::vector<std::string> expected = {
        "device K1 0 0 201",
        "supported 6699 15437 [] 201 0 [mi_01]",
        "supported 6699 15438 [P1] 201 1 [mi_02]",
        "supported 6699 15439 [] 201 2 []",
        "device K2 0 0 100",
        "supported 48879 1 [] 100 0 []",
        "supported 0 0 [] 100 1 []",
        "supported 74565 1 [] 100 2 []",
        "version [Ver: 1.0.3]",
        "notice [(c) 2026 Keyvane]",
        "select 201",
        "notifications",
    };
    EXPECT_EQ(sink.calls, expected);

    // The keyboard list holds one entry per model, with mode 0, vendor id 0 and spare_index -1.
    ASSERT_EQ(config.KeyboardList().size(), 2u);
    const CatalogueEntry& k2 = config.KeyboardList()[1];
    EXPECT_EQ(k2.name, "K2");
    EXPECT_EQ(k2.device_type, 100);
    EXPECT_EQ(k2.device_info, "k2_layout");
    EXPECT_EQ(k2.mode, 0);
    EXPECT_EQ(k2.vendor_id, 0);
    EXPECT_EQ(k2.spare_index, -1);

    // One entry per mode element inside a keyboard: three per model, including those with bad ids.
    ASSERT_EQ(config.ModeList().size(), 6u);
    const CatalogueEntry& second = config.ModeList()[1];
    EXPECT_EQ(second.name, "P1");  // product name replaces the model name
    EXPECT_EQ(second.device_info, "k1_layout");
    EXPECT_EQ(second.description, "wireless");
    EXPECT_EQ(second.mode, 1);
    // The next mode does not inherit the product name, description or interface.
    const CatalogueEntry& third = config.ModeList()[2];
    EXPECT_EQ(third.name, "");
    EXPECT_EQ(third.description, "wireless 2");
    EXPECT_EQ(third.hid_interface, "");
    for (const CatalogueEntry& e : config.ModeList()) {
        EXPECT_EQ(e.present, 0);
        EXPECT_EQ(e.spare_index, -1);
        EXPECT_EQ(e.spare_text, "");
    }
    // Like the ids, the mode value keeps its leading number and drops the rest.
    EXPECT_EQ(config.ModeList()[5].mode, 2);  // "2x"

    EXPECT_EQ(config.Version(), "1.0.3");
    EXPECT_EQ(config.WebsiteUrl(), "https://web.example");
    EXPECT_EQ(config.StoreUrl(), "https://shop.example");
    EXPECT_EQ(config.UpgradeUrl(), "https://update.example/");
    EXPECT_EQ(config.UpgradePublicKey(), "RWQf6LRCGA9i53mlYecO4IzT51TGPpvWucNSCh1CBM0QTaLn73Y7GFO3");
    ASSERT_NE(config.FindKeyboard(100), nullptr);
    EXPECT_EQ(config.FindKeyboard(100)->name, "K2");
    // FindKeyboard looks a model up by device_type and returns null for an unknown type.
    EXPECT_EQ(config.FindKeyboard(300), nullptr);
}

TEST(SoftwareConfig, ElementOrderDecidesWhatIsFound) {
    // Each case gives the calls the sink must receive and the three addresses expected afterwards,
    // where empty means not found. The software children are searched forward from the last one
    // found, and a missing child does not move the search on; that is why a store placed before
    // website is missed while the upgrade after it is found. Only the first device.info is read, a
    // software element before it is skipped, negative device types read as 0, and a wrong root,
    // malformed text or empty input yield only the closing two calls.
    struct Case {
        const char* what;
        const char* xml;
        std::vector<std::string> calls;
        const char* website;
        const char* shop;
        const char* upgrade;
    } cases[] = {
        {"software before device.info is not read",
         R"(<config><software name="S" version="9"><website url="w"/></software><device.info><keyboard name="K" device_type="201"/></device.info></config>)",
         {"device K 0 0 201", "select 201", "notifications"},
         "",
         "",
         ""},
        {"store before website is not found",
         R"(<config><software version=""><store url="s"/><website url="w"/><upgrade url="u"/></software></config>)",
         {"version [Ver: ]", "select 201", "notifications"},
         "w",
         "",
         "u"},
        {"a missing child leaves the position",
         R"(<config><software version="2"><website url="w"/><upgrade url="u"/><copyright info="c"/></software></config>)",
         {"version [Ver: 2]", "notice [c]", "select 201", "notifications"},
         "w",
         "",
         "u"},
        {"version without attribute still sets the label",
         R"(<config><device.info/><software/></config>)",
         {"version [Ver: ]", "select 201", "notifications"},
         "",
         "",
         ""},
        {"second device.info is ignored",
         R"(<config><device.info><keyboard name="A"/></device.info><device.info><keyboard name="B"/></device.info></config>)",
         {"device A 0 0 0", "select 201", "notifications"},
         "",
         "",
         ""},
        {"keyboard without modes, modes outside keyboards, foreign elements",
         R"(<config><device.info><mode value="1"/><x/><keyboard name="K" device_type="-201"/></device.info></config>)",
         {"device K 0 0 0", "select 201", "notifications"},
         "",
         "",
         ""},
        {"wrong root", R"(<settings><software version="1"/></settings>)", {"select 201", "notifications"}, "", "", ""},
        {"malformed", R"(<config><software version="1"></config>)", {"select 201", "notifications"}, "", "", ""},
        {"empty", "", {"select 201", "notifications"}, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh reader and sink per case, so no result carries over.
        SoftwareConfig config;
        RecordingSink sink;
        config.ParseFull(std::string_view(c.xml), sink);
        EXPECT_EQ(sink.calls, c.calls);
        EXPECT_EQ(config.WebsiteUrl(), c.website);
        EXPECT_EQ(config.StoreUrl(), c.shop);
        EXPECT_EQ(config.UpgradeUrl(), c.upgrade);
    }
}

TEST(SoftwareConfig, RereadEmptiesTheListsFirst) {
    SoftwareConfig config;
    RecordingSink sink;
    config.ParseFull(std::string_view(kTwoModels), sink);
    // Reading with no text at all still clears the lists, the version and the addresses left by
    // the first read.
    config.ParseFull(std::nullopt, sink);
    EXPECT_TRUE(config.KeyboardList().empty());
    EXPECT_TRUE(config.ModeList().empty());
    EXPECT_EQ(config.Version(), "");
    EXPECT_EQ(config.UpgradeUrl(), "");
}

TEST(SoftwareConfig, SoftwareNameAtStartUp) {
    // Unlike the full read, the name is found wherever software sits under config. The result is
    // nullopt when the attribute or element is missing, the root is wrong or the text is
    // malformed, and an empty string for an empty attribute. Entities and non-ASCII text come back
    // decoded.
    struct Case {
        const char* xml;
        std::optional<std::string> name;
    } cases[] = {
        {R"(<config><device.info/><software name="Keyvane"/></config>)", "Keyvane"},
        {R"(<config><software name="Early"/><device.info/></config>)", "Early"},  // any position
        {R"(<config><software name=""/></config>)", ""},
        {R"(<config><software/></config>)", std::nullopt},
        {R"(<config/>)", std::nullopt},
        {R"(<other><software name="X"/></other>)", std::nullopt},
        {R"(<config><software name="X">)", std::nullopt},
        {R"(<config><software name="Ação &amp; Cia"/></config>)", "Ação & Cia"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        EXPECT_EQ(SoftwareConfig::ParseSoftwareName(c.xml), c.name);
    }
}

TEST(SoftwareConfig, ReadsTheFileBesideTheProgram) {
    // The process id in the directory name keeps concurrent runs from sharing a file.
    const auto dir = std::filesystem::temp_directory_path() / ("kv_config_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = ConfigPath(dir.string());
    EXPECT_EQ(path, (dir / "config.xml").string());

    SoftwareConfig config;
    RecordingSink sink;
    // A missing file behaves like empty input: only the selection and registration calls are made.
    config.ReadFull(path, sink);  // missing file
    EXPECT_EQ(sink.calls, (std::vector<std::string>{"select 201", "notifications"}));
    EXPECT_EQ(SoftwareConfig::ReadSoftwareName(path), std::nullopt);

    std::ofstream(path, std::ios::binary) << kTwoModels;
    sink.calls.clear();
    config.ReadFull(path, sink);
    // Twelve calls, the same count as parsing the same text directly in the first test.
    EXPECT_EQ(sink.calls.size(), 12u);
    EXPECT_EQ(SoftwareConfig::ReadSoftwareName(path), "Keyvane");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kv

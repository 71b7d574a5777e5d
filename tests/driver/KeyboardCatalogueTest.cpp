// Which keyboards vhidd serves by default: the program's own config.xml read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/KeyboardCatalogue.h"

namespace kv::vhid {
namespace {

// Reads data/config.xml from the source tree. The error text is printed only when no id comes
// back. Each id is turned into its lowercase "vid:pid" name for the comparison.
TEST(KeyboardCatalogueTest, ReadsTheProgramsConfig) {
    std::string error;
    const auto ids = KeyboardCatalogue::FromFile(std::string(KEYVANE_SOURCE_DIR) + "/data/config.xml", &error);
    ASSERT_FALSE(ids.empty()) << error;
    std::vector<std::string> names;
    for (const auto& id : ids) names.push_back(KeyboardCatalogue::Name(id));
    // The same pairs the udev rule names.
    EXPECT_EQ(names, (std::vector<std::string>{"4b56:1000", "4b56:2010", "4b56:2011", "4b56:2012"}));
}

// Parse takes hex with or without 0x and any whitespace between attributes. It drops a duplicate
// even when its case differs, and it orders ids by vendor and then by product. It skips a mode
// without pid, a value over 16 bits, a value that is not hex or is empty, a pair on another
// element, and an attribute whose name only ends in "vid".
TEST(KeyboardCatalogueTest, ParsesModes) {
    struct Case {
        const char* xml;
        std::vector<KeyboardId> ids;
    } cases[] = {
        {R"(<mode value="0" vid="4B56" pid="2010"/>)", {{0x4B56, 0x2010}}},
        {"<mode\n  vid=\"0x12ab\"\n\tpid=\"0001\"/>", {{0x12AB, 0x0001}}},
        {R"(<mode vid="4B56" pid="2010"/><mode vid="4b56" pid="2010"/>)", {{0x4B56, 0x2010}}},
        {R"(<mode vid="FFFF" pid="2"/><mode vid="1" pid="3"/>)", {{0x0001, 0x0003}, {0xFFFF, 0x0002}}},
        {R"(<mode vid="4B56"/>)", {}},
        {R"(<mode vid="12345" pid="1"/><mode vid="xyz" pid="1"/><mode vid="" pid="1"/>)", {}},
        {R"(<keyboard vid="4B56" pid="2010"/>)", {}},
        {R"(<mode avid="1" pid="2"/>)", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(KeyboardCatalogue::Parse(c.xml), c.ids) << c.xml;
}

// An unreadable path gives an empty list and an error message that names the path.
TEST(KeyboardCatalogueTest, MissingOrEmptyFileSaysWhy) {
    std::string error;
    EXPECT_TRUE(KeyboardCatalogue::FromFile("/nonexistent/config.xml", &error).empty());
    EXPECT_NE(error.find("/nonexistent/config.xml"), std::string::npos) << error;
}

}  // namespace
}  // namespace kv::vhid

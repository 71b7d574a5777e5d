// The readers take exchange files as outside input: tolerant where the files allow it, a
// clear error otherwise, and never a half-filled result.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "ExchangePrint.h"
#include "macros/MacroFileReader.h"
#include "macros/ProfileFileReader.h"
#include "macros/XmlInput.h"

namespace kv {
namespace {

// Declaration ending in CRLF, prefixed to most inputs; several tests also parse without it.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";

// Builds a profile with one real item followed by depth nested <a> elements; depth 2 gives
// <a><a></a></a> before </profile>.
std::string Nested(int depth) {
    std::string s = kDecl + "<profile><keyitems><item key_code=\"1\"/></keyitems>";
    for (int i = 0; i < depth; ++i) s += "<a>";
    for (int i = 0; i < depth; ++i) s += "</a>";
    return s + "</profile>";
}

// Starts with the FF FE byte order mark and follows each byte with a zero byte, which is UTF-16LE
// only for ASCII input.
std::string Utf16Le(const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (const char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// Each input is parsed both as a profile and as a macro file, and the expected error can differ
// between the two readers. A file with the other reader's root reports WrongRoot even when its
// text is badly encoded. The Shift_JIS bytes fail as BadEncoding because that declaration is not
// converted. One byte over kMaxFileBytes is TooLarge even when it is only spaces.
TEST(ExchangeRead, BadInputsGiveAClearErrorAndLeaveTheOutputAlone) {
    const std::string good = kDecl + "<profile><keyitems><item key_code=\"4\"/></keyitems></profile>";
    const struct {
        const char* what;
        std::string bytes;
        ExchangeError profile;  // as a profile file
        ExchangeError macro;    // as a macro file
    } cases[] = {
        {"empty", "", ExchangeError::Malformed, ExchangeError::Malformed},
        {"plain text", "hello", ExchangeError::Malformed, ExchangeError::Malformed},
        {"declaration only", kDecl, ExchangeError::Malformed, ExchangeError::Malformed},
        {"truncated", good.substr(0, good.size() - 12), ExchangeError::Malformed, ExchangeError::Malformed},
        {"unclosed attribute", kDecl + "<macro><macroinfo times=\"3/></macro>", ExchangeError::Malformed,
         ExchangeError::Malformed},
        {"mismatched end tag", kDecl + "<macro><macroitems></macroinfo></macro>", ExchangeError::Malformed,
         ExchangeError::Malformed},
        {"two roots", kDecl + "<macro/><macro/>", ExchangeError::Malformed, ExchangeError::Malformed},
        {"profile root", good, ExchangeError::None, ExchangeError::WrongRoot},
        {"macro root", kDecl + "<macro><macroinfo times=\"1\"/></macro>", ExchangeError::WrongRoot,
         ExchangeError::None},
        {"names are case-sensitive", kDecl + "<Profile/>", ExchangeError::WrongRoot, ExchangeError::WrongRoot},
        {"other root", kDecl + "<device.info/>", ExchangeError::WrongRoot, ExchangeError::WrongRoot},
        {"bad UTF-8 in a profile text",
         kDecl + "<profile><keyitems><item layout_desc=\"a\xC3\x28\"/></keyitems></profile>",
         ExchangeError::BadEncoding, ExchangeError::WrongRoot},
        {"bad UTF-8 in a macro event", kDecl + "<macro><macroitems><item desc=\"\xFF\"/></macroitems></macro>",
         ExchangeError::WrongRoot, ExchangeError::BadEncoding},
        {"Shift_JIS bytes under a declaration we do not convert",
         "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><macro><macroinfo name=\"\x83\x41\"/></macro>",
         ExchangeError::WrongRoot, ExchangeError::BadEncoding},
        {"huge", std::string(XmlInput::kMaxFileBytes + 1, ' '), ExchangeError::TooLarge, ExchangeError::TooLarge},
    };
    // Outputs start with marker values (a name and one record), so any write made before a failed
    // parse is visible.
    for (const auto& c : cases) {
        ProfileExchange p;
        p.name = "untouched";
        MacroExchange m;
        m.info.name = "untouched";
        m.records.resize(1);
        EXPECT_EQ(ProfileFileReader::Parse(c.bytes, p), c.profile) << c.what;
        EXPECT_EQ(MacroFileReader::Parse(c.bytes, m), c.macro) << c.what;
        // On failure the name must stay the marker, and no items or records may be added or
        // dropped.
        if (c.profile != ExchangeError::None) {
            EXPECT_EQ(p.name, "untouched") << c.what;
            EXPECT_TRUE(p.items.empty()) << c.what;
        }
        if (c.macro != ExchangeError::None) {
            EXPECT_EQ(m.info.name, "untouched") << c.what;
            EXPECT_EQ(m.records.size(), 1u) << c.what;
        }
    }
}

// Nesting 200000 levels deep, after the item, must still parse and keep that one item.
TEST(ExchangeRead, DeepNestingIsSkippedNotFollowed) {
    ProfileExchange p;
    ASSERT_EQ(ProfileFileReader::Parse(Nested(200000), p), ExchangeError::None);
    ASSERT_EQ(p.items.size(), 1u);
    EXPECT_EQ(p.items[0].key_code, 1);
}

// The same text goes into a macroinfo times attribute and an event value, so both attributes must
// read numbers the same way.
TEST(ExchangeRead, NumbersAreReadByTheirLeadingDigits) {
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"42", 42},
        {"-7", -7},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {" 9", 9},
        {"0x1F", 0},
        {"3.9", 3},
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
    };
    // The expected values trace a leading-digits read: " 9" skips the space, "12abc" and "3.9"
    // stop at the first non-digit, "0x1F" stops at the x after 0, "" and "abc" give 0, and
    // eleven-digit values clamp to INT_MAX or INT_MIN.
    for (const auto& c : cases) {
        MacroExchange m;
        const std::string bytes = kDecl + "<macro><macroinfo times=\"" + c.text + "\"/><macroitems><item value=\"" +
                                  c.text + "\"/></macroitems></macro>";
        ASSERT_EQ(MacroFileReader::Parse(bytes, m), ExchangeError::None) << c.text;
        EXPECT_EQ(m.info.play_times, c.value) << c.text;
        ASSERT_EQ(m.records.size(), 1u);
        EXPECT_EQ(m.records[0].value, c.value) << c.text;
    }
}

TEST(ExchangeRead, ProfileFileToleratesLayoutAndMissingParts) {
    // No declaration, LF and tab whitespace, a comment, unknown elements and attributes,
    // missing attributes, and a second keyitems that does not count.
    const std::string bytes =
        "<profile>\n\t<!-- saved by hand -->\n<extra a='1'/>\n"
        "<keyitems>\n\t<item key_code='8' macro_type='3' macro_value='7' colour='red'/>\n"
        "\t<other/>\n\t<item/>\n</keyitems>\n"
        "<keyitems><item key_code='99'/></keyitems>\n"
        "<macroinfo name='first' macro_id='7'><macroitems><item desc='x' type='2'/></macroitems>"
        "<macroitems><item/></macroitems></macroinfo>\n"
        "<macroinfo macro_id='7'/>\n"
        "</profile>";
    // Parsed with no declaration and with single-quoted attributes.
    ProfileExchange p;
    ASSERT_EQ(ProfileFileReader::Parse(bytes, p), ExchangeError::None);
    EXPECT_EQ(p.name, "") << "no profileinfo reads as an empty name";
    // Two items: the one with attributes and the bare <item/>; <other/> and the second keyitems
    // are not read.
    ASSERT_EQ(p.items.size(), 2u);
    EXPECT_EQ(std::tie(p.items[0].key_code, p.items[0].macro_type, p.items[0].macro_value), std::make_tuple(8, 3, 7));
    // The bare item reads key_code 0 and an empty layout_desc.
    EXPECT_EQ(std::tie(p.items[1].key_code, p.items[1].layout_desc), std::make_tuple(0, std::string()));
    ASSERT_EQ(p.macros.size(), 2u) << "a repeated macro id is kept twice";
    EXPECT_EQ(p.macros[0].info.name, "first");
    ASSERT_EQ(p.macros[0].records.size(), 1u) << "only the first macroitems counts";
    EXPECT_EQ(p.macros[0].records[0].type, 2);
    // The second macroinfo keeps its id 7, with an empty name and no records.
    EXPECT_EQ(std::tie(p.macros[1].info.macro_id, p.macros[1].info.name), std::make_tuple(7, std::string()));
    EXPECT_TRUE(p.macros[1].records.empty());
}

// Events inside or before macroinfo are not counted; with no macroinfo at all, every item in
// macroitems counts and other children are skipped.
TEST(ExchangeRead, MacroEventsCountOnlyBesideAndAfterMacroinfo) {
    const struct {
        const char* what;
        std::string body;
        size_t events;
    } cases[] = {
        {"beside, after", "<macroinfo times='2'/><macroitems><item/><item/></macroitems>", 2},
        {"inside macroinfo (the profile file's shape)",
         "<macroinfo times='2'><macroitems><item/></macroitems></macroinfo>", 0},
        {"before macroinfo", "<macroitems><item/></macroitems><macroinfo times='2'/>", 0},
        {"without macroinfo", "<macroitems><item/><junk/><item/><item/></macroitems>", 3},
    };
    for (const auto& c : cases) {
        MacroExchange m;
        // No declaration is given, so these files must parse without one.
        ASSERT_EQ(MacroFileReader::Parse("<macro>" + c.body + "</macro>", m), ExchangeError::None) << c.what;
        EXPECT_EQ(m.records.size(), c.events) << c.what;
        // record_index numbers the kept events from 0 in order, so the skipped <junk/> takes no
        // index.
        for (size_t i = 0; i < m.records.size(); ++i) EXPECT_EQ(m.records[i].record_index, static_cast<int>(i));
    }
}

TEST(ExchangeRead, MacroinfoWithoutAttributesReadsZeros) {
    MacroExchange m;
    // Marker count, so an absent times attribute must reset to 0 rather than keep the old value.
    m.info.play_times = 5;
    ASSERT_EQ(MacroFileReader::Parse(kDecl + "<macro><macroinfo/><macroitems/></macro>", m), ExchangeError::None);
    EXPECT_EQ(std::tie(m.info.play_times, m.info.delay_type, m.info.delay_time, m.info.name),
              std::make_tuple(0, 0, 0, std::string()));
}

// Three encodings of the same name, chosen by byte order mark first and by declaration otherwise,
// must all come out as the same UTF-8 bytes.
TEST(ExchangeRead, EncodingFollowsByteOrderMarkThenDeclaration) {
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"UTF-8 with BOM", "\xEF\xBB\xBF<macro><macroinfo name=\"caf\xC3\xA9\"/></macro>"},
        {"UTF-16LE with BOM",
         Utf16Le("<macro><macroinfo name=\"caf") + std::string("\xE9\x00", 2) + Utf16Le("\"/></macro>").substr(2)},
        {"Latin-1 declared",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><macro><macroinfo name=\"caf\xE9\"/></macro>"},
    };
    for (const auto& c : cases) {
        MacroExchange m;
        ASSERT_EQ(MacroFileReader::Parse(c.bytes, m), ExchangeError::None) << c.what;
        // The name is compared as UTF-8, C3 A9 for é, whatever the file's encoding.
        EXPECT_EQ(m.info.name, "caf\xC3\xA9") << c.what;
    }
}

}  // namespace
}  // namespace kv

// The exchange files' exact bytes, checked against files written by hand, and read-back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ExchangePrint.h"
#include "macros/MacroFileReader.h"
#include "macros/MacroFileWriter.h"
#include "macros/ProfileFileReader.h"
#include "macros/ProfileFileWriter.h"
#include "macros/XmlByteWriter.h"
#include "macros/XmlInput.h"

namespace kv {
namespace {

// Read in binary so the CRLF line ends the writers emit are compared byte for byte. A missing file
// is flagged as a test failure and yields an empty string.
std::string SlurpFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// KV_EXCHANGE_GOLDEN is the folder of hand-written reference files, supplied to the build as a
// macro.
std::string Golden(const std::string& name) { return SlurpFile(std::string(KV_EXCHANGE_GOLDEN) + "/" + name); }

// key_id and profile get nonzero values on purpose, so that the read-back test can show they come
// back as 0.
KeyMacroData Item(int key, int layoutValue, std::string layoutDesc, int type, int value, int value2, int value3,
                  std::string desc) {
    KeyMacroData d;
    d.key_id = 900 + key;  // not carried by the file
    d.profile = 3;         // not carried either
    d.key_code = key;
    d.layout_value = layoutValue;
    d.layout_desc = std::move(layoutDesc);
    d.macro_type = type;
    d.macro_value = value;
    d.macro_value2 = value2;
    d.macro_value3 = value3;
    d.macro_desc = std::move(desc);
    return d;
}

// record_id 50+index and macro_id 7 are nonzero for the same reason; the field order is record_id,
// macro_id, type, index, value, delay, desc.
MacroRecord Event(int index, std::string desc, int type, int value, int delay) {
    return {50 + index, 7, type, index, value, delay, std::move(desc)};
}

// The name holds &, <, >, both kinds of quote and non-ASCII text, so every escaping path of the
// writer reaches the reference file.
ProfileExchange SampleProfile() {
    ProfileExchange p;
    p.name = "Spiel & <Grüße> \"1\" '2' 日本";
    // The items cover an empty layout and an empty description, and value2 and value3 at -1 and
    // INT_MAX, to pin down how signed extremes are printed.
    p.items = {Item(4, 65, "A", 2, 5, 0, 0, "B"), Item(5, 66, "B & C", 3, 7, -1, 2147483647, "Makro <7> ü"),
               Item(6, 67, "", 3, 9, 0, 0, "")};
    MacroExchange seven;
    seven.info = {7, "Makro <7> ü", 4, 2, 1, 25};  // link_count 4 is not carried
    seven.records = {Event(0, "A", 2, 65, 10), Event(1, "'A'", 3, 65, 0)};
    // Item 6 refers to macro 9, for which this default entry stands in the file with an empty name
    // and zeros.
    MacroExchange missing;  // id 9 has no macro row: empty name and zeros
    p.macros = {seven, missing};
    return p;
}

MacroExchange SampleMacro() {
    MacroExchange m;
    m.info = {12, "Copy & <paste> \"x\" 'y' — 複製", 1, 3, 2, 40};
    // The last delay is -3. The writer and reader pass it through unchanged; only import into a
    // store brings delays into range.
    m.records = {Event(0, "Ctrl", 2, 17, 5), Event(1, "C & V", 2, 67, 12), Event(2, "C & V", 3, 67, 0),
                 Event(3, "Ctrl", 3, 17, -3)};
    return m;
}

TEST(ExchangeWrite, FilesMatchHandWrittenBytes) {
    ProfileExchange empty;
    empty.name = "Leer";
    const struct {
        const char* golden;
        std::string bytes;
    } cases[] = {
        {"profile.xml", ProfileFileWriter::Build(SampleProfile())},
        {"profile-empty.xml", ProfileFileWriter::Build(empty)},
        {"macro.xml", MacroFileWriter::Build(SampleMacro())},
        {"macro-empty.xml", MacroFileWriter::Build(MacroExchange{})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.bytes, Golden(c.golden)) << c.golden;
    }
}

// Tab, CR, LF and byte 1 must be written as numeric character references. Written raw, an XML
// reader would normalize them in an attribute value or reject byte 1.
TEST(ExchangeWrite, ControlCharactersSurviveAsReferences) {
    XmlByteWriter out;
    out.Begin("e");
    out.Attribute("t", std::string("a\tb\r\nc\x01", 7));
    out.EndEmpty();
    // EndEmpty closes the element with " />" and a CRLF.
    EXPECT_NE(out.bytes().find("t=\"a&#9;b&#13;&#10;c&#1;\" />\r\n"), std::string::npos) << out.bytes();
}

TEST(ExchangeWrite, ProfileReadsBackAsWritten) {
    ProfileExchange p = SampleProfile();
    // A tab and a newline would become spaces through attribute-value normalization unless written
    // as references, so the name checks that they return exactly.
    p.name += "\tline\nbreak";
    ProfileExchange back;
    ASSERT_EQ(ProfileFileReader::Parse(ProfileFileWriter::Build(p), back), ExchangeError::None);
    EXPECT_EQ(back.name, p.name);
    ASSERT_EQ(back.items.size(), p.items.size());
    for (size_t i = 0; i < p.items.size(); ++i) {
        const KeyMacroData& a = p.items[i];
        const KeyMacroData& b = back.items[i];
        EXPECT_EQ(std::tie(b.fn_layer, b.key_code, b.layout_value, b.layout_desc, b.macro_type, b.macro_value,
                           b.macro_value2, b.macro_value3, b.macro_desc),
                  std::tie(a.fn_layer, a.key_code, a.layout_value, a.layout_desc, a.macro_type, a.macro_value,
                           a.macro_value2, a.macro_value3, a.macro_desc));
        // The profile file has no place for row ids, so the reader leaves them at 0.
        EXPECT_EQ(std::tie(b.key_id, b.profile), std::make_tuple(0, 0)) << "row ids are not carried";
    }
    ASSERT_EQ(back.macros.size(), 2u);
    const MacroData& info = back.macros[0].info;
    EXPECT_EQ(std::tie(info.macro_id, info.name, info.link_count, info.play_times, info.delay_type, info.delay_time),
              std::make_tuple(7, std::string("Makro <7> ü"), 0, 2, 1, 25));
    ASSERT_EQ(back.macros[0].records.size(), 2u);
    EXPECT_EQ(back.macros[0].records[1].desc, "'A'");
    EXPECT_TRUE(back.macros[1].records.empty());
}

TEST(ExchangeWrite, MacroReadsBackAsWritten) {
    const MacroExchange m = SampleMacro();
    MacroExchange back;
    ASSERT_EQ(MacroFileReader::Parse(MacroFileWriter::Build(m), back), ExchangeError::None);
    EXPECT_EQ(std::tie(back.info.name, back.info.play_times, back.info.delay_type, back.info.delay_time),
              std::tie(m.info.name, m.info.play_times, m.info.delay_type, m.info.delay_time));
    EXPECT_EQ(back.info.macro_id, 0) << "the macro file carries no id";
    ASSERT_EQ(back.records.size(), m.records.size());
    for (size_t i = 0; i < m.records.size(); ++i) {
        const MacroRecord& a = m.records[i];
        const MacroRecord& b = back.records[i];
        EXPECT_EQ(std::tie(b.desc, b.type, b.value, b.delay_time), std::tie(a.desc, a.type, a.value, a.delay_time));
        // record_index is set from each event's position in the file.
        EXPECT_EQ(b.record_index, static_cast<int>(i));
        EXPECT_EQ(std::tie(b.record_id, b.macro_id), std::make_tuple(0, 0));
    }
}

// A new file gets 0666 minus the umask: 077 gives 0600, 002 gives 0664 and 022 gives 0644. The
// process umask is saved first and restored after, so other tests are unaffected.
TEST(ExchangeWrite, ANewFileGetsTheModeTheUmaskGives) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kv-exchange-mode-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const mode_t saved = ::umask(022);
    for (const auto& [mask, expected] : {std::pair{mode_t(077), 0600}, {mode_t(002), 0664}, {mode_t(022), 0644}}) {
        ::umask(mask);
        const std::string path = (dir / ("m" + std::to_string(mask) + ".xml")).string();
        ASSERT_TRUE(MacroFileWriter::Save(path, SampleMacro()));
        EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms(expected))
            << "umask " << std::oct << mask;
    }
    ::umask(saved);
    std::filesystem::remove_all(dir);
}

// Save and Read are run against real files, including the failure cases a path can produce.
TEST(ExchangeWrite, SaveAndReadThroughFiles) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kv-exchange-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string macroPath = (dir / "m.xml").string();
    const std::string profilePath = (dir / "p.xml").string();
    ASSERT_TRUE(MacroFileWriter::Save(macroPath, SampleMacro()));
    ASSERT_TRUE(ProfileFileWriter::Save(profilePath, SampleProfile()));
    MacroExchange m;
    ProfileExchange p;
    EXPECT_EQ(MacroFileReader::Read(macroPath, m), ExchangeError::None);
    EXPECT_EQ(m.records.size(), 4u);
    EXPECT_EQ(ProfileFileReader::Read(profilePath, p), ExchangeError::None);
    EXPECT_EQ(p.items.size(), 3u);
    // Saving into a folder that does not exist reports failure.
    EXPECT_FALSE(MacroFileWriter::Save((dir / "no-such" / "m.xml").string(), SampleMacro()));

    // A failed write leaves the file that was there, and no temporary file.
    const std::string before = SlurpFile(macroPath);
    // A folder stands where the file should go, so Save must fail rather than replace it.
    std::filesystem::create_directories(dir / "taken.xml");
    EXPECT_FALSE(MacroFileWriter::Save((dir / "taken.xml").string(), SampleMacro())) << "a folder is no file";
    // A mode other than the umask default, so that a mode kept on replacement can be told apart
    // from a fresh file's.
    std::filesystem::permissions(macroPath, std::filesystem::perms(0640));
    std::filesystem::create_symlink("m.xml", dir / "link.xml");
    // Saving through a symlink writes to its target m.xml, now with profile bytes, and leaves the
    // link itself in place.
    ASSERT_TRUE(ProfileFileWriter::Save((dir / "link.xml").string(), SampleProfile())) << "through a link";
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.xml"));
    EXPECT_NE(SlurpFile(macroPath), before) << "the link's target is replaced";
    EXPECT_EQ(std::filesystem::status(macroPath).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0640))
        << "a replaced file keeps its mode";
    // Writing the macro again must give exactly the bytes saved first, which shows Save is
    // deterministic.
    ASSERT_TRUE(MacroFileWriter::Save(macroPath, SampleMacro()));
    EXPECT_EQ(SlurpFile(macroPath), before);
    // Any entry whose name starts with a dot counts as a leftover temporary file from a failed or
    // replaced write.
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        EXPECT_NE(entry.path().filename().string().front(), '.') << "left behind: " << entry.path();
    EXPECT_EQ(MacroFileReader::Read((dir / "absent.xml").string(), m), ExchangeError::Unreadable);
    EXPECT_EQ(MacroFileReader::Read(dir.string(), m), ExchangeError::Unreadable) << "a folder";
    const std::string fifo = (dir / "pipe.xml").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a pipe for reading with no writer would block, so Read must report Unreadable
    // instead.
    EXPECT_EQ(MacroFileReader::Read(fifo, m), ExchangeError::Unreadable) << "a pipe is not waited on";
    // /dev/zero never ends, so Read has to give up with Unreadable rather than read without limit.
    EXPECT_EQ(ProfileFileReader::Read("/dev/zero", p), ExchangeError::Unreadable) << "an endless device";
    const std::filesystem::path big = dir / "big.xml";
    std::filesystem::copy_file(macroPath, big);
    // One byte over XmlInput::kMaxFileBytes is the smallest file that must be refused as TooLarge.
    std::filesystem::resize_file(big, XmlInput::kMaxFileBytes + 1);  // sparse: costs no disk
    EXPECT_EQ(MacroFileReader::Read(big.string(), m), ExchangeError::TooLarge);
    // m still holds the four records from the earlier Read, so a refused file does not clear the
    // output.
    EXPECT_EQ(m.records.size(), 4u) << "the earlier result is left alone";
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kv

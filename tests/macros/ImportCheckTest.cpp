// What of an imported profile file is kept, against a real store file: each row of a small
// file is one case, and a file with nothing usable stores nothing.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "ExchangePrint.h"
#include "macros/ExchangeStore.h"
#include "macros/ImportCheck.h"
#include "macros/ProfileFileReader.h"
#include "store/ProfileStore.h"

namespace kv {
namespace {

using Reason = ImportCheck::Reason;

// The only key codes the rules below accept; any other code is an unknown key.
constexpr int kKeyA = 4, kKeyB = 5, kKeyC = 6;

// Builds one raw item row with zeroed layout and extra values. desc is inserted without escaping,
// so callers pass only plain text.
std::string Item(int layer, int key, int kind, int value, const std::string& desc = "d") {
    return "<item fn_layer=\"" + std::to_string(layer) + "\" key_code=\"" + std::to_string(key) +
           "\" layout_value=\"0\" layout_desc=\"\" macro_type=\"" + std::to_string(kind) + "\" macro_value=\"" +
           std::to_string(value) + "\" macro_value2=\"0\" macro_value3=\"0\" macro_desc=\"" + desc + "\"/>\r\n";
}

// A minimal profile file with CRLF line ends; any macro elements go after keyitems, inside the
// profile element.
std::string ProfileFile(const std::string& items, const std::string& macros = {}) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<profile>\r\n<profileinfo name=\"P\"/>\r\n<keyitems>\r\n" +
           items + "</keyitems>\r\n" + macros + "</profile>\r\n";
}

// A macro the file brings along, played 500 times: brought down to 99.
const std::string kMacro =
    "<macroinfo name=\"M\" macro_id=\"7\" times=\"500\" type=\"1\" delaytime=\"20\">\r\n<macroitems>\r\n"
    "<item desc=\"A\" type=\"2\" value=\"65\" delay_time=\"10\"/>\r\n</macroitems>\r\n</macroinfo>\r\n";

class ImportCheckTest : public ::testing::Test {
protected:
    // Each AddKeyOtherData row is a target a key of kind 8 to 11 can refer to through its
    // macro_value. The last argument is the kind, and a kind 11 row holds a profile id as text:
    // that of target, a missing 999, or one with a trailing "x".
    ImportCheckTest() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kv-importcheck-XXXXXX").string();
        root_ = std::string(::mkdtemp(pattern.data())) + "/";
        std::filesystem::create_directory(root_ + "db");
        EXPECT_TRUE(store.OpenDeviceDatabase(root_, "kb"));
        target = store.AddProfile({0, "Work", "", 0, 0});
        program = store.AddKeyOtherData("Editor", "/usr/bin/editor", 8);
        relative = store.AddKeyOtherData("Editor", "editor", 8);
        newline = store.AddKeyOtherData("Editor", "/usr/bin/ok\n/bin/rm", 8);
        site = store.AddKeyOtherData("https://example.org/a", "", 9);
        script = store.AddKeyOtherData("javascript:alert(1)", "", 9);
        text = store.AddKeyOtherData("hello there", "", 10);
        emptyText = store.AddKeyOtherData("", "", 10);
        toWork = store.AddKeyOtherData("Work", std::to_string(target), 11);
        toNowhere = store.AddKeyOtherData("Gone", "999", 11);
        notANumber = store.AddKeyOtherData("Work", std::to_string(target) + "x", 11);
    }
    ~ImportCheckTest() override {
        store.Close();
        std::filesystem::remove_all(root_);
    }

    // Writes the bytes exactly as given, so the file holds whatever the test built, valid or not.
    std::string Write(const std::string& name, const std::string& bytes) const {
        const std::string path = root_ + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    ImportCheck::Rules Rules(ExchangeStore& ex) {
        // The platform's own rule is tested with it; here an address is one with an http(s) scheme.
        return ex.RulesFor({kKeyA, kKeyB, kKeyC}, [](const std::string& address) -> std::optional<std::string> {
            if (address.rfind("http://", 0) == 0 || address.rfind("https://", 0) == 0) return address;
            return std::nullopt;
        });
    }
    // Any name other than "profiles" counts macros.
    int Count(const std::string& table) {
        std::vector<ProfileData> profiles;
        std::vector<MacroData> macros;
        return table == "profiles" ? store.LoadProfiles(profiles) : store.LoadMacros(macros);
    }

    ProfileStore store{SQLiteDB::Durability::WalNormal};
    // Row ids filled in by the constructor; the cases table reads them, so it is built inside the
    // test rather than at namespace scope.
    int target = 0, program = 0, relative = 0, newline = 0, site = 0, script = 0, text = 0, emptyText = 0, toWork = 0,
        toNowhere = 0, notANumber = 0;

private:
    std::string root_;
};

// Each case is its own one-row file, parsed and checked without touching the store. So each reason
// is shown alone, and a refused row also leaves NothingToStore true.
TEST_F(ImportCheckTest, EachRowIsKeptOrLeftOutForItsReason) {
    const struct {
        const char* what;
        int layer, key, kind, value;
        std::optional<Reason> refused;  // nothing: kept
        const char* does;               // what a kept row of kinds 8 to 11 would do
    } cases[] = {
        {"a key function", 0, kKeyA, 2, 30, std::nullopt, ""},
        {"a macro", 0, kKeyA, 3, 7, std::nullopt, ""},
        {"disabled", 0, kKeyA, 1, 1, std::nullopt, ""},
        {"layer 1", 1, kKeyA, 2, 30, Reason::OtherLayer, ""},
        {"layer -1", -1, kKeyA, 2, 30, Reason::OtherLayer, ""},
        {"a key this keyboard lacks", 0, 200, 2, 30, Reason::UnknownKey, ""},
        {"key code 0", 0, 0, 2, 30, Reason::UnknownKey, ""},
        {"kind 0", 0, kKeyA, 0, 30, Reason::UnknownKind, ""},
        {"kind 4 (no such kind)", 0, kKeyA, 4, 30, Reason::UnknownKind, ""},
        {"kind 13", 0, kKeyA, 13, 30, Reason::UnknownKind, ""},
        {"a program", 0, kKeyA, 8, program, std::nullopt, "/usr/bin/editor"},
        {"a relative program path", 0, kKeyA, 8, relative, Reason::NoAction, ""},
        {"a path with a hidden second line", 0, kKeyA, 8, newline, Reason::NoAction, ""},
        {"a web address", 0, kKeyA, 9, site, std::nullopt, "https://example.org/a"},
        {"a script address", 0, kKeyA, 9, script, Reason::NoAction, ""},
        {"a text", 0, kKeyA, 10, text, std::nullopt, "hello there"},
        {"an empty text", 0, kKeyA, 10, emptyText, Reason::NoAction, ""},
        {"a profile switch", 0, kKeyA, 11, toWork, std::nullopt, "Work"},
        {"a switch to a missing profile", 0, kKeyA, 11, toNowhere, Reason::NoAction, ""},
        {"a switch to no number", 0, kKeyA, 11, notANumber, Reason::NoAction, ""},
        {"an id with no stored row", 0, kKeyA, 10, 9999, Reason::NoAction, ""},
        {"a row of another kind than the key's", 0, kKeyA, 8, site, Reason::NoAction, ""},
    };
    ExchangeStore ex(store);
    const ImportCheck::Rules rules = Rules(ex);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProfileExchange file;
        ASSERT_EQ(ProfileFileReader::Parse(ProfileFile(Item(c.layer, c.key, c.kind, c.value)), file),
                  ExchangeError::None);
        // CheckProfile works on the parsed file only; storing is left to ImportProfile.
        const ImportCheck::ProfileResult r = ImportCheck::CheckProfile(file, rules);
        if (c.refused) {
            ASSERT_EQ(r.dropped.size(), 1u);
            EXPECT_EQ(r.dropped[0].reason, *c.refused);
            EXPECT_EQ(r.dropped[0].key_code, c.key) << "the user is told which key";
            EXPECT_TRUE(r.kept.items.empty());
            EXPECT_TRUE(r.NothingToStore());
        } else {
            EXPECT_TRUE(r.dropped.empty());
            ASSERT_EQ(r.kept.items.size(), 1u);
            EXPECT_EQ(r.kept.items[0].macro_value, c.value);
            // Kinds 2, 3 and 1 have an empty `does` and must produce no action; kinds 8 to 11
            // report the key, the kind and the resolved target.
            if (*c.does) {
                ASSERT_EQ(r.actions.size(), 1u);
                EXPECT_EQ(r.actions[0].key_code, c.key);
                EXPECT_EQ(static_cast<int>(r.actions[0].kind), c.kind);
                EXPECT_EQ(r.actions[0].what, c.does);
            } else {
                EXPECT_TRUE(r.actions.empty());
            }
        }
    }
}

// Five rows: two are kept, the macro on key A and the text on key B. Three are dropped, for key
// 200, for layer 1 and for the script address on key C.
TEST_F(ImportCheckTest, AMixedFileStoresOnlyWhatItKeepsAndSaysWhatItLeftOut) {
    const std::string path =
        Write("Mixed.xml", ProfileFile(Item(0, kKeyA, 3, 7) + Item(0, 200, 2, 30) + Item(1, kKeyB, 2, 31) +
                                           Item(0, kKeyB, 10, text) + Item(0, kKeyC, 9, script),
                                       kMacro));
    ExchangeStore ex(store);
    const int profiles = Count("profiles");
    const ExchangeStore::ImportedProfile result = ex.ImportProfile(path, Rules(ex));
    ASSERT_EQ(result.error, ExchangeError::None);
    ASSERT_GT(result.profile, 0);
    EXPECT_EQ(Count("profiles"), profiles + 1);
    // Dropped rows are listed in file order: key 200, then the layer 1 row, then key C.
    ASSERT_EQ(result.dropped.size(), 3u);
    EXPECT_EQ(result.dropped[0].key_code, 200);
    EXPECT_EQ(result.dropped[1].reason, Reason::OtherLayer);
    EXPECT_EQ(result.dropped[2].key_code, kKeyC);
    EXPECT_EQ(result.adjusted, 1) << "the play count";

    std::vector<KeyMacroData> rows;
    // Only kept rows reach the store, so layer 0 of the new profile has exactly two.
    ASSERT_EQ(store.LoadKeyAssignments(result.profile, 0, rows), 2);
    EXPECT_EQ(std::tie(rows[0].key_code, rows[0].macro_type), std::make_tuple(kKeyA, 3));
    // The file's macro 7 was stored as a new copy, and the key refers to that copy's id.
    EXPECT_EQ(rows[0].macro_value, result.new_macros.at(0)) << "pointed at the new copy";
    EXPECT_EQ(std::tie(rows[1].key_code, rows[1].macro_type, rows[1].macro_value), std::make_tuple(kKeyB, 10, text));
    EXPECT_EQ(store.LoadKeyAssignments(result.profile, 1, rows), 0) << "nothing on another layer";
    MacroData macro;
    ASSERT_TRUE(store.GetMacro(result.new_macros[0], macro));
    EXPECT_EQ(macro.play_times, 99);
}

// All three rows are refused: key 200 is unknown, layer 2 is another layer, and kind 8 with id
// 9999 has no stored row. The whole import is then refused, and the macro the file carries is not
// stored either.
TEST_F(ImportCheckTest, AFileWithNothingUsableStoresNothingNotEvenItsMacros) {
    const std::string path =
        Write("Foreign.xml", ProfileFile(Item(0, 200, 3, 7) + Item(2, kKeyA, 2, 30) + Item(0, kKeyB, 8, 9999), kMacro));
    ExchangeStore ex(store);
    const int profiles = Count("profiles");
    const ExchangeStore::ImportedProfile result = ex.ImportProfile(path, Rules(ex));
    EXPECT_EQ(result.error, ExchangeError::NothingUsable);
    EXPECT_EQ(result.profile, 0);
    EXPECT_EQ(result.dropped.size(), 3u);
    EXPECT_EQ(Count("profiles"), profiles);
    EXPECT_EQ(Count("macros"), 0);

    // A profile exported without assignments is still one: it imports as an empty profile.
    const ExchangeStore::ImportedProfile empty = ex.ImportProfile(Write("Empty.xml", ProfileFile("")), Rules(ex));
    EXPECT_EQ(empty.error, ExchangeError::None);
    EXPECT_GT(empty.profile, 0);
    EXPECT_EQ(Count("profiles"), profiles + 1);
}

}  // namespace
}  // namespace kv

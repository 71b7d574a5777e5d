// Export and import against a real store file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "ExchangePrint.h"
#include "macros/ExchangeStore.h"
#include "macros/MacroFileWriter.h"
#include "macros/ProfileFileWriter.h"
#include "store/AssignmentKind.h"
#include "store/ProfileStore.h"

namespace kv {
namespace {

// The macro_type value that marks an assignment whose macro_value is a macro id; tests compare it
// against other kinds such as 2, which carry no macro.
constexpr int kMacro = static_cast<int>(AssignmentKind::Macro);

// A store on a new file in its own folder, removed afterwards.
class StoreFolder {
public:
    // mkdtemp fills in the XXXXXX of the pattern to give a new folder. The db subfolder is made
    // before the store is opened on this root with the name "kb".
    StoreFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kv-exchange-XXXXXX").string();
        // mkdtemp rewrites pattern in place and returns it; the trailing slash lets File() append
        // a bare file name.
        root_ = std::string(::mkdtemp(pattern.data())) + "/";
        std::filesystem::create_directory(root_ + "db");
        EXPECT_TRUE(store.OpenDeviceDatabase(root_, "kb"));
    }
    // The store is closed before its folder is deleted, so the database is not removed while still
    // open.
    ~StoreFolder() {
        store.Close();
        std::filesystem::remove_all(root_);
    }
    std::string File(const std::string& name) const { return root_ + name; }

    // Public so tests can call the store directly; each StoreFolder has its own database, so ids
    // in src and dst are independent.
    ProfileStore store{SQLiteDB::Durability::WalNormal};

private:
    std::string root_;
};

class ExchangeStoreTest : public ::testing::Test {
protected:
    // Adds a macro header with link_count 2, play_times 3, delay_type 1 and delay_time 15, then
    // `events` records whose type alternates 2 and 3, with value 65+i and delay 10*i. For 3 events
    // that gives values 65, 66, 67 and delays 0, 10, 20. Returns the new macro's id.
    int AddMacro(ProfileStore& store, const std::string& name, int events) {
        const int id = store.AddMacroData({0, name, 2, 3, 1, 15});
        for (int i = 0; i < events; ++i) store.AddMacroRecord({0, id, 2 + i % 2, i, 65 + i, 10 * i, "e"});
        return id;
    }
    // The layout fields are derived from the key so that each row differs, and the description
    // holds & and < so that an escaping fault would show up in the read-back row. Returns
    // SaveKeyAssignment's result, which callers expect to be positive.
    int Assign(ProfileStore& store, int profile, int key, int type, int value) {
        KeyMacroData d;
        d.profile = profile;
        d.key_code = key;
        d.layout_value = key + 60;
        d.layout_desc = "k" + std::to_string(key);
        d.macro_type = type;
        d.macro_value = value;
        d.macro_desc = "d & <" + std::to_string(key) + ">";
        return store.SaveKeyAssignment(d);
    }
    // Loads layer 0 only; the second argument of LoadKeyAssignments is the fn layer.
    std::vector<KeyMacroData> Keys(ProfileStore& store, int profile) {
        std::vector<KeyMacroData> keys;
        store.LoadKeyAssignments(profile, 0, keys);
        return keys;
    }
    // LoadMacros' return value serves as the number of stored macros.
    int MacroCount(ProfileStore& store) {
        std::vector<MacroData> list;
        return store.LoadMacros(list);
    }
    // The keys these files use are all on the keyboard.
    static ImportCheck::Rules Keys4To7(ExchangeStore& ex) { return ex.RulesFor({4, 5, 6, 7}, nullptr); }

    // Export reads from src and import writes into dst, and the exchange files themselves are
    // placed in dst's folder.
    StoreFolder src;
    StoreFolder dst;
};

// With no assignments, nothing refers to a macro, so both lists stay empty.
TEST_F(ExchangeStoreTest, ProfileWithoutAssignmentsExportsNoMacros) {
    const int profile = src.store.AddProfile({0, "P", "", 0, 0});
    ExchangeStore ex(src.store);
    const ProfileExchange p = ex.CollectProfile(profile, "P");
    EXPECT_TRUE(p.items.empty());
    EXPECT_TRUE(p.macros.empty());
}

// One macro entry is exported for each macro-kind assignment, not for each distinct macro. Keys 4,
// 6 and 7 give three entries; key 5, which is kind 2, gives none.
TEST_F(ExchangeStoreTest, MacroOnTwoKeysIsExportedTwiceAndBothKeysUseTheSecondCopy) {
    const int profile = src.store.AddProfile({0, "P", "", 0, 0});
    const int macro = AddMacro(src.store, "Combo", 3);
    ASSERT_GT(Assign(src.store, profile, 4, kMacro, macro), 0);
    ASSERT_GT(Assign(src.store, profile, 5, 2, 30), 0);
    ASSERT_GT(Assign(src.store, profile, 6, kMacro, macro), 0);
    ASSERT_GT(Assign(src.store, profile, 7, kMacro, 999), 0);  // no such macro
    ExchangeStore ex(src.store);
    const ProfileExchange p = ex.CollectProfile(profile, "P");
    ASSERT_EQ(p.macros.size(), 3u);
    EXPECT_EQ(std::tie(p.macros[0].info.macro_id, p.macros[1].info.macro_id), std::make_tuple(macro, macro));
    EXPECT_EQ(p.macros[0].records.size(), 3u);
    // The id 999 has no stored macro, so its entry is exported with id 0 and an empty name.
    EXPECT_EQ(std::tie(p.macros[2].info.macro_id, p.macros[2].info.name), std::make_tuple(0, std::string()));
    const std::string path = dst.File("Game.backup.xml");
    ASSERT_TRUE(ProfileFileWriter::Save(path, p));

    // Because "Other" takes the first free id in dst, a new macro cannot happen to get the same
    // number the file used, and an import that kept the file's ids would fail the checks below.
    const int before = AddMacro(dst.store, "Other", 0);  // shifts the new ids away from the file's
    ExchangeStore in(dst.store);
    const ExchangeStore::ImportedProfile result = in.ImportProfile(path, Keys4To7(in));
    ASSERT_EQ(result.error, ExchangeError::None);
    // The profile is named after the file, "Game.backup.xml" giving "Game", and not after the "P"
    // stored inside it.
    EXPECT_EQ(result.name, "Game");
    ASSERT_GT(result.profile, 0);
    ASSERT_EQ(result.new_macros.size(), 3u);
    // The one existing macro plus three copies, one per exported entry, gives 4.
    EXPECT_EQ(MacroCount(dst.store), 4);
    // Both keys 4 and 6 name source macro `macro`, which the file carries twice; the later copy,
    // new_macros[1], is the one the keys end up pointing at.
    const int second = result.new_macros[1];
    EXPECT_GT(second, before);
    std::vector<MacroRecord> events;
    EXPECT_EQ(dst.store.LoadMacroRecords(second, events), 3);
    MacroData header;
    ASSERT_TRUE(dst.store.GetMacro(second, header));
    // link_count was 2 in the source but comes back 0, since the link count is not carried by the
    // file.
    EXPECT_EQ(std::tie(header.name, header.link_count, header.play_times, header.delay_type, header.delay_time),
              std::make_tuple(std::string("Combo"), 0, 3, 1, 15));

    const std::vector<KeyMacroData> keys = Keys(dst.store, result.profile);
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(std::tie(keys[0].key_code, keys[0].macro_value), std::make_tuple(4, second));
    EXPECT_EQ(std::tie(keys[1].key_code, keys[1].macro_type, keys[1].macro_value), std::make_tuple(5, 2, 30));
    EXPECT_EQ(std::tie(keys[2].key_code, keys[2].macro_value), std::make_tuple(6, second));
    // Only ids the file brings a macro for are remapped; 999 stays as it was.
    EXPECT_EQ(keys[3].macro_value, 999) << "an id the file has no macro for travels unchanged";
    EXPECT_EQ(keys[0].macro_desc, "d & <4>");
}

// Importing into the same database reuses a macro only when both its id and its name still match.
// "Same" is reused; "Before" was renamed to "After", so a new copy is added, and 2 stored macros
// plus 1 copy make 3.
TEST_F(ExchangeStoreTest, ReimportIntoTheSameDatabaseMatchesByNameAndId) {
    const int profile = src.store.AddProfile({0, "P", "", 0, 0});
    const int same = AddMacro(src.store, "Same", 2);
    const int renamed = AddMacro(src.store, "Before", 1);
    Assign(src.store, profile, 4, kMacro, same);
    Assign(src.store, profile, 5, kMacro, renamed);
    ExchangeStore ex(src.store);
    const std::string path = src.File("again.xml");
    ASSERT_TRUE(ProfileFileWriter::Save(path, ex.CollectProfile(profile, "P")));
    ASSERT_TRUE(src.store.RenameMacro(renamed, "After"));  // same id, other name: no match

    const ExchangeStore::ImportedProfile result = ex.ImportProfile(path, Keys4To7(ex));
    ASSERT_EQ(result.error, ExchangeError::None);
    EXPECT_EQ(result.name, "again");
    ASSERT_EQ(result.new_macros.size(), 1u);
    EXPECT_EQ(MacroCount(src.store), 3);
    const std::vector<KeyMacroData> keys = Keys(src.store, result.profile);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].macro_value, same);
    EXPECT_EQ(keys[1].macro_value, result.new_macros[0]);
}

// The file is built by hand so that it holds values the store would never produce: play_times and
// delays far beyond their limits, plus one negative event delay.
TEST_F(ExchangeStoreTest, PlayCountsAndDelaysOfAFileAreKeptInRange) {
    // A profile file whose macro would play 2000000000 times with a 2147483647 ms pause.
    ProfileExchange file;
    file.name = "Huge";
    MacroExchange macro;
    // The fields in order are macro_id 7, name, link_count, play_times, delay_type and delay_time.
    macro.info = {7, "Huge", 0, 2000000000, 1, 2147483647};
    // The record fields in order are record_id, macro_id, type, index, value, delay and desc; the
    // key below refers to macro 7.
    macro.records = {{0, 7, 2, 0, 65, 2147483647, "A"}, {0, 7, 3, 1, 65, -5, "A"}, {0, 7, 2, 2, 66, 40, "B"}};
    file.macros = {macro};
    KeyMacroData key;
    key.key_code = 4;
    key.macro_type = kMacro;
    key.macro_value = 7;
    key.macro_desc = "Huge";
    file.items = {key};
    const std::string path = dst.File("Huge.xml");
    ASSERT_TRUE(ProfileFileWriter::Save(path, file));

    ExchangeStore in(dst.store);
    const ExchangeStore::ImportedProfile result = in.ImportProfile(path, Keys4To7(in));
    ASSERT_EQ(result.error, ExchangeError::None);
    ASSERT_EQ(result.new_macros.size(), 1u);
    // 2000000000 plays becomes 99, the 2147483647 ms fixed delay becomes 31000, event 0's delay
    // becomes 31000 and event 1's -5 becomes 0: four changed values.
    EXPECT_EQ(result.adjusted, 4) << "the count, the fixed delay and two event delays";
    MacroData stored;
    ASSERT_TRUE(dst.store.GetMacro(result.new_macros[0], stored));
    EXPECT_EQ(stored.play_times, 99);
    EXPECT_EQ(stored.delay_time, 31000);
    std::vector<MacroRecord> events;
    ASSERT_EQ(dst.store.LoadMacroRecords(result.new_macros[0], events), 3);
    EXPECT_EQ(events[0].delay_time, 31000);
    EXPECT_EQ(events[1].delay_time, 0);
    EXPECT_EQ(events[2].delay_time, 40) << "a value in range stays";

    // A macro file of none: at least one play.
    MacroExchange none = macro;
    // A count of 0 is raised to 1, and the fixed delay inherited from `macro` is still 2147483647
    // and is cut again, so that is two adjustments. The single remaining event has an in-range
    // delay of 10 and adds none.
    none.info.play_times = 0;
    none.records.resize(1);
    none.records[0].delay_time = 10;
    ASSERT_TRUE(MacroFileWriter::Save(dst.File("None.xml"), none));
    const ExchangeStore::ImportedMacro single = ExchangeStore(dst.store).ImportMacro(dst.File("None.xml"));
    ASSERT_GT(single.macro_id, 0);
    EXPECT_EQ(single.adjusted, 2) << "the count and the fixed delay";
    ASSERT_TRUE(dst.store.GetMacro(single.macro_id, stored));
    EXPECT_EQ(stored.play_times, 1);
}

// A macro file carries no id, so import cannot match it to an existing macro: each import adds a
// row, and "Copy.v2.xml" gives the name "Copy".
TEST_F(ExchangeStoreTest, MacroImportAlwaysAddsANewMacroNamedAfterTheFile) {
    const int macro = AddMacro(src.store, "Orig", 4);
    ExchangeStore ex(src.store);
    const std::string path = dst.File("Copy.v2.xml");
    ASSERT_TRUE(MacroFileWriter::Save(path, ex.CollectMacro(macro)));
    ExchangeStore in(dst.store);
    const ExchangeStore::ImportedMacro first = in.ImportMacro(path);
    const ExchangeStore::ImportedMacro second = in.ImportMacro(path);
    ASSERT_EQ(first.error, ExchangeError::None);
    EXPECT_NE(first.macro_id, second.macro_id);
    EXPECT_EQ(first.name, "Copy");
    std::vector<MacroRecord> events;
    ASSERT_EQ(dst.store.LoadMacroRecords(second.macro_id, events), 4);
    for (int i = 0; i < 4; ++i) {
        // Events keep their order, index, value and delay through the file; AddMacro made them
        // 65+i and 10*i.
        EXPECT_EQ(std::tie(events[i].record_index, events[i].value, events[i].delay_time),
                  std::make_tuple(i, 65 + i, 10 * i));
    }
}

TEST_F(ExchangeStoreTest, UnusableFilesAddNothing) {
    const std::string garbage = dst.File("bad.xml");
    // The stream is a temporary that is flushed and closed at the end of the statement, leaving a
    // truncated document that reports Malformed.
    std::ofstream(garbage, std::ios::binary) << "<profile><keyitems><item";
    const std::string macroFile = dst.File("m.xml");
    // A default macro still makes a well-formed file, but its root is not a profile's, which gives
    // WrongRoot rather than Malformed.
    ASSERT_TRUE(MacroFileWriter::Save(macroFile, MacroExchange{}));
    ExchangeStore ex(dst.store);
    std::vector<ProfileData> before;
    dst.store.LoadProfiles(before);
    const ImportCheck::Rules rules = Keys4To7(ex);
    EXPECT_EQ(ex.ImportProfile(garbage, rules).error, ExchangeError::Malformed);
    EXPECT_EQ(ex.ImportProfile(macroFile, rules).error, ExchangeError::WrongRoot);
    EXPECT_EQ(ex.ImportProfile(dst.File("absent.xml"), rules).error, ExchangeError::Unreadable);
    EXPECT_EQ(ex.ImportMacro(garbage).error, ExchangeError::Malformed);
    std::vector<ProfileData> after;
    dst.store.LoadProfiles(after);
    // None of the three failures may leave a profile or a macro behind.
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(MacroCount(dst.store), 0);
}

// Only the last path component is cut, at its first dot, so dots in folder names are ignored. A
// name that starts with a dot is kept whole, since cutting it would leave nothing; non-ASCII
// letters pass through unchanged.
TEST(ExchangeStoreNames, NameIsTheFileNameCutBeforeItsFirstDotAndNeverEmpty) {
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"/home/u/Game.backup.xml", "Game"}, {"Game.xml", "Game"},      {"/a.b/plain", "plain"},
        {"/x/.hidden.xml", ".hidden.xml"},   {"/x/Grüße.xml", "Grüße"},
    };
    for (const auto& c : cases) EXPECT_EQ(ExchangeStore::NameFromPath(c.path), c.name) << c.path;
}

}  // namespace
}  // namespace kv

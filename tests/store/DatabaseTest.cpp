// The database file: where it lives, its schema, opening, closing, deleting,
// the wrapper's results without a connection, and files that are not usable.
#include "StoreTestSupport.h"

#include "store/SQLiteAutoTransaction.h"
#include "store/SQLiteDB.h"
#include "store/SQLiteStatement.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <functional>

namespace kv::test {
namespace {

// User objects in creation order: each table is immediately followed by its index, and
// t_configdata has no index. Seventeen entries.
const Rows kSchemaObjects = {
    {"table", "t_configdata"},      {"table", "t_profile_data"},   {"index", "profileindex"},
    {"table", "t_key_macro_data"},  {"index", "keyindex"},         {"table", "t_key_otherdata"},
    {"index", "otheridindex"},      {"table", "t_macro_data"},     {"index", "macroidindex"},
    {"table", "t_macrorecord"},     {"index", "macrorecordindex"}, {"table", "t_light_data"},
    {"index", "lightindex"},        {"table", "t_key_light_data"}, {"index", "keylightindex"},
    {"table", "t_musiclayer_data"}, {"index", "musiclayerindex"},
};

struct TableCase {
    const char* table;
    std::vector<std::string> columns;  // name:type, declared order
    // Null for a table without an index, as for t_configdata.
    const char* index;
    const char* indexColumn;
};

// The first column listed for each table is its primary key. The schema test checks that only that
// column has pk = 1.
const TableCase kTables[] = {
    {"t_configdata", {"config_id:INTEGER", "profile:INTEGER", "key:TEXT", "value:TEXT"}, nullptr, nullptr},
    {"t_profile_data",
     {"profile:INTEGER", "name:TEXT", "status:INTEGER", "app:TEXT", "type:INTEGER"},
     "profileindex",
     "profile"},
    {"t_key_macro_data",
     {"key_id:INTEGER", "profile:INTEGER", "fn_layer:INTEGER", "key_code:INTEGER", "layout_value:INTEGER",
      "layout_desc:TEXT", "macro_type:INTEGER", "macro_value:INTEGER", "macro_value2:INTEGER", "macro_value3:INTEGER",
      "macro_desc:TEXT"},
     "keyindex",
     "key_id"},
    {"t_key_otherdata",
     {"macro_value:INTEGER", "macro_desc:TEXT", "param:TEXT", "type:INTEGER"},
     "otheridindex",
     "macro_value"},
    {"t_macro_data",
     {"macro_id:INTEGER", "play_times:INTEGER", "delay_type:INTEGER", "delay_time:INTEGER", "link_count:INTEGER",
      "name:TEXT"},
     "macroidindex",
     "macro_id"},
    {"t_macrorecord",
     {"record_id:INTEGER", "macro_id:INTEGER", "type:INTEGER", "record_index:INTEGER", "desc:TEXT", "value:INTEGER",
      "delay_time:INTEGER"},
     "macrorecordindex",
     "record_id"},
    {"t_light_data",
     {"light_id:INTEGER", "profile:INTEGER", "name:TEXT", "mode:INTEGER", "brightness:INTEGER", "speed:INTEGER",
      "direction:INTEGER", "colorful:INTEGER", "colorindex:INTEGER", "color_value:INTEGER", "config_func:INTEGER",
      "reserved:INTEGER", "status:INTEGER"},
     "lightindex",
     "light_id"},
    {"t_key_light_data",
     {"keylight_id:INTEGER", "profile:INTEGER", "light_id:INTEGER", "key_code:INTEGER", "key_rgb:INTEGER"},
     "keylightindex",
     "keylight_id"},
    {"t_musiclayer_data",
     {"layer_id:INTEGER", "profile:INTEGER", "name:TEXT", "deviceindex:INTEGER", "foremode:INTEGER",
      "fore_amplitude:INTEGER", "backmode:INTEGER", "backb_right:INTEGER", "sel:INTEGER"},
     "musiclayerindex",
     "layer_id"},
};

Rows UserObjects(const std::string& path) {
    // The filter drops SQLite's own objects such as sqlite_sequence. Ordering by rowid gives the
    // order in which objects were created.
    return Query(path, "SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY rowid");
}

// A pragma's value on the connection (pragmas like synchronous are per connection).
std::string Pragma(SQLiteDB& db, const char* sql) {
    // Stays "none" if the statement returns no row at all.
    std::string value = "none";
    db.Execute(
        sql,
        [](void* arg, int, char** values, char**) {
            *static_cast<std::string*>(arg) = values[0] ? values[0] : "NULL";
            return 0;
        },
        &value);
    return value;
}

TEST_F(StoreTest, FirstOpenCreatesTheFileWithTheFullSchemaInOrder) {
    EXPECT_TRUE(store.Opened());
    // The data root here ends with a slash. The file goes into its "db" folder, named after the
    // model with the suffix _data_v1.db.
    EXPECT_EQ(store.Path(), dir.Root() + "db/kb_data_v1.db");
    EXPECT_TRUE(FileExists(store.Path()));
    EXPECT_EQ(UserObjects(dir.DbPath()), kSchemaObjects);

    for (const TableCase& t : kTables) {
        SCOPED_TRACE(t.table);
        Rows columns = Q(std::string("SELECT name || ':' || type, pk FROM pragma_table_info('") + t.table + "')");
        ASSERT_EQ(columns.size(), t.columns.size());
        for (size_t i = 0; i < columns.size(); ++i) {
            EXPECT_EQ(columns[i][0], t.columns[i]);
            EXPECT_EQ(columns[i][1], i == 0 ? "1" : "0");
        }
        // Every table declares AUTOINCREMENT, which is also why sqlite_sequence exists.
        EXPECT_NE(
            Q(std::string("SELECT sql FROM sqlite_master WHERE name = '") + t.table + "'")[0][0].find("AUTOINCREMENT"),
            std::string::npos);
        if (t.index) {
            // Each index covers exactly one column, the one listed in the case.
            EXPECT_EQ(Q(std::string("SELECT name FROM pragma_index_info('") + t.index + "')"), Rows{{t.indexColumn}});
        }
    }
}

TEST(StoreFile, DurabilitySettingChoosesJournalAndSync) {
    struct Case {
        SQLiteDB::Durability durability;
        const char* journal;
        const char* synchronous;
    };
    // WalNormal gives the WAL journal with synchronous 1 (NORMAL); SynchronousOff gives the delete
    // journal with synchronous 0 (OFF).
    for (const Case& c : {Case{SQLiteDB::Durability::WalNormal, "wal", "1"},
                          Case{SQLiteDB::Durability::SynchronousOff, "delete", "0"}}) {
        SCOPED_TRACE(c.journal);
        TempDataRoot dir;
        {
            ProfileStore store(c.durability);
            ASSERT_TRUE(store.OpenDeviceDatabase(dir.Root(), "kb"));
            // Read through a separate connection, so this checks the journal mode stored in the
            // file itself.
            EXPECT_EQ(Query(dir.DbPath(), "PRAGMA journal_mode"), Rows{{c.journal}});
        }
        // A second SQLiteDB with the same setting shows what its Open applies to the connection.
        // Synchronous can only be observed that way.
        SQLiteDB db(c.durability);
        ASSERT_TRUE(db.Open(dir.DbPath().c_str(), SQLiteDB::kOpenExisting));
        EXPECT_EQ(Pragma(db, "PRAGMA journal_mode"), c.journal);
        EXPECT_EQ(Pragma(db, "PRAGMA synchronous"), c.synchronous);
    }
}

TEST_F(StoreTest, DataRootWithoutTrailingSlashStillLandsInDbFolder) {
    EXPECT_EQ(ProfileStore::DatabasePath("/data/Keyvane Files/", "K7"), "/data/Keyvane Files/db/K7_data_v1.db");
    // With or without a trailing slash on the root, the result is the same path.
    EXPECT_EQ(ProfileStore::DatabasePath("/data/Keyvane Files", "K7"), "/data/Keyvane Files/db/K7_data_v1.db");
}

TEST(StoreFile, ExistingFileIsOpenedWithoutRunningSchemaStatements) {
    TempDataRoot dir;
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(dir.DbPath().c_str(), &db), SQLITE_OK);
        // A raw SQLite connection creates a file holding a single table, so the store meets an
        // existing, partial schema.
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE t_profile_data(profile INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, "
                               "status INTEGER, app TEXT, type INTEGER);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    ProfileStore store;
    ASSERT_TRUE(store.OpenDeviceDatabase(dir.Root(), "kb"));
    EXPECT_EQ(UserObjects(dir.DbPath()), (Rows{{"table", "t_profile_data"}}));
    // The present table works; the missing ones fail quietly.
    EXPECT_GT(store.AddProfile({0, "P", "", 0, 0}), 0);
    // With its table missing, AddMacro returns 0 instead of an id.
    EXPECT_EQ(store.AddMacro("M"), 0);
    std::vector<MacroData> macros(2);
    // The vector was given two elements and comes back empty, so LoadMacros clears its output even
    // on failure.
    EXPECT_EQ(store.LoadMacros(macros), 0);
    EXPECT_TRUE(macros.empty());
    EXPECT_EQ(store.CountLightModes(1), 0);
    EXPECT_FALSE(store.ClearKeyLights());
}

// What a kill during first creation, or an empty file put in place, leaves behind.
struct TablelessFileCase {
    const char* name;
    const char* sql;  // run on the file before the store opens it; nullptr leaves it at 0 bytes
};

const TablelessFileCase kTablelessFiles[] = {
    {"0-byte file", nullptr},
    {"database header only", "PRAGMA user_version = 7;"},
    {"WAL database without tables", "PRAGMA journal_mode = WAL; PRAGMA user_version = 7;"},
};

TEST(StoreFile, FileWithoutTablesIsTreatedAsNew) {
    for (const TablelessFileCase& c : kTablelessFiles) {
        SCOPED_TRACE(c.name);
        TempDataRoot dir;
        // Every case starts from an empty file; the sql, if any, then runs on it.
        WriteFile(dir.DbPath(), "");
        if (c.sql) {
            const Rows result = Query(dir.DbPath(), c.sql);
            // Query signals an error with a first row whose first field is "error" and whose
            // second field is the message.
            ASSERT_TRUE(result.empty() || result[0][0] != "error") << result[0][1];
        }

        ProfileStore store;
        ASSERT_TRUE(store.OpenDeviceDatabase(dir.Root(), "kb"));
        EXPECT_TRUE(store.Opened());
        // A file without tables gets the full schema, exactly as a brand-new file would.
        EXPECT_EQ(UserObjects(dir.DbPath()), kSchemaObjects);
        EXPECT_GT(store.AddProfile({0, "P", "", 0, 0}), 0);
        EXPECT_GT(store.AddMacro("M"), 0);
        EXPECT_EQ(store.SaveKeyLights({{0, 1, 128, 4, 0xff}}), 1);
        EXPECT_EQ(IntegrityCheck(dir.DbPath()), "ok");
    }
}

TEST(StoreFile, SchemaIsCreatedWholeOrNotAtAll) {
    TempDataRoot dir;
    // A view in the way lets the first statements succeed and makes an index fail.
    WriteFile(dir.DbPath(), "");
    ASSERT_TRUE(Query(dir.DbPath(), "CREATE VIEW t_macrorecord AS SELECT 1 AS record_id").empty());

    ProfileStore store;
    // The schema statements run as one unit, so a failure in one of them leaves the store
    // unopened.
    EXPECT_FALSE(store.OpenDeviceDatabase(dir.Root(), "kb"));
    EXPECT_FALSE(store.Opened());
    EXPECT_FALSE(store.IsOpen());
    // Only the view is left, so the tables created before the failing statement were rolled back.
    EXPECT_EQ(UserObjects(dir.DbPath()), (Rows{{"view", "t_macrorecord"}}));
    EXPECT_EQ(IntegrityCheck(dir.DbPath()), "ok");

    // Once the obstacle is gone the next open creates everything.
    ASSERT_TRUE(Query(dir.DbPath(), "DROP VIEW t_macrorecord").empty());
    // The same store object can open again after a failed open.
    ASSERT_TRUE(store.OpenDeviceDatabase(dir.Root(), "kb"));
    EXPECT_EQ(UserObjects(dir.DbPath()), kSchemaObjects);
}

TEST(StoreFile, FilesHoldingKeystrokesAreForTheUserOnly) {
    TempDataRoot dir;
    const mode_t previous = umask(0);  // the modes must not depend on the caller's umask
    ProfileStore store;
    const bool opened = store.OpenDeviceDatabase(dir.Root(), "kb");
    umask(previous);
    ASSERT_TRUE(opened);
    // A write makes sure the -wal and -shm companions exist, so all three files can be checked.
    ASSERT_GT(store.AddProfile({0, "P", "", 0, 0}), 0);
    for (const char* suffix : {"", "-wal", "-shm"}) {
        struct stat st {};
        ASSERT_EQ(stat((dir.DbPath() + suffix).c_str(), &st), 0) << suffix;
        // Only the owner may read and write the files, even though the umask was 0 during the
        // open.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << suffix;
    }
}

TEST_F(StoreTest, CreateTablesWhileConnectedDoesNothing) {
    // Drops a table behind the store's back while its connection stays open.
    Q("DROP TABLE t_configdata");
    // Reports success without recreating the dropped table, because the store already has a
    // connection.
    EXPECT_TRUE(store.CreateTables());
    EXPECT_EQ(Q("SELECT count(*) FROM sqlite_master WHERE name = 't_configdata'"), Rows{{"0"}});
}

TEST_F(StoreTest, WriteDefaultConfigAppendsAFullSetEachCall) {
    store.WriteDefaultConfig();
    store.WriteDefaultConfig();
    const Rows expected = {{"version", "1.0.1"},     {"keyboard_layout", "1"}, {"fn_layer", "0"},
                           {"lightmode", "1"},       {"sleep_light", "1"},     {"userlight", "0"},
                           {"customlight_run", "0"}, {"gamemode", "0"},        {"disable_alttab", "0"},
                           {"disable_altf4", "0"},   {"disable_win", "0"}};
    Rows rows = Q("SELECT key, value FROM t_configdata ORDER BY config_id");
    // Nothing removes duplicates: two calls give two identical sets of 11 rows, all for profile 1.
    ASSERT_EQ(rows.size(), 22u);
    EXPECT_EQ(Rows(rows.begin(), rows.begin() + 11), expected);
    EXPECT_EQ(Rows(rows.begin() + 11, rows.end()), expected);
    EXPECT_EQ(Q("SELECT DISTINCT profile FROM t_configdata"), Rows{{"1"}});
}

TEST(StoreFile, SwitchingModelsReopensEachFileAndLeavesTheOtherAlone) {
    TempDataRoot dir;
    ProfileStore store;
    ASSERT_TRUE(store.OpenDeviceDatabase(dir.Root(), "A"));
    ASSERT_GT(store.AddProfile({0, "in A", "", 0, 0}), 0);
    ASSERT_TRUE(store.Close());
    // After Close, the store no longer reports itself as opened.
    EXPECT_FALSE(store.Opened());

    ASSERT_TRUE(store.OpenDeviceDatabase(dir.Root(), "B"));
    ASSERT_GT(store.AddProfile({0, "in B", "", 0, 0}), 0);
    ASSERT_TRUE(store.Close());
    // Snapshot of B's bytes after it was closed, compared again once A has been reopened and read.
    const std::string bBytes = ReadFile(dir.DbPath("B"));

    ASSERT_TRUE(store.OpenDeviceDatabase(dir.Root(), "A"));
    std::vector<ProfileData> profiles;
    ASSERT_EQ(store.LoadProfiles(profiles), 1);
    EXPECT_EQ(profiles[0].name, "in A");
    ASSERT_TRUE(store.Close());
    EXPECT_EQ(ReadFile(dir.DbPath("B")), bBytes);
}

TEST_F(StoreTest, RestoreDeletesTheFileWithItsCompanionsAndStartsEmpty) {
    ASSERT_GT(store.AddProfile({0, "mine", "", 0, 0}), 0);
    ASSERT_TRUE(store.Close());
    // As a killed process leaves them.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) WriteFile(dir.DbPath() + suffix, std::string(64, 'x'));

    // Removes the main file and every companion left behind by the simulated kill.
    store.DeleteDeviceDatabase(dir.Root(), "kb");
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        EXPECT_FALSE(FileExists(dir.DbPath() + suffix)) << suffix;

    // The next open finds no file and creates an empty database with the full schema.
    ASSERT_TRUE(store.OpenDeviceDatabase(dir.Root(), "kb"));
    std::vector<ProfileData> profiles;
    EXPECT_EQ(store.LoadProfiles(profiles), 0);
    EXPECT_EQ(UserObjects(dir.DbPath()), kSchemaObjects);
}

TEST_F(StoreTest, DeleteWhileStillOpenClosesFirst) {
    ASSERT_GT(store.AddProfile({0, "mine", "", 0, 0}), 0);
    // Deleting while the connection is still open closes the connection first; afterwards both
    // IsOpen and Opened are false.
    store.DeleteDeviceDatabase(dir.Root(), "kb");
    EXPECT_FALSE(store.IsOpen());
    EXPECT_FALSE(store.Opened());
    for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_FALSE(FileExists(dir.DbPath() + suffix)) << suffix;
}

TEST(StoreWrapper, ResultsWithoutConnectionOrStatement) {
    SQLiteDB db;
    SQLiteStatement st;
    EXPECT_FALSE(db.IsOpen());
    EXPECT_FALSE(db.Open(nullptr, SQLiteDB::kOpenCreate));
    // Without a connection, Prepare and Execute return 21, the same value as the statement calls
    // below. LastInsertRowId gives -1 and Close still reports true.
    EXPECT_EQ(db.Prepare(st, "SELECT 1", -1), 21);
    EXPECT_EQ(db.Execute("SELECT 1"), 21);
    EXPECT_EQ(db.LastInsertRowId(), -1);
    EXPECT_TRUE(db.Close());

    EXPECT_EQ(st.BindInt(1, 5), 21);
    EXPECT_EQ(st.BindText(1, "x", 1), 21);
    // An unprepared statement returns 21 from every call, 0 for an integer column and a null
    // pointer for a text column.
    EXPECT_EQ(st.Step(), 21);
    EXPECT_EQ(st.ColumnInt(0), 0);
    EXPECT_EQ(st.ColumnText(0), nullptr);

    // A store that never opened a file reports failure everywhere.
    ProfileStore store;
    EXPECT_EQ(store.AddProfile({0, "P", "", 0, 0}), 0);
    EXPECT_EQ(store.SaveKeyAssignment({0, 1, 0, 4, 0, "", 2, 4, 0, 0, "A"}), 0);
    std::vector<ProfileData> profiles(3);
    EXPECT_EQ(store.LoadProfiles(profiles), 0);
    // The three placeholder elements are cleared, even though no connection exists.
    EXPECT_TRUE(profiles.empty());
    EXPECT_EQ(store.GetActiveProfile(), 0);
    EXPECT_FALSE(store.ReplaceMacroRecords(1, {MacroRecord{}}));
}

TEST(StoreWrapper, PrepareReportsBadSqlAndLeavesTheStatementEmpty) {
    TempDataRoot dir;
    SQLiteDB db;
    ASSERT_TRUE(db.Open(dir.DbPath().c_str(), SQLiteDB::kOpenCreate));
    SQLiteStatement st;
    ASSERT_EQ(db.Prepare(st, "SELECT 7", -1), SQLITE_OK);
    EXPECT_EQ(st.Step(), SQLITE_ROW);
    EXPECT_EQ(st.ColumnInt(0), 7);
    // A failed Prepare also drops the statement that was prepared before. It is no longer
    // prepared, and Step returns 21.
    EXPECT_EQ(db.Prepare(st, "SELECT * FROM no_such_table", -1), SQLITE_ERROR);
    EXPECT_FALSE(st.IsPrepared());
    EXPECT_EQ(st.Step(), 21);
    EXPECT_EQ(db.Prepare(st, nullptr, -1), 21);
}

TEST(StoreWrapper, AutoTransactionEndsOnScopeExitAndRollsBackOnRequest) {
    TempDataRoot dir;
    SQLiteDB db;
    ASSERT_TRUE(db.Open(dir.DbPath().c_str(), SQLiteDB::kOpenCreate));
    ASSERT_EQ(db.Execute("CREATE TABLE t(v INTEGER)"), SQLITE_OK);
    {
        // Constructing the object begins the transaction.
        SQLiteAutoTransaction tx(&db);
        EXPECT_TRUE(tx.IsActive());
        EXPECT_FALSE(tx.Begin());  // already active
        db.Execute("INSERT INTO t VALUES (1)");
        // A separate connection does not see the uncommitted insert.
        EXPECT_EQ(Query(dir.DbPath(), "SELECT count(*) FROM t"), Rows{{"0"}});  // not yet visible
    }
    // Leaving the scope committed the insert.
    EXPECT_EQ(Query(dir.DbPath(), "SELECT count(*) FROM t"), Rows{{"1"}});
    {
        SQLiteAutoTransaction tx(&db);
        db.Execute("INSERT INTO t VALUES (2)");
        // An explicit rollback ends the transaction, so leaving the scope commits nothing and the
        // count stays at 1.
        EXPECT_TRUE(tx.Rollback());
        EXPECT_FALSE(tx.IsActive());
    }
    EXPECT_EQ(Query(dir.DbPath(), "SELECT count(*) FROM t"), Rows{{"1"}});

    // Without a database, every transaction call fails.
    SQLiteAutoTransaction none(nullptr);
    EXPECT_FALSE(none.IsActive());
    EXPECT_FALSE(none.Begin());
    EXPECT_FALSE(none.Commit());
}

// ---------------------------------------------------------------- unusable files

std::string ValidDatabaseBytes() {
    TempDataRoot dir;
    {
        ProfileStore store;
        EXPECT_TRUE(store.OpenDeviceDatabase(dir.Root(), "kb"));
        // Two hundred macros with names over 100 characters long push the file past 16384 bytes,
        // as asserted below, so the cuts at 5000 and 8192 bytes fall inside real data.
        for (int i = 0; i < 200; ++i) store.AddMacro("macro " + std::to_string(i) + std::string(100, 'm'));
        store.Close();
    }
    // The bytes are read only after the store has closed the file.
    return ReadFile(dir.DbPath());
}

struct BadFileCase {
    const char* name;
    std::string (*bytes)(const std::string& valid);
};

// Each case derives damaged bytes from the valid file. The last case overwrites the first four
// bytes, so the header no longer marks an SQLite database.
const BadFileCase kBadFiles[] = {
    {"text file", [](const std::string&) { return std::string(4096, 'x'); }},
    {"cut inside the header", [](const std::string& v) { return v.substr(0, 50); }},
    {"cut mid-page", [](const std::string& v) { return v.substr(0, 5000); }},
    {"cut on a page boundary", [](const std::string& v) { return v.substr(0, 8192); }},
    {"header of another format", [](const std::string& v) { return "PK\x03\x04" + v.substr(4); }},
};

TEST(StoreBadFile, UnreadableFileFailsToOpenAndStaysUntouched) {
    const std::string valid = ValidDatabaseBytes();
    ASSERT_GT(valid.size(), 16384u);
    for (const BadFileCase& c : kBadFiles) {
        SCOPED_TRACE(c.name);
        TempDataRoot dir;
        const std::string bytes = c.bytes(valid);
        WriteFile(dir.DbPath(), bytes);

        ProfileStore store;
        EXPECT_FALSE(store.OpenDeviceDatabase(dir.Root(), "kb"));
        EXPECT_FALSE(store.Opened());
        EXPECT_FALSE(store.IsOpen());
        EXPECT_EQ(store.AddProfile({0, "P", "", 0, 0}), 0);
        EXPECT_EQ(store.AddMacro("M"), 0);
        EXPECT_FALSE(store.CreateTables());  // no connection: tries to open, which fails again

        // A failed open must leave the file byte for byte unchanged and must create no -wal or
        // -journal companion.
        EXPECT_EQ(ReadFile(dir.DbPath()), bytes);
        EXPECT_FALSE(FileExists(dir.DbPath() + "-wal"));
        EXPECT_FALSE(FileExists(dir.DbPath() + "-journal"));
    }
}

// Runs fn in a child process as an unprivileged user (root ignores file modes),
// returning its exit status.
int RunUnprivileged(const std::function<int()>& fn) {
    const pid_t pid = fork();
    if (pid == 0) {
        // Running as root, the child drops to group and user 65534. The group must be set first,
        // because once the user id is given up the group can no longer be changed. If dropping
        // fails, the child exits with 100, which the caller treats as the child failing to run.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
        _exit(fn());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Any end other than a normal exit maps to 200. The bit results stay below 32, so they never
    // reach 100.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

struct ReadOnlyCase {
    const char* name;
    mode_t folderMode;
    const char* journalMode;  // the file's, as another program may have left it
    // Whether the store is expected to open the file and read it back.
    bool readable;
};

// Where the file is readable the store must read it first, so that "nothing was
// written" means the store had the file and held back, not that it never got in. A WAL
// file needs its -shm, which a read-only folder cannot hold: that open fails.
const ReadOnlyCase kReadOnlyCases[] = {
    {"WAL file, folder writable", 0777, "wal", true},
    {"WAL file, folder read-only", 0555, "wal", false},
    {"rollback-journal file, folder writable", 0777, "delete", true},
    {"rollback-journal file, folder read-only", 0555, "delete", true},
};

TEST(StoreBadFile, ReadOnlyFileIsNeverWritten) {
    for (const ReadOnlyCase& c : kReadOnlyCases) {
        SCOPED_TRACE(c.name);
        TempDataRoot dir;
        {
            ProfileStore store;
            ASSERT_TRUE(store.OpenDeviceDatabase(dir.Root(), "kb"));
            ASSERT_GT(store.AddProfile({0, "kept", "", 0, 0}), 0);
            ASSERT_TRUE(store.Close());
        }
        // Sets the journal mode through a separate connection before the permissions are
        // tightened. The mode is stored in the file, which the store then finds.
        ASSERT_EQ(Query(dir.DbPath(), std::string("PRAGMA journal_mode = ") + c.journalMode), Rows{{c.journalMode}});
        const std::string bytes = ReadFile(dir.DbPath());
        // The data root stays traversable, the db folder gets the case's mode, and the file itself
        // becomes read-only.
        chmod(dir.Root().c_str(), 0755);
        chmod((dir.Root() + "db").c_str(), c.folderMode);
        chmod(dir.DbPath().c_str(), 0444);

        // The child's exit status is a bitmask. NotOpened and ReadFailed are returned on their own
        // at once; each write bit marks a write that reported success.
        enum Bits { NotOpened = 1, ReadFailed = 2, WroteProfile = 4, WroteKey = 8, WroteMacro = 16 };
        const int status = RunUnprivileged([&] {
            ProfileStore store;
            if (!store.OpenDeviceDatabase(dir.Root(), "kb")) return int(NotOpened);
            std::vector<ProfileData> profiles;
            if (store.LoadProfiles(profiles) != 1 || profiles[0].name != "kept") return int(ReadFailed);
            int bits = 0;
            if (store.AddProfile({0, "new", "", 0, 0}) != 0) bits |= WroteProfile;
            if (store.SaveKeyAssignment({0, 1, 0, 4, 0, "", 2, 5, 0, 0, "B"}) != 0) bits |= WroteKey;
            if (store.ReplaceMacroRecords(1, {MacroRecord{}})) bits |= WroteMacro;
            return bits;
        });
        ASSERT_LT(status, 100) << "child failed to run";
        // Readable cases must have opened and read the file. The read-only WAL case must fail at
        // the open and report exactly NotOpened.
        EXPECT_EQ(status & (NotOpened | ReadFailed), c.readable ? 0 : int(NotOpened)) << "open or read: " << status;
        EXPECT_EQ(status & ~(NotOpened | ReadFailed), 0) << "a write reported success: " << status;

        // Gives the folder back its write permission before the file is read back and queried.
        chmod((dir.Root() + "db").c_str(), 0755);
        EXPECT_EQ(ReadFile(dir.DbPath()), bytes);
        EXPECT_EQ(Query(dir.DbPath(), "SELECT name FROM t_profile_data"), Rows{{"kept"}});
    }
}

}  // namespace
}  // namespace kv::test

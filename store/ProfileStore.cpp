/*
 * Keeps one keyboard model's profiles, key assignments, lighting, music lighting and macros in a
 * single SQLite file, behind a ProfileStore whose public methods each take the recursive lock
 * before touching the connection. Run prepares a statement, binds arguments left to right from
 * index 1 and steps once. Write, Insert, ReadInt, ReadOne and ReadAll build on Run and turn the
 * step result into a bool, a new row id, an int, one filled record or a filled list. The Fill
 * overloads read SELECT * rows by column position, so they follow the column order written in
 * kSchema. SaveKeyAssignment, ReplaceKeyAssignment and ReplaceMacroRecords wrap their statements
 * in SQLiteAutoTransaction and roll back when any step fails.
 */
#include "store/ProfileStore.h"

#include "store/AssignmentKind.h"
#include "store/SQLiteAutoTransaction.h"
#include "store/SQLiteStatement.h"

#include <sqlite3.h>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace kv {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// SQLITE_ROW and SQLITE_DONE both count as success, so an UPDATE or DELETE that matches no row
// still reports true; any other code, such as SQLITE_BUSY, is a failure.
bool WriteOk(int rc) { return rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE; }

void BindArg(SQLiteStatement& st, int index, int value) { st.BindInt(index, value); }

// The length is passed explicitly, so text with embedded zero bytes is bound whole rather than cut
// at the first zero.
void BindArg(SQLiteStatement& st, int index, const std::string& text) {
    st.BindText(index, text.data(), static_cast<int>(text.size()));
}

// Prepares the statement into st, binds the arguments in order and steps once.
template <class... Args>
int Run(SQLiteDB& db, SQLiteStatement& st, const char* sql, const Args&... args) {
    db.Prepare(st, sql, -1);
    // The comma fold is evaluated left to right, so with arguments (a, b, c) a binds to 1, b to 2
    // and c to 3; the count starts at 1 because SQLite parameters are 1-based.
    int index = 1;
    (BindArg(st, index++, args), ...);
    // Only the first step runs here; callers that need more rows call st.Step() themselves, as
    // ReadAll and CountMacroKeyEvents do.
    return st.Step();
}

// Runs a statement for its effect only and reports success as WriteOk judges it; the statement
// lives only for this call.
template <class... Args>
bool Write(SQLiteDB& db, const char* sql, const Args&... args) {
    SQLiteStatement st;
    return WriteOk(Run(db, st, sql, args...));
}

template <class... Args>
int Insert(SQLiteDB& db, SQLiteStatement& st, const char* sql, const Args&... args) {
    // A failed step gives 0; AUTOINCREMENT ids start at 1, so 0 never names a real row.
    if (!WriteOk(Run(db, st, sql, args...))) return 0;
    // The row id is read right after the step while the caller holds the store lock, so no other
    // insert through this store can come between them.
    return static_cast<int>(db.LastInsertRowId());
}

// First column of the first row, 0 when there is none.
template <class... Args>
int ReadInt(SQLiteDB& db, const char* sql, const Args&... args) {
    SQLiteStatement st;
    // A missing row and a stored 0 both give 0, so for example GetActiveProfile returns 0 when no
    // profile has status 1.
    return Run(db, st, sql, args...) == SQLITE_ROW ? st.ColumnInt(0) : 0;
}

std::string Text(const SQLiteStatement& st, int column) {
    const char* text = st.ColumnText(column);
    // A NULL column gives an empty string; the byte count comes from ColumnBytes, so the copy
    // keeps embedded zero bytes.
    return text ? std::string(text, static_cast<std::size_t>(st.ColumnBytes(column))) : std::string();
}

// Columns follow the CREATE TABLE order in kSchema, not the struct's field order: status is column
// 2 and app column 3.
void Fill(const SQLiteStatement& st, ProfileData& r) {
    r.profile = st.ColumnInt(0);
    r.name = Text(st, 1);
    r.status = st.ColumnInt(2);
    r.app = Text(st, 3);
    r.type = st.ColumnInt(4);
}

void Fill(const SQLiteStatement& st, KeyMacroData& r) {
    r.key_id = st.ColumnInt(0);
    r.profile = st.ColumnInt(1);
    r.fn_layer = st.ColumnInt(2);
    r.key_code = st.ColumnInt(3);
    r.layout_value = st.ColumnInt(4);
    r.layout_desc = Text(st, 5);
    r.macro_type = st.ColumnInt(6);
    r.macro_value = st.ColumnInt(7);
    r.macro_value2 = st.ColumnInt(8);
    r.macro_value3 = st.ColumnInt(9);
    r.macro_desc = Text(st, 10);
}

void Fill(const SQLiteStatement& st, LightData& r) {
    r.light_id = st.ColumnInt(0);
    r.profile = st.ColumnInt(1);
    r.name = Text(st, 2);
    r.mode = st.ColumnInt(3);
    r.brightness = st.ColumnInt(4);
    r.speed = st.ColumnInt(5);
    r.direction = st.ColumnInt(6);
    r.colorful = st.ColumnInt(7);
    r.colorindex = st.ColumnInt(8);
    r.color_value = st.ColumnInt(9);
    r.config_func = st.ColumnInt(10);
    r.reserved = st.ColumnInt(11);
    r.status = st.ColumnInt(12);
}

void Fill(const SQLiteStatement& st, KeyLightData& r) {
    r.keylight_id = st.ColumnInt(0);
    r.profile = st.ColumnInt(1);
    r.light_id = st.ColumnInt(2);
    r.key_code = st.ColumnInt(3);
    r.key_rgb = st.ColumnInt(4);
}

// The table's ninth column, sel, is not read here; GetSelectedMusicLayer queries it on its own.
void Fill(const SQLiteStatement& st, MusicLayerData& r) {
    r.layer_id = st.ColumnInt(0);
    r.profile = st.ColumnInt(1);
    r.name = Text(st, 2);
    r.deviceindex = st.ColumnInt(3);
    r.foremode = st.ColumnInt(4);
    r.fore_amplitude = st.ColumnInt(5);
    r.backmode = st.ColumnInt(6);
    r.backb_right = st.ColumnInt(7);
}

// The delay fields come before link_count and name, matching t_macro_data's column order.
void Fill(const SQLiteStatement& st, MacroData& r) {
    r.macro_id = st.ColumnInt(0);
    r.play_times = st.ColumnInt(1);
    r.delay_type = st.ColumnInt(2);
    r.delay_time = st.ColumnInt(3);
    r.link_count = st.ColumnInt(4);
    r.name = Text(st, 5);
}

// desc is column 4, ahead of value and delay_time, as in t_macrorecord.
void Fill(const SQLiteStatement& st, MacroRecord& r) {
    r.record_id = st.ColumnInt(0);
    r.macro_id = st.ColumnInt(1);
    r.type = st.ColumnInt(2);
    r.record_index = st.ColumnInt(3);
    r.desc = Text(st, 4);
    r.value = st.ColumnInt(5);
    r.delay_time = st.ColumnInt(6);
}

template <class Record>
bool ReadOne(SQLiteDB& db, Record& out, const char* sql, const auto&... args) {
    SQLiteStatement st;
    // When no row matches, out keeps whatever it held before and the result is false.
    if (Run(db, st, sql, args...) != SQLITE_ROW) return false;
    Fill(st, out);
    return true;
}

template <class Record>
int ReadAll(SQLiteDB& db, std::vector<Record>& list, const char* sql, const auto&... args) {
    // The list is emptied first, so a failed query leaves it empty and returns 0.
    list.clear();
    SQLiteStatement st;
    // Each row is appended default-built and then filled; the loop ends at SQLITE_DONE or at the
    // first error, keeping the rows already read.
    for (int rc = Run(db, st, sql, args...); rc == SQLITE_ROW; rc = st.Step()) Fill(st, list.emplace_back());
    return static_cast<int>(list.size());
}

// Every table's id is INTEGER PRIMARY KEY AUTOINCREMENT, so ids are not reused after a delete;
// CreateSchemaIfEmpty runs these statements only on a file with no tables.
const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS t_configdata(config_id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "profile INTEGER, key TEXT, value TEXT);",
    "CREATE TABLE IF NOT EXISTS t_profile_data(profile INTEGER PRIMARY KEY AUTOINCREMENT, "
    "name TEXT, status INTEGER, app TEXT, type INTEGER);",
    "CREATE INDEX IF NOT EXISTS profileindex ON t_profile_data(profile);",
    "CREATE TABLE IF NOT EXISTS t_key_macro_data(key_id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "profile INTEGER, fn_layer INTEGER, key_code INTEGER, layout_value INTEGER, layout_desc TEXT, "
    "macro_type INTEGER, macro_value INTEGER, macro_value2 INTEGER, macro_value3 INTEGER, "
    "macro_desc TEXT);",
    "CREATE INDEX IF NOT EXISTS keyindex ON t_key_macro_data(key_id);",
    "CREATE TABLE IF NOT EXISTS t_key_otherdata(macro_value INTEGER PRIMARY KEY AUTOINCREMENT, "
    "macro_desc TEXT, param TEXT, type INTEGER);",
    "CREATE INDEX IF NOT EXISTS otheridindex ON t_key_otherdata(macro_value);",
    "CREATE TABLE IF NOT EXISTS t_macro_data(macro_id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "play_times INTEGER, delay_type INTEGER, delay_time INTEGER, link_count INTEGER, name TEXT);",
    "CREATE INDEX IF NOT EXISTS macroidindex ON t_macro_data(macro_id);",
    "CREATE TABLE IF NOT EXISTS t_macrorecord(record_id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "macro_id INTEGER, type INTEGER, record_index INTEGER, desc TEXT, value INTEGER, "
    "delay_time INTEGER);",
    "CREATE INDEX IF NOT EXISTS macrorecordindex ON t_macrorecord(record_id);",
    "CREATE TABLE IF NOT EXISTS t_light_data(light_id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "profile INTEGER, name TEXT, mode INTEGER, brightness INTEGER, speed INTEGER, "
    "direction INTEGER, colorful INTEGER, colorindex INTEGER, color_value INTEGER, "
    "config_func INTEGER, reserved INTEGER, status INTEGER);",
    "CREATE INDEX IF NOT EXISTS lightindex ON t_light_data(light_id);",
    "CREATE TABLE IF NOT EXISTS t_key_light_data(keylight_id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "profile INTEGER, light_id INTEGER, key_code INTEGER, key_rgb INTEGER);",
    "CREATE INDEX IF NOT EXISTS keylightindex ON t_key_light_data(keylight_id);",
    "CREATE TABLE IF NOT EXISTS t_musiclayer_data(layer_id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "profile INTEGER, name TEXT, deviceindex INTEGER, foremode INTEGER, fore_amplitude INTEGER, "
    "backmode INTEGER, backb_right INTEGER, sel INTEGER);",
    "CREATE INDEX IF NOT EXISTS musiclayerindex ON t_musiclayer_data(layer_id);",
};

// Number of tables in the file, -1 when it cannot be read.
int CountTables(SQLiteDB& db) {
    SQLiteStatement st;
    // Returning -1 lets callers tell an unreadable file apart from one with no tables.
    return Run(db, st, "SELECT count(*) FROM sqlite_master WHERE type = 'table'") == SQLITE_ROW ? st.ColumnInt(0) : -1;
}

// A file without tables is new (or its creation was cut short): the whole schema goes
// in one transaction, so a kill or a failing statement leaves no half-made file.
bool CreateSchemaIfEmpty(SQLiteDB& db) {
    // Fast path without taking a write lock: any table at all counts as a finished schema.
    if (CountTables(db) > 0) return true;
    // BEGIN IMMEDIATE takes the write lock at once, so the recount and the creation below cannot
    // interleave with another writer.
    if (db.Execute("BEGIN IMMEDIATE") != SQLITE_OK) return false;
    const int tables = CountTables(db);  // another connection may have created it meanwhile
    // A failed recount leaves ok false and leads to the rollback; a recount that finds tables
    // skips creation and commits an empty transaction. With `ok && ...`, no statement runs after
    // the first one that fails.
    bool ok = tables >= 0;
    if (tables == 0)
        for (const char* statement : kSchema) ok = ok && db.Execute(statement) == SQLITE_OK;
    if (ok && db.Execute("COMMIT") == SQLITE_OK) return true;
    // Reached on any failure, including a failed COMMIT; the result of ROLLBACK is not checked.
    db.Execute("ROLLBACK");
    return false;
}

// Key and text value pairs that WriteDefaultConfig stores under profile 1.
const char* const kDefaultConfig[][2] = {
    {"version", "1.0.1"},    {"keyboard_layout", "1"}, {"fn_layer", "0"},        {"lightmode", "1"},
    {"sleep_light", "1"},    {"userlight", "0"},       {"customlight_run", "0"}, {"gamemode", "0"},
    {"disable_alttab", "0"}, {"disable_altf4", "0"},   {"disable_win", "0"},
};

const char kInsertKeyAssignment[] =
    "INSERT INTO t_key_macro_data(profile, fn_layer, key_code, layout_value, layout_desc, "
    "macro_type, macro_value, macro_value2, macro_value3, macro_desc) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?);";
const char kInsertKeyLight[] =
    "INSERT INTO t_key_light_data(profile, light_id, key_code, key_rgb) VALUES (?, ?, ?, ?);";
// Shared by AddMacro and AddMacroData.
const char kInsertMacro[] =
    "INSERT INTO t_macro_data(play_times, delay_type, delay_time, link_count, name) "
    "VALUES (?, ?, ?, ?, ?);";
// Shared by AddMacroRecord, SaveMacroRecords and ReplaceMacroRecords; the last binds its own
// macro_id in place of the record's.
const char kInsertMacroRecord[] =
    "INSERT INTO t_macrorecord(macro_id, type, record_index, desc, value, delay_time) "
    "VALUES (?, ?, ?, ?, ?, ?);";
const char kDeleteMacroRecords[] = "DELETE FROM t_macrorecord WHERE macro_id = ?";
// Rows come back in record_index order, not in insertion order.
const char kSelectMacroRecords[] = "SELECT * FROM t_macrorecord WHERE macro_id = ? ORDER BY record_index ASC";

}  // namespace

// ---------------------------------------------------------------- the file

ProfileStore& ProfileStore::Instance() {
    // A function-local static, so it is built once even when first called from several threads,
    // and its destructor, which closes an opened file, runs at process exit.
    static ProfileStore store;
    return store;
}

ProfileStore::ProfileStore(SQLiteDB::Durability durability) : database_(durability) {}

ProfileStore::~ProfileStore() {
    Lock lock(lock_);
    // Only closes when the last OpenDeviceDatabase succeeded; a connection opened by CreateTables
    // alone does not set opened_ and is not closed here.
    if (opened_) Close();
}

std::string ProfileStore::DatabasePath(const std::string& dataRoot, const std::string& name) {
    std::string path = dataRoot;
    // Example: root "/data" gives "/data/db/kb_data_v1.db", root "/data/" gives the same, and an
    // empty root gives the relative "db/kb_data_v1.db"; only '/' counts as a separator.
    if (!path.empty() && path.back() != '/') path += '/';
    return path + "db/" + name + "_data_v1.db";
}

bool ProfileStore::OpenDeviceDatabase(const std::string& dataRoot, const std::string& name) {
    Lock lock(lock_);
    // path_ is set before any check, so Path() names this file even when opening fails, and
    // CreateTables uses it next.
    path_ = DatabasePath(dataRoot, name);
    std::error_code ec;
    bool result;
    // An error from exists also yields false, so a path that cannot be checked takes the create
    // branch.
    if (!std::filesystem::exists(path_, ec)) {
        // CreateTables returns true at once when a connection is already open.
        result = CreateTables();
    } else if (database_.IsOpen()) {
        // An already open connection counts as success and no schema check runs.
        result = true;
    } else {
        // The schema is created only when the file holds no tables; closing on failure lets the
        // next call start over.
        result = database_.Open(path_.c_str(), SQLiteDB::kOpenExisting) && CreateSchemaIfEmpty(database_);
        if (!result) database_.Close();
    }
    // opened_ follows the result, so a failed reopen clears Opened().
    opened_ = result;
    return result;
}

bool ProfileStore::CreateTables() {
    Lock lock(lock_);
    if (database_.IsOpen()) return true;
    // Opens path_ as the last OpenDeviceDatabase set it; before any such call path_ is empty.
    if (!database_.Open(path_.c_str(), SQLiteDB::kOpenCreate)) return false;
    if (CreateSchemaIfEmpty(database_)) return true;
    // Closing on failure means the next call retries the open instead of taking the early return
    // above.
    database_.Close();
    return false;
}

void ProfileStore::DeleteDeviceDatabase(const std::string& dataRoot, const std::string& name) {
    Lock lock(lock_);
    // Callers close first; a connection still open would keep writing to the deleted file.
    if (database_.IsOpen() && database_.Close()) opened_ = false;
    // The path is rebuilt from the arguments, not taken from path_; the results of std::remove are
    // ignored, so a missing companion file is not an error.
    const std::string path = DatabasePath(dataRoot, name);
    // A leftover journal or WAL would be applied to the fresh file created next.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::remove((path + suffix).c_str());
}

void ProfileStore::WriteDefaultConfig() {
    Lock lock(lock_);
    // One statement object is reused for every row and results are not checked; t_configdata has
    // no unique key, so calling this twice stores each key twice.
    SQLiteStatement st;
    for (const auto& row : kDefaultConfig)
        Run(database_, st, "INSERT INTO t_configdata(profile, key, value) VALUES (?, ?, ?);", 1, std::string(row[0]),
            std::string(row[1]));
}

bool ProfileStore::Close() {
    Lock lock(lock_);
    // When the close fails, opened_ keeps its value and false is returned.
    if (!database_.Close()) return false;
    opened_ = false;
    return true;
}

bool ProfileStore::IsOpen() const {
    Lock lock(lock_);
    return database_.IsOpen();
}

// Differs from IsOpen: a connection opened by CreateTables alone is open but not Opened.
bool ProfileStore::Opened() const {
    Lock lock(lock_);
    return opened_;
}

std::string ProfileStore::Path() const {
    Lock lock(lock_);
    return path_;
}

// ---------------------------------------------------------------- profiles

int ProfileStore::AddProfile(const ProfileData& profile) {
    Lock lock(lock_);
    SQLiteStatement st;
    // status and type are stored as 0 whatever the record holds; the record's profile id is not
    // used.
    return Insert(database_, st, "INSERT INTO t_profile_data(name, status, app, type) VALUES (?, ?, ?, ?);",
                  profile.name, 0, profile.app, 0);
}

bool ProfileStore::DeleteProfile(int profile) {
    Lock lock(lock_);
    // Only the t_profile_data row is removed; key, light and music rows stored under this profile
    // number stay.
    return Write(database_, "DELETE FROM t_profile_data WHERE profile = ?", profile);
}

bool ProfileStore::RenameProfile(int profile, const std::string& name) {
    Lock lock(lock_);
    return Write(database_, "UPDATE t_profile_data SET name = ? WHERE profile = ?", name, profile);
}

bool ProfileStore::SetProfileApp(int profile, const std::string& app) {
    Lock lock(lock_);
    return Write(database_, "UPDATE t_profile_data SET app = ? WHERE profile = ?", app, profile);
}

bool ProfileStore::GetProfileName(int profile, std::string& name) {
    Lock lock(lock_);
    name.clear();
    SQLiteStatement st;
    if (Run(database_, st, "SELECT name FROM t_profile_data WHERE profile = ?", profile) != SQLITE_ROW) return false;
    name = Text(st, 0);
    return true;
}

int ProfileStore::LoadProfiles(std::vector<ProfileData>& list) {
    Lock lock(lock_);
    return ReadAll(database_, list, "SELECT * FROM t_profile_data");
}

bool ProfileStore::SetActiveProfile(int profile) {
    Lock lock(lock_);
    // Clears every profile's flag, then sets one; the first result is not checked, and an id that
    // matches no row still returns true with no profile left active.
    Write(database_, "UPDATE t_profile_data SET status = ?", 0);
    return Write(database_, "UPDATE t_profile_data SET status = ? WHERE profile = ?", 1, profile);
}

int ProfileStore::GetActiveProfile() {
    Lock lock(lock_);
    // With several rows at status 1, the first row SQLite returns wins.
    return ReadInt(database_, "SELECT profile FROM t_profile_data WHERE status = ?", 1);
}

// ---------------------------------------------------------------- key assignments

namespace {

// Deletes the key's row and, when the record holds a value, inserts it; the caller holds the
// transaction. The new id, 0 when none was inserted; *ok false when a statement failed.
int ReplaceKeyRow(SQLiteDB& db, const KeyMacroData& r, bool* ok) {
    // The same statement object serves the delete and then the insert.
    SQLiteStatement st;
    *ok = WriteOk(Run(db, st, "DELETE FROM t_key_macro_data WHERE profile = ? and fn_layer = ? and key_code = ?",
                      r.profile, r.fn_layer, r.key_code));
    // Both values 0 means removal: the delete stands, nothing is inserted and the result is 0 with
    // *ok true; macro_value 0 with macro_value2 5 still inserts.
    if (!*ok || (r.macro_value == 0 && r.macro_value2 == 0)) return 0;
    // Insert returns 0 on failure, and that 0 also sets *ok false below.
    const int id = Insert(db, st, kInsertKeyAssignment, r.profile, r.fn_layer, r.key_code, r.layout_value,
                          r.layout_desc, r.macro_type, r.macro_value, r.macro_value2, r.macro_value3, r.macro_desc);
    *ok = id != 0;
    return id;
}

// For kinds in this range, macro_value holds the id of a t_key_otherdata row.
bool NamesOtherData(int kind) {
    return kind >= static_cast<int>(AssignmentKind::LaunchProgram) &&
           kind <= static_cast<int>(AssignmentKind::SwitchProfile);
}

}  // namespace

int ProfileStore::SaveKeyAssignment(const KeyMacroData& r) {
    Lock lock(lock_);
    // A key_code of 0 is refused before any transaction starts.
    if (r.key_code == 0) return 0;
    // Delete and insert commit together: a crash or a failed insert never leaves
    // the key without its row, and a failed delete never leaves two rows.
    SQLiteAutoTransaction transaction(&database_);
    bool ok = false;
    const int id = ReplaceKeyRow(database_, r, &ok);
    if (!ok) {
        transaction.Rollback();
        return 0;
    }
    return transaction.Commit() ? id : 0;
}

int ProfileStore::ReplaceKeyAssignment(KeyMacroData r, const KeyOtherData* other) {
    Lock lock(lock_);
    if (r.key_code == 0) return 0;
    SQLiteAutoTransaction transaction(&database_);
    // released stays 0 unless the key's current row is of a kind that names other data.
    int released = 0;
    {
        SQLiteStatement st;
        // The statement sits in its own block, so it is finished before the writes below begin.
        if (Run(database_, st,
                "SELECT macro_type, macro_value FROM t_key_macro_data WHERE profile = ? and fn_layer = ? and "
                "key_code = ?",
                r.profile, r.fn_layer, r.key_code) == SQLITE_ROW &&
            NamesOtherData(st.ColumnInt(0)))
            released = st.ColumnInt(1);
    }
    bool ok = true;
    if (other) {
        SQLiteStatement st;
        // The new other-data id replaces the record's macro_value. Example: the old row names 42,
        // other is inserted as 57 and the key row now holds 57; row 42 is then deleted only if no
        // key row of kind 8 to 11 still holds 42.
        r.macro_value = Insert(database_, st, "INSERT INTO t_key_otherdata(macro_desc, param, type) VALUES (?, ?, ?);",
                               other->macro_desc, other->param, other->type);
        ok = r.macro_value != 0;
    }
    int id = 0;
    // Skipped when the other-data insert failed, so nothing more is written before the rollback.
    if (ok) id = ReplaceKeyRow(database_, r, &ok);
    // Another key may name the same row (a profile exported and imported again): it stays.
    if (ok && released > 0)
        ok = Write(database_,
                   "DELETE FROM t_key_otherdata WHERE macro_value = ? AND NOT EXISTS (SELECT 1 FROM "
                   "t_key_macro_data WHERE macro_type BETWEEN 8 AND 11 AND macro_value = ?)",
                   released, released);
    // Any failure undoes every step, the new other-data row included.
    if (!ok) {
        transaction.Rollback();
        return 0;
    }
    return transaction.Commit() ? id : 0;
}

bool ProfileStore::GetKeyAssignment(int profile, int fn_layer, int key_code, KeyMacroData& record) {
    Lock lock(lock_);
    // record is left unchanged when no row matches.
    return ReadOne(database_, record,
                   "SELECT * FROM t_key_macro_data WHERE profile = ? and fn_layer = ? and key_code = ?", profile,
                   fn_layer, key_code);
}

int ProfileStore::LoadKeyAssignments(int profile, int fn_layer, std::vector<KeyMacroData>& list) {
    Lock lock(lock_);
    return ReadAll(database_, list, "SELECT * FROM t_key_macro_data WHERE profile = ? and fn_layer = ?", profile,
                   fn_layer);
}

void ProfileStore::ClearProfileAssignments(int profile) {
    Lock lock(lock_);
    // Removes the profile's key rows on every fn layer; the result is not reported.
    Write(database_, "DELETE FROM t_key_macro_data WHERE profile = ?", profile);
}

int ProfileStore::AddKeyOtherData(const std::string& macro_desc, const std::string& param, int type) {
    Lock lock(lock_);
    SQLiteStatement st;
    return Insert(database_, st, "INSERT INTO t_key_otherdata(macro_desc, param, type) VALUES (?, ?, ?);", macro_desc,
                  param, type);
}

bool ProfileStore::GetKeyOtherData(int id, std::string& macro_desc, std::string& param, int& type) {
    Lock lock(lock_);
    SQLiteStatement st;
    // Only the first matching row is read.
    if (Run(database_, st, "SELECT macro_desc, param, type FROM t_key_otherdata WHERE macro_value = ?", id) ==
        SQLITE_ROW) {
        macro_desc = Text(st, 0);
        param = Text(st, 1);
        type = st.ColumnInt(2);
    }
    return true;
}

// ---------------------------------------------------------------- lighting

int ProfileStore::CountLightModes(int profile) {
    Lock lock(lock_);
    // count(*) always yields one row, so the result is the count itself.
    return ReadInt(database_, "select count(*) FROM t_light_data WHERE profile = ?", profile);
}

int ProfileStore::AddLightData(const LightData& r) {
    Lock lock(lock_);
    SQLiteStatement st;
    return Insert(database_, st,
                  "INSERT INTO t_light_data(profile, name, mode, brightness, speed, direction, colorful, "
                  "colorindex, color_value, config_func, reserved, status) "
                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);",
                  r.profile, r.name, r.mode, r.brightness, r.speed, r.direction, r.colorful, r.colorindex,
                  r.color_value, r.config_func, r.reserved, r.status);
}

// Matches on profile and mode, so every row with that pair changes; name, mode, profile and status
// keep their stored values.
bool ProfileStore::UpdateLightData(int profile, int mode, const LightData& r) {
    Lock lock(lock_);
    return Write(database_,
                 "UPDATE t_light_data SET brightness = ?, speed = ?, direction = ?, colorful = ?, "
                 "colorindex = ?, color_value = ?, config_func = ?, reserved = ? WHERE profile = ? and mode = ?",
                 r.brightness, r.speed, r.direction, r.colorful, r.colorindex, r.color_value, r.config_func, r.reserved,
                 profile, mode);
}

bool ProfileStore::SetActiveLightMode(int profile, int mode) {
    Lock lock(lock_);
    // Status is cleared on rows of every profile before one row is set; only the second result is
    // returned.
    Write(database_, "UPDATE t_light_data SET status = ?", 0);
    return Write(database_, "UPDATE t_light_data SET status = ? WHERE profile = ? and mode = ?", 1, profile, mode);
}

int ProfileStore::GetActiveLightMode(int profile) {
    Lock lock(lock_);
    // 0 when no row is active, the same as an active mode whose value is 0.
    return ReadInt(database_, "SELECT mode FROM t_light_data WHERE profile = ? and status = ?", profile, 1);
}

bool ProfileStore::GetLightData(int profile, int mode, LightData& record) {
    Lock lock(lock_);
    return ReadOne(database_, record, "SELECT * FROM t_light_data WHERE profile = ? AND mode = ?", profile, mode);
}

int ProfileStore::LoadLightData(int profile, std::vector<LightData>& list) {
    Lock lock(lock_);
    return ReadAll(database_, list, "SELECT * FROM t_light_data WHERE profile = ?", profile);
}

int ProfileStore::SaveKeyLights(const std::vector<KeyLightData>& rows) {
    Lock lock(lock_);
    SQLiteAutoTransaction transaction(&database_);
    transaction.Begin();
    {
        // One statement object is reused for every row, and the commit result is not checked
        // either.
        SQLiteStatement st;
        for (const KeyLightData& r : rows)
            Run(database_, st, kInsertKeyLight, r.profile, r.light_id, r.key_code, r.key_rgb);
    }
    transaction.Commit();
    return static_cast<int>(rows.size());
}

bool ProfileStore::ClearKeyLights() {
    Lock lock(lock_);
    // Deletes only the rows whose light_id is 128; rows under other light ids stay.
    return Write(database_, "DELETE FROM t_key_light_data WHERE light_id = ?", 128);
}

int ProfileStore::LoadKeyLights(int light_id, std::vector<KeyLightData>& list) {
    Lock lock(lock_);
    return ReadAll(database_, list, "SELECT * FROM t_key_light_data WHERE light_id = ?", light_id);
}

// ---------------------------------------------------------------- music lighting

int ProfileStore::CountMusicLayers() {
    Lock lock(lock_);
    // Counts profile 1's rows only.
    return ReadInt(database_, "select count(*) FROM t_musiclayer_data WHERE profile = ?", 1);
}

int ProfileStore::AddMusicLayer(const std::string& name, int foremode) {
    Lock lock(lock_);
    SQLiteStatement st;
    // The remaining columns get fixed starting values, and the new layer is not selected (sel 0).
    return Insert(database_, st,
                  "INSERT INTO t_musiclayer_data(profile, name, deviceindex, foremode, fore_amplitude, backmode, "
                  "backb_right, sel) VALUES (?, ?, ?, ?, ?, ?, ?, ?);",
                  1, name, 0, foremode, 300, 0, 100, 0);
}

bool ProfileStore::GetMusicLayer(int layer_id, MusicLayerData& record) {
    Lock lock(lock_);
    return ReadOne(database_, record, "SELECT * FROM t_musiclayer_data WHERE layer_id = ?", layer_id);
}

bool ProfileStore::UpdateMusicLayer(const MusicLayerData& r) {
    Lock lock(lock_);
    // The WHERE binds 1 rather than r.layer_id, so the row updated is always layer 1 whatever the
    // record names.
    return Write(database_,
                 "UPDATE t_musiclayer_data SET deviceindex= ?, foremode= ?, fore_amplitude = ?, backmode= ?, "
                 "backb_right= ? WHERE layer_id = ?",
                 r.deviceindex, r.foremode, r.fore_amplitude, r.backmode, r.backb_right, 1);
}

bool ProfileStore::SelectMusicLayer() {
    Lock lock(lock_);
    // Clears sel on every profile-1 row, then sets it on layer 1; only the second result is
    // returned.
    Write(database_, "UPDATE t_musiclayer_data SET sel = ? WHERE profile = ?", 0, 1);
    return Write(database_, "UPDATE t_musiclayer_data SET sel = ? WHERE profile = ? AND layer_id = ?", 1, 1, 1);
}

int ProfileStore::GetSelectedMusicLayer() {
    Lock lock(lock_);
    // 0 when no layer of profile 1 is selected.
    return ReadInt(database_, "SELECT layer_id FROM t_musiclayer_data WHERE profile = ? AND sel = ?", 1, 1);
}

// ---------------------------------------------------------------- macros

int ProfileStore::AddMacro(const std::string& name) {
    Lock lock(lock_);
    SQLiteStatement st;
    // A new macro starts with play_times 1, delay_type 1, delay_time 0 and link_count 0.
    return Insert(database_, st, kInsertMacro, 1, 1, 0, 0, name);
}

int ProfileStore::AddMacroData(const MacroData& r) {
    Lock lock(lock_);
    SQLiteStatement st;
    // r.macro_id is not used; SQLite assigns the new id.
    return Insert(database_, st, kInsertMacro, r.play_times, r.delay_type, r.delay_time, r.link_count, r.name);
}

bool ProfileStore::RenameMacro(int macro_id, const std::string& name) {
    Lock lock(lock_);
    return Write(database_, "UPDATE t_macro_data SET name = ? WHERE macro_id = ?", name, macro_id);
}

bool ProfileStore::UpdateMacroSettings(const MacroData& r) {
    Lock lock(lock_);
    // name and link_count keep their stored values.
    return Write(database_, "UPDATE t_macro_data SET play_times = ?, delay_type = ?, delay_time = ? WHERE macro_id = ?",
                 r.play_times, r.delay_type, r.delay_time, r.macro_id);
}

bool ProfileStore::DeleteMacro(int macro_id) {
    Lock lock(lock_);
    SQLiteStatement st;
    // The header row goes first; if that fails, neither events nor key rows are touched.
    if (!WriteOk(Run(database_, st, "DELETE FROM t_macro_data WHERE macro_id = ?", macro_id))) return false;
    // The result of deleting the events is not checked; the result returned is that of removing
    // the kind-3 key rows that name the macro.
    Run(database_, st, kDeleteMacroRecords, macro_id);
    return WriteOk(
        Run(database_, st, "DELETE FROM t_key_macro_data WHERE macro_type = ? and macro_value = ?", 3, macro_id));
}

bool ProfileStore::GetMacroPlayTimes(int macro_id, int& play_times) {
    Lock lock(lock_);
    SQLiteStatement st;
    // play_times is left unchanged when the macro does not exist.
    if (Run(database_, st, "SELECT play_times FROM t_macro_data WHERE macro_id = ?", macro_id) != SQLITE_ROW)
        return false;
    play_times = st.ColumnInt(0);
    return true;
}

bool ProfileStore::GetMacro(int macro_id, MacroData& record) {
    Lock lock(lock_);
    return ReadOne(database_, record, "SELECT * FROM t_macro_data WHERE macro_id = ?", macro_id);
}

int ProfileStore::LoadMacros(std::vector<MacroData>& list) {
    Lock lock(lock_);
    return ReadAll(database_, list, "SELECT * FROM t_macro_data");
}

int ProfileStore::AddMacroRecord(const MacroRecord& r) {
    Lock lock(lock_);
    SQLiteStatement st;
    // r.record_id is not used; SQLite assigns the new id.
    return Insert(database_, st, kInsertMacroRecord, r.macro_id, r.type, r.record_index, r.desc, r.value, r.delay_time);
}

void ProfileStore::SaveMacroRecords(const std::vector<MacroRecord>& records) {
    Lock lock(lock_);
    SQLiteAutoTransaction transaction(&database_);
    transaction.Begin();
    {
        // One statement object is reused for every row; per-row results and the commit result are
        // not checked and nothing is returned.
        SQLiteStatement st;
        for (const MacroRecord& r : records)
            Run(database_, st, kInsertMacroRecord, r.macro_id, r.type, r.record_index, r.desc, r.value, r.delay_time);
    }
    transaction.Commit();
}

int ProfileStore::LoadMacroRecords(int macro_id, std::vector<MacroRecord>& list) {
    Lock lock(lock_);
    return ReadAll(database_, list, kSelectMacroRecords, macro_id);
}

bool ProfileStore::DeleteMacroRecords(int macro_id) {
    Lock lock(lock_);
    return Write(database_, kDeleteMacroRecords, macro_id);
}

int ProfileStore::CountMacroKeyEvents(int macro_id) {
    Lock lock(lock_);
    SQLiteStatement st;
    int count = 0;
    // Column 2 is type; every event whose type is not 1 is counted, so types 2, 3, 1, 2 give 3.
    for (int rc = Run(database_, st, kSelectMacroRecords, macro_id); rc == SQLITE_ROW; rc = st.Step())
        count += st.ColumnInt(2) != 1 ? 1 : 0;
    return count;
}

bool ProfileStore::ReplaceMacroRecords(int macro_id, const std::vector<MacroRecord>& records) {
    Lock lock(lock_);
    SQLiteAutoTransaction transaction(&database_);
    bool ok;
    {
        SQLiteStatement st;
        // The delete runs first in the same transaction, so the list replaces the old events; an
        // empty list just removes them.
        ok = WriteOk(Run(database_, st, kDeleteMacroRecords, macro_id));
        // The loop stops at the first failed insert, and each row is stored under macro_id rather
        // than it->macro_id.
        for (auto it = records.begin(); ok && it != records.end(); ++it)
            ok = WriteOk(Run(database_, st, kInsertMacroRecord, macro_id, it->type, it->record_index, it->desc,
                             it->value, it->delay_time));
    }
    if (!ok) {
        transaction.Rollback();
        return false;
    }
    // A failed commit also returns false.
    return transaction.Commit();
}

}  // namespace kv

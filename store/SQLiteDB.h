#pragma once

#include <cstdint>

struct sqlite3;

namespace kv {

class SQLiteStatement;

// A thin owner of one SQLite connection. Results are SQLite's codes; 21
// (SQLITE_MISUSE) when there is no connection or no SQL text.
class SQLiteDB {
public:
    static constexpr int kMisuse = 21;
    // SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX
    static constexpr int kOpenExisting = 0x10002;
    // SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX
    static constexpr int kOpenCreate = 0x10006;

    // WalNormal keeps the file consistent after a crash or power loss.
    // SynchronousOff (rollback journal, no syncs) exists only so benchmarks can
    // compare against the old setting.
    enum class Durability { WalNormal, SynchronousOff };

    using RowCallback = int (*)(void* arg, int columns, char** values, char** names);

    explicit SQLiteDB(Durability durability = Durability::WalNormal);
    virtual ~SQLiteDB();
    SQLiteDB(const SQLiteDB&) = delete;
    SQLiteDB& operator=(const SQLiteDB&) = delete;

    // True when the connection is open and the file reads as a database. A file made
    // by the create flag is readable and writable by the user only.
    bool Open(const char* utf8Path, int flags);
    // False when SQLite refused to close; the handle is then kept.
    bool Close();
    bool IsOpen() const { return connection_ != nullptr; }
    int Prepare(SQLiteStatement& target, const char* sql, int length);
    int Execute(const char* sql, RowCallback callback = nullptr, void* arg = nullptr);
    // Rowid of the last insert on this connection, -1 without connection.
    std::int64_t LastInsertRowId() const;
    void Interrupt();
    Durability GetDurability() const { return durability_; }

private:
    bool CloseHandle();

    sqlite3* connection_ = nullptr;
    Durability durability_;
};

}  // namespace kv

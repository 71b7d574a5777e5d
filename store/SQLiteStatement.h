#pragma once

struct sqlite3_stmt;

namespace kv {

class SQLiteDB;

// An owned prepared statement. Calls without a prepared statement return
// SQLITE_MISUSE (21), or 0 / null for column reads.
class SQLiteStatement {
public:
    static constexpr int kMisuse = 21;

    SQLiteStatement() = default;
    virtual ~SQLiteStatement();
    SQLiteStatement(const SQLiteStatement&) = delete;
    SQLiteStatement& operator=(const SQLiteStatement&) = delete;

    int BindInt(int index, int value);
    // The bytes are not copied: they must stay valid until the statement is stepped.
    int BindText(int index, const char* utf8, int byteLength);
    int Step();
    int ColumnInt(int column) const;
    const char* ColumnText(int column) const;
    // Byte length of a text column, so texts round-trip at their exact length.
    int ColumnBytes(int column) const;
    bool IsPrepared() const { return statement_ != nullptr; }

private:
    friend class SQLiteDB;
    // Finalizes the held statement; the handle is cleared when finalizing succeeds.
    void Finalize();

    sqlite3_stmt* statement_ = nullptr;
};

}  // namespace kv

#pragma once

namespace kv {

class SQLiteDB;

// Begins a transaction on construction and ends it on destruction unless
// committed or rolled back first.
class SQLiteAutoTransaction {
public:
    explicit SQLiteAutoTransaction(SQLiteDB* database);
    virtual ~SQLiteAutoTransaction();
    SQLiteAutoTransaction(const SQLiteAutoTransaction&) = delete;
    SQLiteAutoTransaction& operator=(const SQLiteAutoTransaction&) = delete;

    // Does nothing and returns false while already active.
    bool Begin();
    // Executes "END"; when that fails the transaction is rolled back so the
    // connection is not left inside it.
    bool Commit();
    bool Rollback();
    bool IsActive() const { return active_; }

private:
    SQLiteDB* database_;
    bool active_ = false;
};

}  // namespace kv

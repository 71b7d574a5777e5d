/*
 * Scopes one transaction on a SQLiteDB: the constructor issues BEGIN and the destructor ends it
 * with Commit while it is still marked active, so an earlier Commit or Rollback keeps the
 * destructor from acting.
 */
#include "store/SQLiteAutoTransaction.h"

#include "store/SQLiteDB.h"

#include <sqlite3.h>

namespace kv {

SQLiteAutoTransaction::SQLiteAutoTransaction(SQLiteDB* database) : database_(database) {
    if (database_ && database_->IsOpen()) database_->Execute("BEGIN");
    active_ = database_ != nullptr;
}

SQLiteAutoTransaction::~SQLiteAutoTransaction() {
    if (active_) Commit();
}

bool SQLiteAutoTransaction::Begin() {
    if (active_ || !database_) return false;
    active_ = database_->Execute("BEGIN") == SQLITE_OK;
    return active_;
}

bool SQLiteAutoTransaction::Commit() {
    if (!database_) return false;
    // Cleared before END so a failed commit is not tried again by the destructor.
    active_ = false;
    if (database_->Execute("END") == SQLITE_OK) return true;
    database_->Execute("ROLLBACK");
    return false;
}

bool SQLiteAutoTransaction::Rollback() {
    if (!database_) return false;
    active_ = false;
    return database_->Execute("ROLLBACK") == SQLITE_OK;
}

}  // namespace kv

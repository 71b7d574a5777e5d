/*
 * Owns one prepared sqlite3_stmt, which SQLiteDB::Prepare stores as a friend; each call forwards
 * to the matching sqlite3 function once a statement is held.
 */
#include "store/SQLiteStatement.h"

#include <sqlite3.h>

namespace kv {

SQLiteStatement::~SQLiteStatement() {
    if (statement_) sqlite3_finalize(statement_);
}

void SQLiteStatement::Finalize() {
    if (statement_ && sqlite3_finalize(statement_) == SQLITE_OK) statement_ = nullptr;
}

int SQLiteStatement::BindInt(int index, int value) {
    if (!statement_) return kMisuse;
    return sqlite3_bind_int(statement_, index, value);
}

int SQLiteStatement::BindText(int index, const char* utf8, int byteLength) {
    if (!statement_) return kMisuse;
    // A null pointer would bind NULL; an empty text must stay an empty text.
    return sqlite3_bind_text(statement_, index, utf8 ? utf8 : "", utf8 ? byteLength : 0, SQLITE_STATIC);
}

int SQLiteStatement::Step() {
    if (!statement_) return kMisuse;
    return sqlite3_step(statement_);
}

int SQLiteStatement::ColumnInt(int column) const {
    // Without a statement 0 comes back, which looks the same as a column holding zero.
    if (!statement_) return 0;
    return sqlite3_column_int(statement_, column);
}

const char* SQLiteStatement::ColumnText(int column) const {
    if (!statement_) return nullptr;
    // The pointer belongs to SQLite and stays valid only until the statement is stepped, reset or
    // finalized; a NULL column gives null.
    return reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
}

int SQLiteStatement::ColumnBytes(int column) const {
    if (!statement_) return 0;
    return sqlite3_column_bytes(statement_, column);
}

}  // namespace kv

#include "store/SQLiteDB.h"

#include "store/SQLiteStatement.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace kv {

SQLiteDB::SQLiteDB(Durability durability) : durability_(durability) {}

SQLiteDB::~SQLiteDB() {
    if (connection_) {
        sqlite3_interrupt(connection_);
        sqlite3_close(connection_);
    }
}

bool SQLiteDB::CloseHandle() {
    if (!connection_) return true;
    if (sqlite3_close(connection_) != SQLITE_OK) return false;
    connection_ = nullptr;
    return true;
}

bool SQLiteDB::Open(const char* utf8Path, int flags) {
    if (connection_) {
        sqlite3_interrupt(connection_);
        // A handle that cannot close must not be replaced (it would leak, still open).
        if (!CloseHandle()) return false;
    }
    if (!utf8Path) return false;
    // The file holds what the user typed: create it for the user only. SQLite gives its
    // -wal and -shm the mode of the database file.
    if ((flags & SQLITE_OPEN_CREATE) && *utf8Path && std::strcmp(utf8Path, ":memory:") != 0) {
        const int fd = ::open(utf8Path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0)
            ::close(fd);
        else if (errno != EEXIST)
            return false;
    }

    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(utf8Path, &handle, flags, nullptr) != SQLITE_OK) {
        if (handle) sqlite3_close(handle);
        return false;
    }

    // SQLite reads the file lazily; read the schema now so a file that is not a
    // database, or is cut short, fails the open instead of every later operation.
    sqlite3_stmt* probe = nullptr;
    int rc = sqlite3_prepare_v2(handle, "SELECT count(*) FROM sqlite_master", -1, &probe, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(probe);
    sqlite3_finalize(probe);
    if (rc != SQLITE_ROW) {
        sqlite3_close(handle);
        return false;
    }

    connection_ = handle;
    // Results are not checked: a read-only file keeps its journal mode and stays readable.
    if (durability_ == Durability::WalNormal)
        Execute("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; ");
    else
        Execute("PRAGMA journal_mode = DELETE; PRAGMA synchronous = OFF; ");
    return true;
}

bool SQLiteDB::Close() { return CloseHandle(); }

int SQLiteDB::Prepare(SQLiteStatement& target, const char* sql, int length) {
    target.Finalize();
    if (!connection_ || !sql) return kMisuse;
    if (length < 0) length = static_cast<int>(std::strlen(sql)) + 1;
    sqlite3_stmt* handle = nullptr;
    const int rc = sqlite3_prepare_v2(connection_, sql, length, &handle, nullptr);
    target.statement_ = handle;
    return rc;
}

int SQLiteDB::Execute(const char* sql, RowCallback callback, void* arg) {
    if (!connection_ || !sql) return kMisuse;
    return sqlite3_exec(connection_, sql, callback, arg, nullptr);
}

std::int64_t SQLiteDB::LastInsertRowId() const {
    if (!connection_) return -1;
    return sqlite3_last_insert_rowid(connection_);
}

void SQLiteDB::Interrupt() {
    if (connection_) sqlite3_interrupt(connection_);
}

}  // namespace kv

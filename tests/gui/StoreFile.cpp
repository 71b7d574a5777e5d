/*
 * Gives tests direct access to an SQLite file. Each call opens it, does its work and closes it.
 * Query opens the file read-only and returns every row, each column converted to text. Exec opens
 * it read-write and runs the SQL through sqlite3_exec, which accepts several statements separated
 * by ';'. Both close the handle even when opening fails.
 */
#include "tests/gui/StoreFile.h"

#include <sqlite3.h>

namespace kv::test {

Rows Query(const std::string& path, const std::string& sql) {
    Rows rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite can hand back a handle even when the open fails, so it is closed here too.
        // Closing a null handle does nothing.
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* st = nullptr;
    // A failed prepare returns no rows, the same as a query that matched nothing. st then stays
    // null, and finalizing null does nothing.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
        // The loop stops at the first result that is not a row, so an error partway through
        // returns only the rows read so far.
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const auto* text = sqlite3_column_text(st, c);
                // A NULL column becomes "", so it cannot be told from empty text. Numbers come
                // back as text: COUNT(*) of 3 gives "3".
                row.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
            }
            rows.push_back(std::move(row));
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

bool Exec(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    // If the open fails, && skips the exec.
    const bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
                    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

}  // namespace kv::test

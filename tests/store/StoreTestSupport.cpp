/*
 * Test helpers for the store tests. TempDataRoot gives each test a fresh directory with a db/
 * folder. Query opens its own SQLite connection to the database file and returns every result
 * value as text, so tests can check what the store wrote without going through its API. The file
 * helpers and IntegrityCheck support tests that inspect or damage the file on disk.
 */
#include "StoreTestSupport.h"

#include <sqlite3.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kv::test {

TempDataRoot::TempDataRoot() : root_(dir_.path() + "/") { std::filesystem::create_directory(root_ + "db"); }

Rows Query(const std::string& path, const std::string& sql) {
    Rows rows;
    sqlite3* db = nullptr;
    // Opening without SQLITE_OPEN_CREATE means a missing file comes back as an error row instead
    // of a new empty database.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        rows.push_back({"error", db ? sqlite3_errmsg(db) : "open"});
        sqlite3_close(db);
        return rows;
    }
    auto collect = [](void* arg, int n, char** values, char**) {
        auto* out = static_cast<Rows*>(arg);
        auto& row = out->emplace_back();
        // A NULL value becomes the text "NULL", so it can be told apart from an empty string.
        for (int i = 0; i < n; ++i) row.emplace_back(values[i] ? values[i] : "NULL");
        return 0;
    };
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), collect, &rows, &error) != SQLITE_OK) {
        // On error, any rows already collected are dropped, so the caller sees only the single
        // error row.
        rows = {{"error", error ? error : "?"}};
        sqlite3_free(error);
    }
    sqlite3_close(db);
    return rows;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

std::string IntegrityCheck(const std::string& path) {
    std::string result;
    for (const auto& row : Query(path, "PRAGMA integrity_check"))
        for (const std::string& value : row) result += value;
    return result;
}

}  // namespace kv::test

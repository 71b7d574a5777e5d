#pragma once
// The program's store file read and changed from a test while the program runs (SQLite's WAL
// lets both at it).
#include <string>
#include <vector>

namespace kv::test {

using Rows = std::vector<std::vector<std::string>>;

// Every row of a query, as text; none when the file or the query fails.
Rows Query(const std::string& path, const std::string& sql);
// Runs statements; false when the file or one of them fails.
bool Exec(const std::string& path, const std::string& sql);

}  // namespace kv::test

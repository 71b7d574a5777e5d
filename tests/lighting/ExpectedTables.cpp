/*
 * Reads a text file of key-and-numbers lines into memory and hands out the numbers stored under a
 * key. Committed builds one shared instance from the source tree on first use. Read problems fail
 * the running test through gtest expectations rather than throwing.
 */
#include "tests/lighting/ExpectedTables.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace kv::test {

const ExpectedTables& ExpectedTables::Committed() {
    // The function-local static is built on the first call only, so the file is read once per test
    // binary.
    static const ExpectedTables tables(std::string(KEYVANE_SOURCE_DIR) + "/tests/lighting/visualizer_tables.txt");
    return tables;
}

ExpectedTables::ExpectedTables(const std::string& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << "cannot read " << path;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string key;
        words >> key;
        std::vector<double> values;
        for (double v; words >> v;) values.push_back(v);
        // Extraction stops at the first word that is not a number, and eof is set only if it
        // reached the line's end: "1 2 x" keeps {1, 2} but fails here.
        EXPECT_TRUE(words.eof()) << "unreadable number in: " << line.substr(0, 80);
        lines_.emplace_back(std::move(key), std::move(values));
    }
}

std::vector<std::vector<double>> ExpectedTables::Rows(const std::string& key) const {
    std::vector<std::vector<double>> rows;
    for (const auto& [k, values] : lines_) {
        if (k == key) rows.push_back(values);
    }
    EXPECT_FALSE(rows.empty()) << "no '" << key << "' lines in the expected tables";
    return rows;
}

std::vector<double> ExpectedTables::Row(const std::string& key) const {
    auto rows = Rows(key);
    EXPECT_EQ(rows.size(), 1u) << key;
    // Rows may come back empty after failing; with two matching lines the first is returned once
    // the size check has failed.
    return rows.empty() ? std::vector<double>{} : rows.front();
}

}  // namespace kv::test

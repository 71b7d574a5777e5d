#pragma once
// The visualiser's expected values, worked out by visualizer_tables.py and committed as
// visualizer_tables.txt: lines of a key and numbers.
#include <string>
#include <vector>

namespace kv::test {

class ExpectedTables {
public:
    // The committed file, read once.
    static const ExpectedTables& Committed();

    explicit ExpectedTables(const std::string& path);

    // Every line with this key, without the key; fails the test (and returns none) when
    // there is no such line, so a missing table cannot pass as an empty one.
    std::vector<std::vector<double>> Rows(const std::string& key) const;
    std::vector<double> Row(const std::string& key) const;

private:
    std::vector<std::pair<std::string, std::vector<double>>> lines_;
};

}  // namespace kv::test

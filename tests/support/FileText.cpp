/*
 * Reads a whole file into a string, in binary mode, through its stream buffer.
 */
#include "tests/support/FileText.h"

#include <fstream>
#include <sstream>

namespace kv::test {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

}  // namespace kv::test

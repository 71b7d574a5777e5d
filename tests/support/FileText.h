#pragma once
// What a file holds, as the tests read the files the programs write.
#include <string>

namespace kv::test {

// The whole file, bytes as they are; empty when it cannot be read.
std::string ReadFile(const std::string& path);

}  // namespace kv::test

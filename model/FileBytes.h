#pragma once
// Reads a whole file into memory; nullopt when it cannot be opened or read.
#include <optional>
#include <string>

namespace kv {

std::optional<std::string> ReadFileBytes(const std::string& path);

}  // namespace kv

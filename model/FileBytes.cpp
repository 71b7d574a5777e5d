#include "model/FileBytes.h"

#include <cstdio>
#include <memory>

namespace kv {

std::optional<std::string> ReadFileBytes(const std::string& path) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return std::nullopt;
    std::string bytes;
    char buffer[16384];
    for (;;) {
        const size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
        bytes.append(buffer, got);
        if (got < sizeof buffer) break;
    }
    // A folder opens on Linux but fails to read; that is "cannot be read", not an empty file.
    if (std::ferror(file.get())) return std::nullopt;
    return bytes;
}

}  // namespace kv

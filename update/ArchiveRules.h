#pragma once
// Which entries of a downloaded package may be unpacked. An archive is unpacked whole or not
// at all: one entry that would climb out of the folder, an absolute name, a link or a device,
// too many entries or too many bytes refuse the archive. Pure: it sees the central directory
// as a list, never the disk.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

class ArchiveRules {
public:
    struct Limits {
        size_t max_entries = 1000;
        uint64_t max_entry_bytes = 256ull * 1024 * 1024;
        uint64_t max_total_bytes = 512ull * 1024 * 1024;
    };
    enum class Type { File, Folder, Link, Other };
    struct Entry {
        std::string name;  // as stored
        uint64_t size = 0;
        Type type = Type::File;
        bool encrypted = false;
    };

    // The entry's name as a path relative to the folder, its parts joined by '/'; nullopt for
    // an empty or absolute name, a drive letter, a ".." part, a backslash or a control
    // character. "." and empty parts are dropped.
    static std::optional<std::string> RelativePath(std::string_view name);
    // From a ZIP entry's "made by" and external attributes: the Unix file type when made on
    // Unix, else a folder when the name ends in '/' or the DOS folder bit is set.
    static Type TypeOf(std::string_view name, uint16_t madeBy, uint32_t externalAttributes);
    // Empty when every entry may be unpacked; otherwise why the archive is refused.
    static std::string Check(const std::vector<Entry>& entries, const Limits& limits);
};

}  // namespace kv

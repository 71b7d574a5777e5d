/*
 * Decides whether a ZIP's entries may be unpacked. RelativePath normalises a stored name or
 * rejects it, and TypeOf takes an entry's kind from its attributes. Check walks the list and stops
 * at the first entry that breaks a rule, naming that entry.
 */
#include "update/ArchiveRules.h"

namespace kv {

std::optional<std::string> ArchiveRules::RelativePath(std::string_view name) {
    if (name.empty() || name.front() == '/') return std::nullopt;
    if (name.size() >= 2 && name[1] == ':') return std::nullopt;
    for (char c : name) {
        // A backslash is a separator to the program that made a Windows archive.
        if (c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
    }
    std::string path;
    size_t start = 0;
    // The loop uses <= so that a name ending in '/' still yields its final empty part, which is
    // then dropped. For example, "a/./b//c/" becomes "a/b/c".
    while (start <= name.size()) {
        const size_t slash = name.find('/', start);
        const std::string_view part = name.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (part == "..") return std::nullopt;
        if (!part.empty() && part != ".") {
            if (!path.empty()) path += '/';
            path += part;
        }
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    // A name made only of "." parts and separators, such as "./", leaves nothing to unpack.
    if (path.empty()) return std::nullopt;
    return path;
}

ArchiveRules::Type ArchiveRules::TypeOf(std::string_view name, uint16_t madeBy, uint32_t externalAttributes) {
    constexpr int kUnix = 3;
    // The high byte of "made by" is the host system. On Unix the upper 16 bits of the external
    // attributes hold st_mode, masked here to its file-type bits.
    if ((madeBy >> 8) == kUnix) {
        const uint32_t mode = externalAttributes >> 16;
        switch (mode & 0170000) {
            case 0100000: return Type::File;
            case 0040000: return Type::Folder;
            case 0120000: return Type::Link;
            case 0: break;  // no mode given: judged by the name below
            default: return Type::Other;
        }
    }
    if (!name.empty() && name.back() == '/') return Type::Folder;
    // 0x10 is the DOS directory attribute in the low byte.
    if (externalAttributes & 0x10) return Type::Folder;
    return Type::File;
}

std::string ArchiveRules::Check(const std::vector<Entry>& entries, const Limits& limits) {
    if (entries.size() > limits.max_entries) return "too many entries";
    uint64_t total = 0;
    for (const Entry& entry : entries) {
        if (!RelativePath(entry.name)) return "entry name outside the folder: " + entry.name;
        if (entry.type == Type::Link) return "link entry: " + entry.name;
        if (entry.type == Type::Other) return "special file entry: " + entry.name;
        if (entry.encrypted) return "encrypted entry: " + entry.name;
        if (entry.size > limits.max_entry_bytes) return "entry too large: " + entry.name;
        total += entry.size;
        if (total > limits.max_total_bytes) return "archive too large";
    }
    return {};
}

}  // namespace kv

#pragma once
// Unpacks a ZIP archive into a folder with minizip, whole or not at all: the entries are
// judged first (ArchiveRules), and an entry that fails while unpacking (bad data, a wrong
// checksum, more bytes than announced, a file that cannot be written) removes everything
// this unpack wrote.
#include <string>
#include <vector>

#include "update/ArchiveRules.h"

namespace kv {

class ZipUnpacker {
public:
    struct Result {
        bool opened = false;  // the file is a ZIP archive minizip could open
        bool unpacked = false;
        std::vector<std::string> files;  // what was written, full paths; empty unless unpacked
        std::string error;
    };

    // folder ends in '/' and exists.
    static Result Unpack(const std::string& archive, const std::string& folder,
                         const ArchiveRules::Limits& limits = {});
};

}  // namespace kv

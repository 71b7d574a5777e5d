#include "model/FileBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kv {

std::optional<std::string> ReadFileBytes(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    // Regular files are read straight into the result at their size; anything else (a pipe)
    // grows as it comes.
    size_t chunk = 65536;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        chunk = static_cast<size_t>(info.st_size) + 1;  // + 1 sees the end in the same pass
    }
    std::string bytes;
    size_t used = 0;
    for (;;) {
        if (bytes.size() - used < chunk) bytes.resize(used + chunk);
        const ssize_t got = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (got > 0) {
            used += static_cast<size_t>(got);
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            // A folder opens on Linux but fails to read: that is "cannot be read", not empty.
            ::close(fd);
            return std::nullopt;
        }
    }
    bytes.resize(used);
    ::close(fd);
    return bytes;
}

}  // namespace kv

#include "platform/Paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "model/DataFolder.h"

namespace fs = std::filesystem;

namespace kv::Paths {

namespace {
std::string WithSlash(std::string p) {
    if (p.empty() || p.back() != '/') p += '/';
    return p;
}

// The variable when it names an absolute folder (relative ones are ignored, as the XDG
// rules ask), else $HOME + fallback, else empty.
std::string XdgBase(const char* variable, const char* fallback) {
    if (const char* xdg = std::getenv(variable); xdg && *xdg == '/') return WithSlash(xdg);
    if (const char* home = std::getenv("HOME"); home && *home == '/') return WithSlash(home) + fallback;
    return {};
}

// A real folder (not a link to one) owned by this user and closed to everyone else.
bool IsPrivateFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}
}  // namespace

std::string ExecutableDir() { return DataFolder::ExecutableDir(); }

std::string DataRoot(const std::string& softwareName, std::string* error) {
    const std::string base = XdgBase("XDG_DATA_HOME", ".local/share/");
    if (base.empty()) {
        if (error) *error = "HOME is not set; cannot find the data folder";
        return {};
    }
    return base + softwareName + " Files/";
}

std::string ConfigHome() { return XdgBase("XDG_CONFIG_HOME", ".config/"); }

std::string PrivateRuntimeDir(const std::string& softwareName) {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/' && IsPrivateFolder(runtime))
        return WithSlash(runtime);
    const std::string cache = XdgBase("XDG_CACHE_HOME", ".cache/");
    if (cache.empty()) return {};
    const std::string dir = cache + softwareName + "-runtime";
    if (!CreateFolderWithParents(dir) || !IsPrivateFolder(dir)) return {};
    return WithSlash(dir);
}

bool CreateFolderWithParents(const std::string& path) {
    if (path.empty()) return false;
    // Each missing level is made by mkdir with its final mode, never widened and then narrowed.
    std::string::size_type next = path.find_first_not_of('/');
    while (next != std::string::npos) {
        const std::string::size_type end = path.find('/', next);
        const std::string level = path.substr(0, end);
        if (::mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) break;
        next = end == std::string::npos ? end : path.find_first_not_of('/', end);
    }
    std::error_code ec;
    return fs::is_directory(path, ec);
}

}  // namespace kv::Paths

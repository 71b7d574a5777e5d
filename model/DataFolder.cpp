/*
 * Locates the data folder by looking for config.xml beside the executable, then in the installed
 * share folder.
 */
#include "model/DataFolder.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace kv {

namespace {
// Appends '/' when it is missing; an empty path becomes "/".
std::string WithSlash(std::string p) {
    if (p.empty() || p.back() != '/') p += '/';
    return p;
}

bool HoldsCatalogue(const fs::path& folder) {
    std::error_code ec;
    return fs::is_regular_file(folder / "config.xml", ec);
}
}  // namespace

std::string DataFolder::ExecutableDir() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // When /proc/self/exe cannot be read, the working directory stands in; if that fails too, the
    // empty path comes back as "/".
    if (ec) return WithSlash(fs::current_path(ec).string());
    return WithSlash(exe.parent_path().string());
}

std::string DataFolder::Find(const std::string& executableDir) {
    const std::string beside = WithSlash(executableDir);
    if (HoldsCatalogue(beside)) return beside;
    // Lexically, not through links: /usr/bin/../share/keyvane is /usr/share/keyvane even when
    // /usr/bin is a link into another tree.
    const fs::path installed = (fs::path(beside) / ".." / "share" / "keyvane").lexically_normal();
    if (HoldsCatalogue(installed)) return WithSlash(installed.string());
    return beside;
}

}  // namespace kv

/*
 * Reads CPU time from /proc stat files. One helper sums the utime and stime tick counts and
 * converts them to seconds. It serves both a process looked up by pid and this process's threads
 * found by their comm name.
 */
#include "tests/support/CpuTime.h"

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace kv::test {

namespace {

// utime + stime of a /proc/.../stat file.
std::optional<double> StatCpuSeconds(const std::string& path) {
    std::string stat;
    if (!std::getline(std::ifstream(path), stat)) return std::nullopt;
    // The command name inside the parentheses may hold spaces or ')', so parsing starts after the
    // last ')'. The fields begin two characters later, after ") ".
    const size_t end = stat.rfind(')');
    if (end == std::string::npos || end + 2 > stat.size()) return std::nullopt;
    std::istringstream fields(stat.substr(end + 2));
    std::string field;
    long ticks = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14) ticks += std::stol(field);
    // Ticks are divided by the clock tick rate: for example, 250 ticks at 100 per second give 2.5
    // seconds.
    return static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace

std::optional<double> ProcessCpuSeconds(pid_t pid) { return StatCpuSeconds("/proc/" + std::to_string(pid) + "/stat"); }

std::optional<double> ThreadCpuSeconds(const std::string& name) {
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks) return std::nullopt;
    std::optional<double> seconds;
    while (const dirent* entry = ::readdir(tasks)) {
        const std::string dir = std::string("/proc/self/task/") + entry->d_name;
        std::string comm;
        std::getline(std::ifstream(dir + "/comm"), comm);
        // The "." and ".." entries have no comm file, so they never match a non-empty name. When
        // several threads share a name, the last one read wins.
        if (comm == name) seconds = StatCpuSeconds(dir + "/stat");
    }
    ::closedir(tasks);
    return seconds;
}

}  // namespace kv::test

/*
 * Answers seat questions by reading logind's plain-text state files and /proc directly. Active
 * reads ACTIVE and ACTIVE_UID from the seat file. SessionOf first looks for a session scope in the
 * process's cgroup, and otherwise walks the parent chain against a map from each session's LEADER
 * pid to its id. An inotify descriptor on the seats and sessions folders lets a caller wait for
 * changes, and Flush drains its queued events.
 */
#include "driver/LogindFileSeat.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace kv::vhid {

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The parent of a process from /proc/<pid>/stat, 0 when unknown. The command name may hold
// spaces and parentheses, so the fields are read after its last ')'.
pid_t ParentOf(pid_t pid) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    // With stat text "12 (a) b) S 45 ..." the last ')' leaves " S 45 ...", so state is "S" and
    // ppid is 45. An unreadable file or a failed read leaves 0.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    long ppid = 0;
    rest >> state >> ppid;
    return static_cast<pid_t>(ppid);
}

}  // namespace

LogindFileSeat::LogindFileSeat(std::string root, std::string seat) : root_(std::move(root)), seat_(std::move(seat)) {
    while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
    inotify_fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_fd_ >= 0) {
        // logind replaces its files by renaming a new one into place.
        const uint32_t mask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE;
        ::inotify_add_watch(inotify_fd_, (root_ + "/seats").c_str(), mask);
        ::inotify_add_watch(inotify_fd_, (root_ + "/sessions").c_str(), mask);
    }
}

LogindFileSeat::~LogindFileSeat() {
    if (inotify_fd_ >= 0) ::close(inotify_fd_);
}

std::string LogindFileSeat::Field(const std::string& path, const std::string& key) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 && line[key.size()] == '=')
            return line.substr(key.size() + 1);
    return {};
}

std::string LogindFileSeat::SessionFromCgroup(const std::string& cgroup) {
    const auto at = cgroup.find("/session-");
    if (at == std::string::npos) return {};
    // 9 is the length of "/session-". ".../session-3.scope" gives "3", while "session-.scope"
    // gives nothing.
    const auto start = at + 9;
    const auto end = cgroup.find(".scope", start);
    if (end == std::string::npos || end == start) return {};
    return cgroup.substr(start, end - start);
}

std::optional<ActiveSession> LogindFileSeat::Active() {
    const std::string seat = root_ + "/seats/" + seat_;
    const std::string id = Field(seat, "ACTIVE");
    const std::string uid = Field(seat, "ACTIVE_UID");
    if (id.empty() || uid.empty()) return std::nullopt;
    char* end = nullptr;
    const unsigned long value = std::strtoul(uid.c_str(), &end, 10);
    // The whole value must be decimal, so "1000x" is rejected rather than read as 1000.
    if (!end || *end) return std::nullopt;
    return ActiveSession{id, static_cast<uid_t>(value)};
}

std::optional<std::string> LogindFileSeat::SessionOf(pid_t pid) {
    const std::string scope = SessionFromCgroup(ReadFile("/proc/" + std::to_string(pid) + "/cgroup"));
    if (!scope.empty()) return scope;
    std::map<pid_t, std::string> leaders;
    if (DIR* dir = ::opendir((root_ + "/sessions").c_str())) {
        while (const dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name.empty() || name[0] == '.' || name.find(".ref") != std::string::npos) continue;
            const long leader = std::atol(Field(root_ + "/sessions/" + name, "LEADER").c_str());
            if (leader > 0) leaders[static_cast<pid_t>(leader)] = name;
        }
        ::closedir(dir);
    }
    // The walk stops at pid 1 or at 0 from an unreadable parent, so a session led by pid 1 never
    // matches.
    for (pid_t p = pid; p > 1; p = ParentOf(p)) {
        const auto it = leaders.find(p);
        if (it != leaders.end()) return it->second;
    }
    return std::nullopt;
}

void LogindFileSeat::Flush() {
    if (inotify_fd_ < 0) return;
    alignas(inotify_event) char buf[4096];
    // The event contents are discarded and only the descriptor's readiness matters. The loop ends
    // when the nonblocking read returns -1 with EAGAIN.
    while (::read(inotify_fd_, buf, sizeof buf) > 0) {
    }
}

}  // namespace kv::vhid

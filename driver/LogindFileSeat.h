#pragma once
// The seat as logind's state files say: <root>/seats/<seat> (ACTIVE=, ACTIVE_UID=) and
// <root>/sessions/<id> (UID=, LEADER=). A process belongs to the session named by its
// cgroup (session-<id>.scope), as sd-login has it, or else to the session whose leader is
// the process or its nearest ancestor. Changes are watched with inotify.
#include <string>

#include "driver/SeatSource.h"

namespace kv::vhid {

class LogindFileSeat : public SeatSource {
public:
    LogindFileSeat(std::string root, std::string seat = "seat0");
    ~LogindFileSeat() override;
    LogindFileSeat(const LogindFileSeat&) = delete;
    LogindFileSeat& operator=(const LogindFileSeat&) = delete;

    std::optional<ActiveSession> Active() override;
    std::optional<std::string> SessionOf(pid_t pid) override;
    int Fd() const override { return inotify_fd_; }
    void Flush() override;
    std::string Describe() const override { return "logind files in " + root_; }

    // KEY=VALUE of one logind state file; empty when the file or the key is missing.
    static std::string Field(const std::string& path, const std::string& key);
    // The session id in a /proc/<pid>/cgroup text ("...session-<id>.scope"), or empty.
    static std::string SessionFromCgroup(const std::string& cgroup);

private:
    std::string root_;
    std::string seat_;
    int inotify_fd_ = -1;
};

}  // namespace kv::vhid

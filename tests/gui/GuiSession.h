#pragma once
// The real program under a private X server, against the keyboard simulator, driven
// through its automation socket.
#include <sys/types.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace kv::test {

// One Xvfb with a tray host for the whole test program, and one without for what a desktop
// without a tray does.
class XServer {
public:
    static const std::string& Display(bool tray = true);  // ":N", started on first use
    // Runs xdotool with these words on the display with the tray host, as a user types or
    // clicks; true when it ran and exited 0.
    static bool XdoTool(const std::string& words);
};

class KeyvaneProcess {
public:
    // A user whose home, config, data and runtime folders are all under `home`; `program`
    // another copy of the program than the build's; `environment` "NAME=value" entries that
    // replace the X session's ones ("NAME" alone removes one), e.g. for a Wayland session.
    KeyvaneProcess(const std::string& home, const std::string& simulatorDir, std::vector<std::string> extra = {},
                   bool tray = true, std::string program = {}, const std::vector<std::string>& environment = {});
    ~KeyvaneProcess();
    KeyvaneProcess(const KeyvaneProcess&) = delete;
    KeyvaneProcess& operator=(const KeyvaneProcess&) = delete;

    bool Ready() const { return ready_; }
    // One command line, its one-line answer ("" when the program is gone).
    std::string Ask(const std::string& command) const;
    // "key=value" fields of the state answer.
    std::map<std::string, std::string> State() const;
    bool Running();
    // SIGKILL for the program alone (its driver service stays).
    void Kill();
    // Waits for the process to end; its exit code, or -1.
    int WaitExit(int timeoutMs = 5000);
    static int RunOnce(const std::string& home, const std::vector<std::string>& args, int timeoutMs = 10000);

    static std::vector<std::string> Environment(const std::string& home, bool tray = true);

private:
    std::string home_;
    std::string socket_;
    pid_t pid_ = -1;
    bool ready_ = false;
    int exit_code_ = -1;
};

}  // namespace kv::test

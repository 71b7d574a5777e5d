#pragma once
// keyvane-kbsim as tests run it: a separate process serving one keyboard in a folder, and
// its command line for plug/unplug/state/log.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/Spawn.h"

namespace kv::test {

// Polls `ok` every 5 ms until it holds or `limit` has passed.
bool WaitUntil(const std::function<bool()>& ok, std::chrono::milliseconds limit = std::chrono::seconds(5));

class KbsimProcess {
public:
    static std::string Executable();
    // The shipped configuration beside the executables.
    static std::string ShippedConfig();

    // Starts a keyboard and waits until it answers; `extra` adds options (e.g. "--unplugged").
    KbsimProcess(std::string folder, int model, int mode, std::string name = "kb0",
                 std::vector<std::string> extra = {});
    ~KbsimProcess();
    KbsimProcess(const KbsimProcess&) = delete;
    KbsimProcess& operator=(const KbsimProcess&) = delete;

    bool Ready() const { return ready_; }
    pid_t Pid() const { return pid_; }
    // One request on the keyboard's control socket (the command line's words, e.g. {"plug"}).
    ToolResult Command(const std::vector<std::string>& args) const;
    bool Plug() const { return Command({"plug"}).code == 0; }
    bool Unplug() const { return Command({"unplug"}).code == 0; }
    std::string State() const { return Command({"state"}).out; }
    std::string Log() const { return Command({"log"}).out; }
    // Ends the process and waits for it.
    void Stop();

private:
    std::string folder_;
    std::string name_;
    pid_t pid_ = -1;
    bool ready_ = false;
};

}  // namespace kv::test

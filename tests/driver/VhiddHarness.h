#pragma once
// A real keyvane-kbsim and a real vhidd --backend sim on it, in a fresh folder, for the
// driver's end-to-end tests; plus readers of vhidd's report log.
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/KbsimControl.h"
#include "tests/support/KbsimProcess.h"
#include "tests/support/TempDir.h"

namespace kv::test {

struct LoggedReport {
    uint64_t seq = 0;
    std::string source;  // "program" or "passthrough"
    int report_id = 0;
    std::string hex;
};

class VhiddHarness {
public:
    // vhidd --backend sim with its report log, and `extra` options.
    explicit VhiddHarness(std::vector<std::string> extra = {});
    ~VhiddHarness();

    bool Ready() const { return ready_; }
    const std::string& Socket() const { return socket_; }
    const std::string& SimFolder() const { return sim_; }
    const std::string& LogPath() const { return log_; }
    pid_t Pid() const { return pid_; }
    // A physical key on the simulated keyboard.
    bool Key(const std::string& press_or_release, int usage) const;
    // A control command of the simulator ("grab-busy on", ...); true when it answered ok.
    bool SimCommand(const std::string& command) const;
    std::vector<LoggedReport> Log() const;
    // Waits until the log has more than `after` lines; the lines after `after`.
    std::vector<LoggedReport> LogAfter(size_t after, size_t at_least = 1) const;
    void Stop();
    // Ends the simulator (SIGKILL when `crash`) and starts a new one of the same name.
    bool RestartKbsim(bool crash);

    // The executables beside the tests.
    static std::string Vhidd();
    static std::string Vhidctl();

private:
    TempDir dir_;
    std::string sim_, socket_, log_;
    std::unique_ptr<KbsimProcess> kbsim_;
    std::unique_ptr<KbsimControl> control_;
    pid_t pid_ = -1;
    bool ready_ = false;
};

// The hex payload of a keyboard report with the given usages held.
std::string KeyboardHex(const std::vector<int>& usages);

}  // namespace kv::test

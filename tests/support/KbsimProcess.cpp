/*
 * Runs the keyboard simulator as a child process and talks to it through KbsimControl. WaitUntil
 * is the polling helper used for readiness. The constructor builds the command line, spawns the
 * process, and counts it as ready only once a ping is answered.
 */
#include "tests/support/KbsimProcess.h"

#include <thread>

#include "tests/support/KbsimControl.h"
#include "tests/support/Spawn.h"

namespace kv::test {

bool WaitUntil(const std::function<bool()>& ok, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (ok()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A final check after the deadline lets a condition met during the last sleep still count.
    return ok();
}

// KEYVANE_BIN_DIR is a build-defined path.
std::string KbsimProcess::Executable() { return std::string(KEYVANE_BIN_DIR) + "/keyvane-kbsim"; }
std::string KbsimProcess::ShippedConfig() { return std::string(KEYVANE_BIN_DIR) + "/config.xml"; }

KbsimProcess::KbsimProcess(std::string folder, int model, int mode, std::string name, std::vector<std::string> extra)
    : folder_(std::move(folder)), name_(std::move(name)) {
    std::vector<std::string> args{Executable(), "--simulator",         folder_,  "--config",           ShippedConfig(),
                                  "--model",    std::to_string(model), "--mode", std::to_string(mode), "--name",
                                  name_};
    args.insert(args.end(), extra.begin(), extra.end());
    pid_ = SpawnQuiet(args);
    // Command relies on folder_ and name_, which are set earlier by the initializer list. Ready
    // stays false when the spawn fails or no ping is answered within the default five seconds.
    ready_ = pid_ > 0 && WaitUntil([this] { return Command({"ping"}).code == 0; });
}

KbsimProcess::~KbsimProcess() { Stop(); }

void KbsimProcess::Stop() { EndProcess(pid_); }

ToolResult KbsimProcess::Command(const std::vector<std::string>& args) const {
    std::string line;
    // The words are joined with single spaces, so {"log", "5"} becomes "log 5".
    for (const auto& a : args) line += (line.empty() ? "" : " ") + a;
    return KbsimControl(folder_, name_).Send(line);
}

}  // namespace kv::test

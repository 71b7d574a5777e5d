#pragma once
// Starting the program's executables from tests.
#include <sys/types.h>

#include <csignal>
#include <string>
#include <vector>

namespace kv::test {

struct ToolResult {
    int code = -1;    // exit code; -1 when it could not run or died by a signal
    std::string out;  // standard output and error
};

// Starts args[0] with its standard output sent to /dev/null; `env` null keeps this process's
// environment. -1 when it could not be started.
pid_t SpawnQuiet(const std::vector<std::string>& args, const std::vector<std::string>* env = nullptr);
// Runs args[0] to its end and returns its exit code and output.
ToolResult RunTool(const std::vector<std::string>& args);
// Signals a spawned child, reaps it and clears the pid.
void EndProcess(pid_t& pid, int signal = SIGTERM);

}  // namespace kv::test

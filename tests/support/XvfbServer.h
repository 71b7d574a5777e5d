#pragma once
// An Xvfb of a test's or a benchmark's own, at a chosen size and with chosen extensions
// switched off, ended with the object; and X clients (xsetroot, ...) run against it.
#include <sys/types.h>

#include <string>
#include <vector>

namespace kv::test {

class XvfbServer {
public:
    // `screen` as Xvfb takes it ("640x480x24"); `extra` more arguments, e.g. {"-extension", "DAMAGE"}.
    explicit XvfbServer(const std::string& screen = "640x480x24", const std::vector<std::string>& extra = {});
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // ":N"; empty when the server did not start.
    const std::string& Display() const { return display_; }
    pid_t Pid() const { return pid_; }
    // Stops the server (SIGSTOP): its clients wait on it.
    void Pause();
    // Ends the server at once (SIGKILL), under its clients' feet.
    void Kill();
    // Runs an X client against the server to its end; its exit code, -1 when it did not run.
    int Run(const std::vector<std::string>& args) const;

private:
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace kv::test

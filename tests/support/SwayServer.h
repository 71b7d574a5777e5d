#pragma once
// A headless sway of a test's own: a Wayland session with no screen and no input devices,
// ended with the object. sway refuses to run as root, so under root it runs as nobody in a
// runtime folder of its own; clients reach it by the socket's full path (WAYLAND_DISPLAY
// takes one).
#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace kv::test {

class SwayServer {
public:
    explicit SwayServer(const std::string& resolution = "1280x800");
    ~SwayServer();
    SwayServer(const SwayServer&) = delete;
    SwayServer& operator=(const SwayServer&) = delete;

    // The socket's full path; empty when sway did not start.
    const std::string& Socket() const { return socket_; }
    // Runs a Wayland client (grim, swaymsg, wl-copy ...) against it to its end.
    int Run(const std::vector<std::string>& args, std::string* out = nullptr) const;
    // The whole output as a PNG (grim); true when written.
    bool Screenshot(const std::string& file) const;
    // A sway command (swaymsg); its output.
    std::string Command(const std::string& command) const;

private:
    TempDir dir_{"kv-sway"};
    pid_t pid_ = -1;
    std::string socket_;
    std::string ipc_;
};

}  // namespace kv::test

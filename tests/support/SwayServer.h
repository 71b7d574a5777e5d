#pragma once
// A headless sway of a test's own (no outputs but a virtual one, no input devices), ended with
// the object, and Wayland clients run against it. sway refuses to run as root: as root it is
// started as user nobody in a runtime folder of its own, whose socket root's clients can reach.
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

    // Whether sway is installed: tests skip when it is not.
    static bool Installed();
    bool Running() const { return !socket_.empty(); }
    const std::string& RuntimeDir() const { return runtime_; }
    // The Wayland socket's name ("wayland-1").
    const std::string& Socket() const { return socket_; }
    // Its full path, for WAYLAND_DISPLAY in an environment whose XDG_RUNTIME_DIR is another.
    std::string SocketPath() const { return socket_.empty() ? std::string() : runtime_ + "/" + socket_; }
    // This environment with XDG_RUNTIME_DIR and WAYLAND_DISPLAY of this compositor, DISPLAY
    // left out (X clients would go elsewhere).
    std::vector<std::string> Environment(const std::vector<std::string>& extra = {}) const;
    // Runs one swaymsg command (criteria and all); true when sway carried it out.
    bool Command(const std::string& command) const;

private:
    TempDir dir_;
    std::string runtime_;
    std::string socket_;
    pid_t pid_ = -1;
};

}  // namespace kv::test

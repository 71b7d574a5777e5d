#pragma once
// A headless KWin (KDE Plasma's compositor, on its virtual backend) of a test's own, on a
// session bus of its own, ended with the object. KWin's executable carries a file capability
// that a container may refuse to start: a copy without it is run.
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/PrivateBus.h"
#include "tests/support/TempDir.h"

namespace kv::test {

class KWinServer {
public:
    KWinServer();
    ~KWinServer();
    KWinServer(const KWinServer&) = delete;
    KWinServer& operator=(const KWinServer&) = delete;

    // Whether KWin is installed: tests skip when it is not.
    static bool Installed();
    bool Running() const { return running_; }
    const std::string& RuntimeDir() const { return runtime_; }
    std::string SocketPath() const { return runtime_ + "/wayland-k"; }
    const std::string& BusAddress() const { return bus_->Address(); }
    // This environment with the compositor's runtime folder, socket and bus, DISPLAY left out.
    std::vector<std::string> Environment(const std::vector<std::string>& extra = {}) const;
    // Runs a KWin script once (loaded, run and unloaded through KWin's scripting interface).
    bool RunScript(const std::string& javascript);
    // Gives the keyboard focus to the window whose class (a Wayland app_id) is `resourceClass`.
    bool Activate(const std::string& resourceClass);

private:
    std::string Call(const std::vector<std::string>& args) const;

    TempDir dir_{"kv-kwin"};
    std::unique_ptr<PrivateBus> bus_;
    std::string runtime_;
    pid_t pid_ = -1;
    bool running_ = false;
    int scripts_ = 0;
};

}  // namespace kv::test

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
#include "tests/support/TestDesktop.h"

namespace kv::test {

class KWinServer : public TestDesktop {
public:
    // `xwayland`: X clients are served too (KWin starts XWayland on the first one).
    explicit KWinServer(bool xwayland = false);
    ~KWinServer() override;
    KWinServer(const KWinServer&) = delete;
    KWinServer& operator=(const KWinServer&) = delete;

    // Whether KWin is installed: tests skip when it is not.
    static bool Installed();
    bool Running() const override { return running_; }
    const std::string& RuntimeDir() const { return runtime_; }
    std::string SocketPath() const override { return runtime_ + "/wayland-k"; }
    const std::string& BusAddress() const override { return bus_->Address(); }
    std::vector<std::string> Environment(const std::vector<std::string>& extra = {}) const override;
    // Runs a KWin script once (loaded, run and unloaded through KWin's scripting interface).
    bool RunScript(const std::string& javascript);
    bool Activate(const std::string& appId) override;
    // The X display KWin serves (":0"); empty without XWayland.
    std::string XDisplay() const override;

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

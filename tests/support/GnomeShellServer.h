#pragma once
// A headless GNOME Shell of a test's own (its Wayland compositor with one virtual monitor), on
// a session bus and a system bus of its own, with its settings in a key file under the test's
// folder, Keyvane's shell extension from the source tree enabled, and a test extension beside
// it that activates windows. Ended with the object.
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/PrivateBus.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDesktop.h"

namespace kv::test {

class GnomeShellServer : public TestDesktop {
public:
    // `keyvaneExtension` false leaves Keyvane's extension out, as on a desktop without it.
    explicit GnomeShellServer(bool keyvaneExtension = true);
    ~GnomeShellServer() override;
    GnomeShellServer(const GnomeShellServer&) = delete;
    GnomeShellServer& operator=(const GnomeShellServer&) = delete;

    // Whether GNOME Shell is installed: tests skip when it is not.
    static bool Installed();
    bool Running() const override { return running_; }
    std::string SocketPath() const override { return runtime_ + "/wayland-g"; }
    const std::string& BusAddress() const override { return session_->Address(); }
    std::vector<std::string> Environment(const std::vector<std::string>& extra = {}) const override;
    // Leaves the overview on the way.
    bool Activate(const std::string& appId) override;

private:
    std::string Call(const std::vector<std::string>& args) const;

    TempDir dir_{"kv-gnome"};
    std::unique_ptr<PrivateBus> session_;
    std::unique_ptr<PrivateBus> system_;
    std::string runtime_;
    pid_t pid_ = -1;
    bool running_ = false;
};

}  // namespace kv::test

#pragma once
// A Wayland desktop a test runs of its own, on a session bus of its own (KWinServer,
// GnomeShellServer): what the focus tests need of each.
#include <string>
#include <vector>

namespace kv::test {

class TestDesktop {
public:
    virtual ~TestDesktop() = default;
    virtual bool Running() const = 0;
    virtual std::string SocketPath() const = 0;
    virtual const std::string& BusAddress() const = 0;
    // This environment with the desktop's runtime folder, socket and bus, DISPLAY left out.
    virtual std::vector<std::string> Environment(const std::vector<std::string>& extra = {}) const = 0;
    // Gives the keyboard focus to the window whose app_id is `appId`, as a click would.
    virtual bool Activate(const std::string& appId) = 0;
    // The X display it serves through XWayland; empty when it serves none.
    virtual std::string XDisplay() const { return {}; }
};

}  // namespace kv::test

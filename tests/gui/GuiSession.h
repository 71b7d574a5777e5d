#pragma once
// The real program under a private X server (or, with KEYVANE_TEST_SESSION=wayland, a
// headless Wayland compositor), against the keyboard simulator, driven through its
// automation socket.
#include <sys/types.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/SwayServer.h"
#include "tests/support/TempDir.h"

namespace kv::test {

// One Xvfb with a tray host for the whole test program, and one without for what a desktop
// without a tray does.
class XServer {
public:
    static const std::string& Display(bool tray = true);  // ":N", started on first use
    // Runs xdotool with these words on the display with the tray host, as a user types or
    // clicks; true when it ran and exited 0.
    static bool XdoTool(const std::string& words);
};

// The Wayland session the GUI tests run in when KEYVANE_TEST_SESSION=wayland: one headless
// sway for the test program, and a private session bus with a StatusNotifierItem host, as a
// Wayland desktop's panel hosts tray icons.
class WaylandSession {
public:
    static bool Active();
    // Started on first use; null when sway could not start.
    static const SwayServer* Compositor();
    // The session bus with the tray host; empty when it did not start.
    static const std::string& BusAddress();
    // The services of the tray items registered with the host, one per line.
    static std::string TrayItems();
};

// The display of the session the tests run in (X server or compositor) started.
bool DisplayReady();

class KeyvaneProcess {
public:
    // A user whose home, config, data and runtime folders are all under `home`; `program`
    // another copy of the program than the build's; `environment` "NAME=value" entries that
    // replace the X session's ones ("NAME" alone removes one), e.g. for a Wayland session.
    KeyvaneProcess(const std::string& home, const std::string& simulatorDir, std::vector<std::string> extra = {},
                   bool tray = true, std::string program = {}, const std::vector<std::string>& environment = {});
    ~KeyvaneProcess();
    KeyvaneProcess(const KeyvaneProcess&) = delete;
    KeyvaneProcess& operator=(const KeyvaneProcess&) = delete;

    bool Ready() const { return ready_; }
    // One command line, its one-line answer ("" when the program is gone).
    std::string Ask(const std::string& command) const;
    // "key=value" fields of the state answer.
    std::map<std::string, std::string> State() const;
    bool Running();
    // SIGKILL for the program alone (its driver service stays).
    void Kill();
    // Waits for the process to end; its exit code, or -1.
    int WaitExit(int timeoutMs = 5000);
    static int RunOnce(const std::string& home, const std::vector<std::string>& args, int timeoutMs = 10000);

    static std::vector<std::string> Environment(const std::string& home, bool tray = true);

private:
    std::string home_;
    std::string socket_;
    pid_t pid_ = -1;
    bool ready_ = false;
    int exit_code_ = -1;
};

}  // namespace kv::test

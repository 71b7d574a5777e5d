#pragma once
// A private PipeWire daemon for the screen capture tests: its own runtime folder, its own
// D-Bus session bus (the session manager needs one) and WirePlumber, which links a stream to
// the node it asks for, as on a desktop. Nothing of the machine's own PipeWire is touched.
#include <sys/types.h>

#include <string>

#include "tests/support/TempDir.h"

namespace kv::test {

class PipeWireServer {
public:
    PipeWireServer();
    ~PipeWireServer();
    PipeWireServer(const PipeWireServer&) = delete;
    PipeWireServer& operator=(const PipeWireServer&) = delete;

    // Whether pipewire, wireplumber and dbus-daemon are installed; the tests skip without them.
    static bool Installed();
    // Starts the bus, the daemon and the session manager; false when the daemon's socket did
    // not appear within 10 s.
    bool Start();
    // Ends the daemon (not the bus) with SIGKILL: its clients' connections break.
    void KillDaemon();

    // A new connection to the daemon, as the desktop portal hands one over; -1 on failure.
    int Connect() const;
    const std::string& RuntimeDir() const { return dir_.path(); }
    // "unix:path=...", the private bus.
    std::string BusAddress() const;

private:
    TempDir dir_{"kv-pipewire"};
    pid_t bus_ = -1;
    pid_t daemon_ = -1;
    pid_t manager_ = -1;
};

}  // namespace kv::test

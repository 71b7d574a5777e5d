/*
 * Runs a private PipeWire setup out of one temp folder. Start launches dbus-daemon on a socket in
 * that folder and waits for the socket file to appear. It then launches pipewire and wireplumber
 * with an environment that points the runtime folder, home and session bus at the same folder. The
 * pids are kept so the destructor can end the processes in the reverse order of starting. Connect
 * opens fresh Unix socket connections to the daemon's pipewire-0 socket for the code under test.
 */
#include "tests/support/PipeWireServer.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "tests/support/Spawn.h"

namespace kv::test {

namespace {

bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// Polls every 10 ms until the path exists, and gives false after 10 s. A socket file appearing is
// how Start knows a daemon is listening before it starts the next one.
bool WaitFor(const std::string& path) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Exists(path)) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace

PipeWireServer::PipeWireServer() { chmod(dir_.path().c_str(), 0700); }

// Ends the session manager first, then the daemon, then the bus, the reverse of Start. A process
// that was never started keeps pid -1 and is skipped.
PipeWireServer::~PipeWireServer() {
    EndProcess(manager_);
    EndProcess(daemon_);
    EndProcess(bus_);
}

bool PipeWireServer::Installed() {
    return Exists("/usr/bin/pipewire") && Exists("/usr/bin/wireplumber") && Exists("/usr/bin/dbus-daemon");
}

std::string PipeWireServer::BusAddress() const { return "unix:path=" + dir_.path() + "/bus"; }

bool PipeWireServer::Start() {
    // A bus that activates nothing: WirePlumber only needs one to exist.
    const std::string config = dir_.path() + "/bus.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type><listen>"
                          << BusAddress()
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                             "<allow own=\"*\"/></policy></busconfig>\n";
    bus_ = SpawnQuiet({"/usr/bin/dbus-daemon", "--config-file=" + config, "--nofork", "--nosyslog"});
    if (bus_ < 0 || !WaitFor(dir_.path() + "/bus")) return false;
    // This list is the children's whole environment, so PATH has to be given explicitly.
    const std::vector<std::string> env = {"PATH=/usr/bin:/bin", "XDG_RUNTIME_DIR=" + dir_.path(), "HOME=" + dir_.path(),
                                          "DBUS_SESSION_BUS_ADDRESS=" + BusAddress(),
                                          // Quiet: only what goes wrong.
                                          "PIPEWIRE_DEBUG=1", "WIREPLUMBER_DEBUG=1"};
    daemon_ = SpawnQuiet({"/usr/bin/pipewire"}, &env);
    // WirePlumber is started only once the daemon's socket exists, since it connects to that
    // socket.
    if (daemon_ < 0 || !WaitFor(dir_.path() + "/pipewire-0")) return false;
    manager_ = SpawnQuiet({"/usr/bin/wireplumber"}, &env);
    return manager_ >= 0;
}

void PipeWireServer::KillDaemon() { EndProcess(daemon_, SIGKILL); }

int PipeWireServer::Connect() const {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = dir_.path() + "/pipewire-0";
    // Copies at most one byte less than sun_path holds, so the zeroed address keeps its
    // terminator.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace kv::test

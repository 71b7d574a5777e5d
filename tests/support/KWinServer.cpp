/*
 * Runs a headless KWin on its virtual backend with a private session bus. A copy of the executable
 * is started through sh with its log redirected, and the constructor polls until the Wayland
 * socket exists and org.kde.KWin is owned on the bus. Scripts are loaded from a file, run and
 * unloaded through KWin's D-Bus scripting interface; Activate uses this to focus a window by its
 * resource class. XDisplay finds XWayland's display through the X lock files owned by the KWin
 * process.
 */
#include "tests/support/KWinServer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/support/ClientEnvironment.h"
#include "tests/support/Spawn.h"

namespace kv::test {

namespace {
constexpr const char* kKWin = "/usr/bin/kwin_wayland";
}  // namespace

bool KWinServer::Installed() { return ::access(kKWin, X_OK) == 0 && ::access("/usr/bin/gdbus", X_OK) == 0; }

KWinServer::KWinServer(bool xwayland) {
    if (!Installed()) return;
    bus_ = std::make_unique<PrivateBus>();
    if (bus_->Address().empty()) return;
    runtime_ = dir_.path() + "/run";
    std::filesystem::create_directory(runtime_);
    ::chmod(runtime_.c_str(), 0700);
    const std::string kwin = dir_.path() + "/kwin_wayland";
    std::error_code ec;
    // A failed copy, including one where the target already exists, leaves Running() false.
    if (!std::filesystem::copy_file(kKWin, kwin, ec)) return;
    std::vector<std::string> env = {"PATH=/usr/bin:/bin",
                                    "HOME=" + dir_.path(),
                                    "XDG_RUNTIME_DIR=" + runtime_,
                                    "XDG_CONFIG_HOME=" + dir_.path() + "/config",
                                    "DBUS_SESSION_BUS_ADDRESS=" + bus_->Address(),
                                    "QT_QPA_PLATFORM=offscreen",
                                    "KWIN_COMPOSE=Q"};
    // Its log goes beside it, not into the test's output.
    pid_ = SpawnQuiet({"/bin/sh", "-c",
                       "exec '" + kwin + "' --virtual --no-lockscreen --socket wayland-k --width 1280 --height 800 " +
                           (xwayland ? "--xwayland " : "") + "2>'" + dir_.path() + "/kwin.log'"},
                      &env);
    if (pid_ <= 0) return;
    // The loop waits up to 20 seconds, polling every 100 ms.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        // NameHasOwner's reply holds "true" once KWin has registered its name on the private bus.
        if (std::filesystem::exists(SocketPath()) &&
            Call({"--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus", "--method",
                  "org.freedesktop.DBus.NameHasOwner", "org.kde.KWin"})
                    .find("true") != std::string::npos) {
            running_ = true;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

KWinServer::~KWinServer() { EndProcess(pid_, SIGTERM); }

std::vector<std::string> KWinServer::Environment(const std::vector<std::string>& extra) const {
    std::vector<std::string> set = {"XDG_RUNTIME_DIR=" + runtime_, "WAYLAND_DISPLAY=wayland-k",
                                    "DBUS_SESSION_BUS_ADDRESS=" + BusAddress()};
    set.insert(set.end(), extra.begin(), extra.end());
    return ClientEnvironment(set);
}

std::string KWinServer::XDisplay() const {
    // KWin holds the display's lock file itself, with its own process id in it.
    for (const auto& entry : std::filesystem::directory_iterator("/tmp")) {
        const std::string name = entry.path().filename().string();
        // Lock files are named like ".X12-lock". For that name, substr(2, 9 - 7) gives "12", so
        // the result is ":12". The length check skips names too short to hold a number.
        if (name.rfind(".X", 0) != 0 || name.size() < 8 || name.substr(name.size() - 5) != "-lock") continue;
        pid_t owner = 0;
        // The lock file holds the owner's pid as text, and >> skips any leading padding.
        std::ifstream(entry.path()) >> owner;
        if (owner == pid_) return ":" + name.substr(2, name.size() - 7);
    }
    return {};
}

std::string KWinServer::Call(const std::vector<std::string>& args) const { return GdbusCall(BusAddress(), args); }

bool KWinServer::RunScript(const std::string& javascript) {
    // The counter gives every load its own script name and file.
    const std::string name = "test-script-" + std::to_string(++scripts_);
    const std::string file = dir_.path() + "/" + name + ".js";
    std::ofstream(file) << javascript;
    const std::string loaded = Call({"--dest", "org.kde.KWin", "--object-path", "/Scripting", "--method",
                                     "org.kde.kwin.Scripting.loadScript", file, name});
    // "(3,)"
    if (loaded.size() < 3 || loaded[0] != '(') return false;
    const std::string id = loaded.substr(1, loaded.find(',') - 1);
    // KWin 5.27 puts a script at /<id>, later ones at /Scripting/Script<id>.
    std::string ran;
    // Both object paths are tried, stopping at the first reply that holds "()", the empty result
    // of a successful run.
    for (const std::string& path : {"/Scripting/Script" + id, "/" + id}) {
        ran = Call({"--dest", "org.kde.KWin", "--object-path", path, "--method", "org.kde.kwin.Script.run"});
        if (ran.find("()") != std::string::npos) break;
    }
    // The script is unloaded by name whatever the run gave, so it does not stay loaded.
    Call({"--dest", "org.kde.KWin", "--object-path", "/Scripting", "--method", "org.kde.kwin.Scripting.unloadScript",
          name});
    return ran.find("()") != std::string::npos;
}

// Returns whether the script ran, not whether any window matched appId.
bool KWinServer::Activate(const std::string& appId) {
    return RunScript(
        "var all = workspace.clientList();\n"
        "for (var i = 0; i < all.length; ++i)\n"
        "    if (all[i].resourceClass == \"" +
        appId + "\") workspace.activeClient = all[i];\n");
}

}  // namespace kv::test

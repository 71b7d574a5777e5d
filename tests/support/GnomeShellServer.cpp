/*
 * Starts a headless GNOME Shell for a test. It checks that the tools exist, brings up private
 * session and system buses, writes a test extension and settings into a temporary folder, launches
 * the shell, and polls until the extension answers over D-Bus. If any step fails, the constructor
 * returns early and Running() stays false; the destructor ends the process. Clients get an
 * environment pointing at the shell's Wayland socket and session bus. Activate calls the test
 * extension to raise a window by its WM class.
 */
#include "tests/support/GnomeShellServer.h"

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

constexpr const char* kShell = "/usr/bin/gnome-shell";
// Extension UUIDs double as folder names under the extensions folder and as items in the
// enabled-extensions list.
constexpr const char* kKeyvane = "keyvane-focus@keyvane.io";
constexpr const char* kDriver = "keyvane-test-driver@keyvane.io";

// Activates windows by app_id for the test: a person would click them.
constexpr const char* kDriverScript = R"js('use strict';
const { Gio } = imports.gi;
const Main = imports.ui.main;
const INTERFACE = `<node><interface name="io.keyvane.TestDriver">
  <method name="Activate"><arg type="s" direction="in" name="app_id"/><arg type="b" direction="out" name="done"/></method>
</interface></node>`;
class Driver {
    enable() {
        this._exported = Gio.DBusExportedObject.wrapJSObject(INTERFACE, this);
        this._exported.export(Gio.DBus.session, '/io/keyvane/TestDriver');
    }
    disable() { this._exported.unexport(); }
    Activate(appId) {
        for (const actor of global.get_window_actors()) {
            if (actor.meta_window.get_wm_class() === appId) {
                Main.activateWindow(actor.meta_window);
                return true;
            }
        }
        return false;
    }
}
function init() { return new Driver(); }
)js";

}  // namespace

// All three tools are required: the constructor uses gsettings, and every call goes through gdbus.
bool GnomeShellServer::Installed() {
    return ::access(kShell, X_OK) == 0 && ::access("/usr/bin/gdbus", X_OK) == 0 &&
           ::access("/usr/bin/gsettings", X_OK) == 0;
}

GnomeShellServer::GnomeShellServer(bool keyvaneExtension) {
    if (!Installed()) return;
    // An empty address means that bus did not start, which leaves the object not running.
    session_ = std::make_unique<PrivateBus>();
    system_ = std::make_unique<PrivateBus>("system");
    if (session_->Address().empty() || system_->Address().empty()) return;
    namespace fs = std::filesystem;
    runtime_ = dir_.path() + "/run";
    // The runtime folder is made owner-only, as a folder named by XDG_RUNTIME_DIR is expected to
    // be.
    fs::create_directory(runtime_);
    ::chmod(runtime_.c_str(), 0700);
    const std::string data = dir_.path() + "/data";
    const std::string extensions = data + "/gnome-shell/extensions/";
    fs::create_directories(extensions + kDriver);
    // The shell loads an extension only when its running version appears in the listed
    // shell-version values.
    std::ofstream(extensions + kDriver + "/metadata.json")
        << "{\"uuid\": \"" << kDriver << "\", \"name\": \"test driver\", \"description\": \"test\", "
        << "\"shell-version\": [\"40\", \"41\", \"42\", \"43\", \"44\"]}\n";
    std::ofstream(extensions + kDriver + "/extension.js") << kDriverScript;
    std::string enabled = std::string("['") + kDriver + "'";
    if (keyvaneExtension) {
        // The extension is copied from the source tree at the build-defined KEYVANE_SOURCE_DIR.
        fs::copy(std::string(KEYVANE_SOURCE_DIR) + "/packaging/gnome-shell/" + kKeyvane, extensions + kKeyvane,
                 fs::copy_options::recursive);
        enabled += std::string(", '") + kKeyvane + "'";
    }
    enabled += "]";
    // HOME, the XDG folders and the keyfile settings backend all point into the test folder, so
    // the settings written below and the shell's data stay there.
    std::vector<std::string> env = {"PATH=/usr/bin:/bin",
                                    "HOME=" + dir_.path(),
                                    "XDG_RUNTIME_DIR=" + runtime_,
                                    "XDG_CONFIG_HOME=" + dir_.path() + "/config",
                                    "XDG_DATA_HOME=" + data,
                                    "GSETTINGS_BACKEND=keyfile",
                                    "DBUS_SESSION_BUS_ADDRESS=" + session_->Address(),
                                    "DBUS_SYSTEM_BUS_ADDRESS=" + system_->Address()};
    // The "/usr/bin/env" prefix gives each gsettings run the same environment the shell gets, so
    // the shell reads these values when it starts.
    std::vector<std::string> set = {"/usr/bin/env"};
    set.insert(set.end(), env.begin(), env.end());
    for (const std::vector<std::string>& setting :
         {std::vector<std::string>{"enabled-extensions", enabled}, {"disable-user-extensions", "false"}}) {
        std::vector<std::string> args = set;
        args.insert(args.end(), {"/usr/bin/gsettings", "set", "org.gnome.shell", setting[0], setting[1]});
        // A failing gsettings call leaves Running() false and the shell is never started.
        if (RunTool(args).code != 0) return;
    }
    // Its log goes beside it, not into the test's output.
    pid_ = SpawnQuiet({"/bin/sh", "-c",
                       std::string("exec ") + kShell +
                           " --headless --wayland --no-x11 --wayland-display=wayland-g --virtual-monitor 1280x800 "
                           "2>'" +
                           dir_.path() + "/gnome-shell.log'"},
                      &env);
    if (pid_ <= 0) return;
    // Up once the test extension answers: the extensions are loaded by then.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The loop waits up to 30 seconds, polling every 200 ms, which is at most 150 tries.
    while (std::chrono::steady_clock::now() < end) {
        // Activate with an empty app_id answers "(false,)" when no window has an empty class. Any
        // answer at all proves the extension is exported. The socket is checked first so no call
        // is made before the compositor is up.
        if (fs::exists(SocketPath()) && Call({"--dest", "org.gnome.Shell", "--object-path", "/io/keyvane/TestDriver",
                                              "--method", "io.keyvane.TestDriver.Activate", ""})
                                                .find("(false,)") != std::string::npos) {
            running_ = true;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

GnomeShellServer::~GnomeShellServer() { EndProcess(pid_, SIGTERM); }

// ClientEnvironment also drops DISPLAY, so an X client cannot reach some other server instead of
// this compositor.
std::vector<std::string> GnomeShellServer::Environment(const std::vector<std::string>& extra) const {
    std::vector<std::string> set = {"XDG_RUNTIME_DIR=" + runtime_, "WAYLAND_DISPLAY=wayland-g",
                                    "DBUS_SESSION_BUS_ADDRESS=" + BusAddress()};
    set.insert(set.end(), extra.begin(), extra.end());
    return ClientEnvironment(set);
}

std::string GnomeShellServer::Call(const std::vector<std::string>& args) const { return GdbusCall(BusAddress(), args); }

// True only when the extension found a window whose WM class equals appId and replied "(true,)".
bool GnomeShellServer::Activate(const std::string& appId) {
    return Call({"--dest", "org.gnome.Shell", "--object-path", "/io/keyvane/TestDriver", "--method",
                 "io.keyvane.TestDriver.Activate", appId})
               .find("(true,)") != std::string::npos;
}

}  // namespace kv::test

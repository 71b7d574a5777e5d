/*
 * Starts a headless sway in a fresh temporary folder, with a runtime folder and config of its own,
 * and waits up to ten seconds for its IPC and Wayland sockets to appear. Running() is true only
 * once the Wayland socket was found. As root, the runtime folder is handed to uid and gid 65534
 * and sway is started under that id through setpriv. Environment points clients at that runtime
 * folder and socket, and Command finds the IPC socket anew on each call and passes it to swaymsg.
 */
#include "tests/support/SwayServer.h"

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
constexpr const char* kSway = "/usr/bin/sway";
constexpr uid_t kNobody = 65534;
}  // namespace

bool SwayServer::Installed() { return ::access(kSway, X_OK) == 0; }

// When sway is missing, socket_ stays empty and pid_ stays -1, so Running() is false.
SwayServer::SwayServer(const std::string& resolution) : dir_("kv-sway") {
    if (!Installed()) return;
    const bool root = ::geteuid() == 0;
    runtime_ = dir_.path() + "/run";
    const std::string config = dir_.path() + "/sway.conf";
    // This folder is sway's XDG_RUNTIME_DIR and HOME, and 0700 keeps it to its owner.
    std::filesystem::create_directory(runtime_);
    ::chmod(runtime_.c_str(), 0700);
    {
        std::ofstream out(config);
        out << "output HEADLESS-1 resolution " << resolution << "\nxwayland disable\n";
    }
    ::chmod(config.c_str(), 0644);
    if (root) {
        // nobody reaches its folders through ours.
        ::chmod(dir_.path().c_str(), 0711);
        // If the handover fails, nothing is started and Running() stays false.
        if (::chown(runtime_.c_str(), kNobody, kNobody) != 0) return;
    }
    std::vector<std::string> env = {"PATH=/usr/bin:/bin",    "XDG_RUNTIME_DIR=" + runtime_, "HOME=" + runtime_,
                                    "WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1",   "WLR_RENDERER=pixman"};
    // Its log goes beside it, not into the test's output.
    std::string command = "exec ";
    if (root) command += "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups ";
    // The config and log paths are single-quoted for the shell, and sway's standard error goes to
    // sway.log.
    command += std::string(kSway) + " -c '" + config + "' 2>'" + dir_.path() + "/sway.log'";
    std::vector<std::string> args = {"/bin/sh", "-c", command};
    // sway gets only these variables, not this process's environment.
    pid_ = SpawnQuiet(args, &env);
    if (pid_ <= 0) return;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        bool ipc = false;
        std::string wayland;
        // Ready needs both an IPC socket and a Wayland socket; on a timeout socket_ stays empty,
        // but pid_ is kept so the destructor still ends it.
        for (const auto& entry : std::filesystem::directory_iterator(runtime_)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("sway-ipc.", 0) == 0) ipc = true;
            if (name.rfind("wayland-", 0) == 0 && entry.is_socket()) wayland = name;
        }
        if (ipc && !wayland.empty()) {
            socket_ = wayland;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

SwayServer::~SwayServer() { EndProcess(pid_, SIGTERM); }

std::vector<std::string> SwayServer::Environment(const std::vector<std::string>& extra) const {
    // Entries in `extra` come after these two.
    std::vector<std::string> set = {"XDG_RUNTIME_DIR=" + runtime_, "WAYLAND_DISPLAY=" + socket_};
    set.insert(set.end(), extra.begin(), extra.end());
    return ClientEnvironment(set, {"SWAYSOCK"});
}

bool SwayServer::Command(const std::string& command) const {
    std::string ipc;
    for (const auto& entry : std::filesystem::directory_iterator(runtime_))
        if (entry.path().filename().string().rfind("sway-ipc.", 0) == 0) ipc = entry.path().string();
    const ToolResult result = RunTool({"/usr/bin/swaymsg", "-s", ipc, command});
    return result.code == 0;
}

}  // namespace kv::test

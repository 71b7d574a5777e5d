#include "tests/support/SwayServer.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/support/Spawn.h"

namespace kv::test {

namespace {
constexpr uid_t kNobody = 65534;
}

SwayServer::SwayServer(const std::string& resolution) {
    const std::string run = dir_.path() + "/run";
    const std::string config = dir_.path() + "/sway.conf";
    std::filesystem::create_directories(run);
    std::ofstream(config) << "output HEADLESS-1 resolution " << resolution << "\nxwayland disable\n";
    const bool root = ::geteuid() == 0;
    ::chmod(dir_.path().c_str(), 0755);
    ::chmod(config.c_str(), 0644);
    ::chmod(run.c_str(), 0700);
    if (root && ::chown(run.c_str(), kNobody, kNobody) != 0) return;
    std::vector<std::string> env = {"PATH=/usr/bin:/bin",    "XDG_RUNTIME_DIR=" + run,    "HOME=" + run,
                                    "WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman"};
    std::vector<std::string> args = {"/usr/bin/sway", "-c", config};
    if (root) args.insert(args.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    if (!std::filesystem::exists("/usr/bin/sway")) return;
    pid_ = SpawnQuiet(args, &env);
    if (pid_ <= 0) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        for (const auto& entry : std::filesystem::directory_iterator(run)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("sway-ipc.", 0) == 0) ipc_ = entry.path().string();
            if (name == "wayland-1") socket_ = entry.path().string();
        }
        if (!socket_.empty() && !ipc_.empty()) break;
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (ipc_.empty()) socket_.clear();
}

SwayServer::~SwayServer() { EndProcess(pid_); }

int SwayServer::Run(const std::vector<std::string>& args, std::string* out) const {
    std::vector<std::string> all = {"/usr/bin/env", "-u", "DISPLAY", "WAYLAND_DISPLAY=" + socket_, "SWAYSOCK=" + ipc_};
    all.insert(all.end(), args.begin(), args.end());
    ToolResult r = RunTool(all);
    if (out) *out = std::move(r.out);
    return r.code;
}

bool SwayServer::Screenshot(const std::string& file) const { return Run({"grim", file}) == 0; }

std::string SwayServer::Command(const std::string& command) const {
    std::string out;
    Run({"swaymsg", command}, &out);
    return out;
}

}  // namespace kv::test

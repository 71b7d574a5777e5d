#include "tests/support/KbsimProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <thread>

extern char** environ;

namespace kv::test {

namespace {
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}
}  // namespace

bool WaitUntil(const std::function<bool()>& ok, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (ok()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return ok();
}

std::string KbsimProcess::Executable() { return std::string(KEYVANE_BIN_DIR) + "/keyvane-kbsim"; }
std::string KbsimProcess::ShippedConfig() { return std::string(KEYVANE_BIN_DIR) + "/config.xml"; }

KbsimProcess::KbsimProcess(std::string folder, int model, int mode, std::string name, std::vector<std::string> extra)
    : folder_(std::move(folder)), name_(std::move(name)) {
    std::vector<std::string> args{Executable(), "--simulator", folder_, "--config", ShippedConfig(),
                                  "--model",    std::to_string(model), "--mode", std::to_string(mode),
                                  "--name",     name_};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    ready_ = pid_ > 0 && WaitUntil([this] { return Command({"ping"}).code == 0; });
}

KbsimProcess::~KbsimProcess() { Stop(); }

void KbsimProcess::Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

ToolResult KbsimProcess::Command(const std::vector<std::string>& args) const {
    std::string cmd = Quote(Executable()) + " --simulator " + Quote(folder_) + " --name " + Quote(name_);
    for (const auto& a : args) cmd += " " + Quote(a);
    cmd += " 2>&1";
    ToolResult r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int status = ::pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace kv::test

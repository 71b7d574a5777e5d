/*
 * Starts Xvfb with -displayfd so it picks a free display and writes the number to a pipe, which
 * the constructor reads into display_. Both the server and its clients are started with
 * posix_spawnp, with their output sent to /dev/null. Clients get this process's environment with
 * DISPLAY replaced by the server's display.
 */
#include "tests/support/XvfbServer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

extern char** environ;

namespace kv::test {

namespace {

// The vectors are copied so that data() gives the non-const char* that argv and envp need. Returns
// -1 when the spawn fails.
pid_t Spawn(std::vector<std::string> args, const std::vector<std::string>& env, posix_spawn_file_actions_t* actions) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> e = env;
    std::vector<char*> envp;
    for (auto& v : e) envp.push_back(v.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), envp.data()) != 0) return -1;
    return pid;
}

std::vector<std::string> Environment(const std::string& display) {
    std::vector<std::string> env;
    // Drops every DISPLAY entry, so an empty `display`, as used for Xvfb itself, leaves none.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "DISPLAY=", 8) != 0) env.emplace_back(*e);
    if (!display.empty()) env.push_back("DISPLAY=" + display);
    return env;
}

}  // namespace

XvfbServer::XvfbServer(const std::string& screen, const std::vector<std::string>& extra) {
    int fds[2];
    // O_CLOEXEC keeps both ends out of the child; only the dup2 onto fd 3 reaches Xvfb.
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    std::vector<std::string> args = {"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
    args.insert(args.end(), extra.begin(), extra.end());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_ = Spawn(args, Environment({}), &actions);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // The display number, then a newline; Xvfb dies if the pipe closes before it wrote it all.
    std::string number;
    char c = 0;
    while (pid_ > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
}

XvfbServer::~XvfbServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
}

void XvfbServer::Pause() {
    if (pid_ > 0) ::kill(pid_, SIGSTOP);
}

void XvfbServer::Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    // Cleared so the destructor does not signal or wait on the process again.
    pid_ = -1;
}

int XvfbServer::Run(const std::vector<std::string>& args) const {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const pid_t pid = Spawn(args, Environment(display_), &actions);
    posix_spawn_file_actions_destroy(&actions);
    if (pid <= 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    // Death by a signal or a failed wait gives -1, like a spawn that did not run.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace kv::test

/*
 * Process helpers for tests. SpawnQuiet starts a child directly with stdout silenced, RunTool runs
 * a shell-quoted command and captures its output, and EndProcess signals and reaps a child.
 */
#include "tests/support/Spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>

extern char** environ;

namespace kv::test {

namespace {
std::string Quote(const std::string& s) {
    std::string q = "'";
    // Single quotes stop all shell expansion, and each embedded quote closes, escapes and reopens.
    // Example: it's becomes 'it'\''s'.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}
}  // namespace

pid_t SpawnQuiet(const std::vector<std::string>& args, const std::vector<std::string>* env) {
    if (args.empty()) return -1;
    // Copied because posix_spawn takes non-const char pointers.
    std::vector<std::string> a = args;
    std::vector<char*> argv;
    for (auto& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<std::string> e = env ? *env : std::vector<std::string>();
    std::vector<char*> envp;
    for (auto& s : e) envp.push_back(s.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // With env, the child gets exactly that list; without it, the child inherits this process's
    // environment. Stderr is left as it is.
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), env ? envp.data() : environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

ToolResult RunTool(const std::vector<std::string>& args) {
    std::string cmd;
    for (const auto& a : args) cmd += (cmd.empty() ? "" : " ") + Quote(a);
    // Stderr joins stdout, so out holds both.
    cmd += " 2>&1";
    ToolResult r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int status = ::pclose(p);
    // A child ended by a signal gives code -1.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

void EndProcess(pid_t& pid, int signal) {
    // A pid of zero or less does nothing, so a second call after the reset to -1 is a no-op.
    if (pid <= 0) return;
    ::kill(pid, signal);
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
}

}  // namespace kv::test

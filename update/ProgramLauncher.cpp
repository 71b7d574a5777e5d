/*
 * Starts child processes with posix_spawn. StartDetached launches an update program in its own
 * session and does not wait for it; OwnedByPackageManager runs dpkg-query quietly and waits for
 * its exit status.
 */
#include "update/ProgramLauncher.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>

#include <vector>

extern char** environ;

namespace kv {

namespace {

// argv[0] is used as the path, with no PATH search. quiet sends stdout and stderr to /dev/null;
// detached adds a new session and, when the path has a slash, makes its folder the working folder.
// Returns -1 when spawning fails.
pid_t Spawn(const std::vector<std::string>& args, bool detached, bool quiet) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    if (detached) posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    if (detached) {
        const std::string& program = args.front();
        const size_t slash = program.rfind('/');
        if (slash != std::string::npos)
            posix_spawn_file_actions_addchdir_np(&actions, program.substr(0, slash + 1).c_str());
    }
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ) != 0) pid = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

}  // namespace

bool ProgramLauncher::StartDetached(const std::string& program) {
    // Sets read, write and execute for the owner only; if this fails, nothing is started.
    if (::chmod(program.c_str(), 0700) != 0) return false;
    const pid_t pid = Spawn({program}, true, false);
    // The child is reaped by init once this process has ended; until then it is left alone.
    return pid > 0;
}

bool ProgramLauncher::OwnedByPackageManager(const std::string& file) {
    if (::access("/usr/bin/dpkg-query", X_OK) != 0) return false;
    const pid_t pid = Spawn({"/usr/bin/dpkg-query", "-S", file}, false, true);
    if (pid <= 0) return false;
    int status = 0;
    // A wait interrupted by a signal is retried. Exit status 0 means dpkg-query found the file;
    // any failure to spawn or wait counts as not owned.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace kv

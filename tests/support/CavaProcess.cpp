/*
 * Runs the external cava program as a child process that reads audio from one source of a test
 * PulseAudio server. The constructor writes a config file into its own temporary directory and
 * starts cava with an environment built only from that server and that directory. Running polls
 * the child without blocking, and Stop or the destructor ends it.
 */
#include "tests/support/CavaProcess.h"

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <vector>

#include "tests/support/Spawn.h"

namespace kv::test {

namespace {
constexpr const char* kCava = "/usr/bin/cava";
}  // namespace

bool CavaProcess::Installed() { return ::access(kCava, X_OK) == 0; }

CavaProcess::CavaProcess(const PulseServer& server, const std::string& source, int framerate) : dir_("kv-cava") {
    // Raw binary output goes to /dev/null, so cava does all of its work but nothing is read back.
    const std::string config = dir_.path() + "/config";
    std::ofstream(config) << "[general]\nframerate = " << framerate << "\n\n"
                          << "[input]\nmethod = pulse\nsource = " << source << "\n\n"
                          << "[output]\nmethod = raw\nraw_target = /dev/null\ndata_format = binary\n";
    // HOME points at the temporary directory so cava cannot pick up the user's own configuration;
    // PULSE_SERVER and XDG_RUNTIME_DIR tie it to the test server.
    const std::vector<std::string> env = {"PULSE_SERVER=" + server.Address(), "HOME=" + dir_.path(),
                                          "XDG_RUNTIME_DIR=" + server.RuntimeDir(), "PATH=/usr/bin:/bin"};
    // A benchmark that crashes takes cava with it.
    pid_ = SpawnQuiet({"/usr/bin/setpriv", "--pdeathsig", "KILL", "--", kCava, "-p", config}, &env);
}

CavaProcess::~CavaProcess() { Stop(); }

bool CavaProcess::Running() {
    int status = 0;
    // Reaps the child as soon as it has exited and sets pid_ to -1, so Stop will not signal a pid
    // that has been reused.
    if (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_) pid_ = -1;
    return pid_ > 0;
}

void CavaProcess::Stop() { EndProcess(pid_, SIGTERM); }

}  // namespace kv::test

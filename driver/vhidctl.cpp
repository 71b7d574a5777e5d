// vhidctl: installs and removes the driver pair, with the device console tool's command lines:
//   vhidctl remove root\vhidev
//   vhidctl install "<folder>/vhidflt.inf" root\vhidev
// With the simulator it starts and stops the user's vhidd --backend sim; otherwise it checks
// the system service and says what is missing.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <strings.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "driver/FilterWire.h"
#include "driver/ServiceProbe.h"

namespace {

using kv::vhid::ServiceProbe;

const char kUsage[] =
    "Usage: vhidctl [--simulator DIR] install \"<folder>/vhidflt.inf\" root\\vhidev\n"
    "       vhidctl [--simulator DIR] remove root\\vhidev\n"
    "Installs or removes keyvane's driver service (vhidd). With the simulator (--simulator or\n"
    "$KEYVANE_SIMULATOR) install starts vhidd --backend sim for this user and remove stops it.\n";

constexpr auto kStartWait = std::chrono::seconds(3);

int UsageError(const std::string& text) {
    std::fprintf(stderr, "vhidctl: %s\n%s", text.c_str(), kUsage);
    return 2;
}

std::string Unquote(std::string s) {
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
    return s;
}

bool IsHardwareId(const std::string& s) { return strcasecmp(s.c_str(), "root\\vhidev") == 0; }

std::string OwnFolder() {
    std::vector<char> buf(4096);
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return ".";
    std::string path(buf.data(), static_cast<size_t>(n));
    return path.substr(0, path.rfind('/'));
}

bool WaitFor(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + kStartWait;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return true;
}

int InstallSim(const std::string& simulator, const std::string& socket) {
    if (ServiceProbe::Probe(socket) == ServiceProbe::kAnswers) {
        std::printf("vhidctl: the driver service already answers on %s\n", socket.c_str());
        return 0;
    }
    const std::string vhidd = OwnFolder() + "/vhidd";
    if (::access(vhidd.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "vhidctl: %s is missing; it belongs beside vhidctl\n", vhidd.c_str());
        return 1;
    }
    const std::string folder = socket.substr(0, socket.rfind('/'));
    ::mkdir(folder.c_str(), 0700);
    const std::string log = folder + "/vhidd.log";
    // Detached: its own session, reparented away from us, stdio off our terminal.
    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("vhidctl: fork");
        return 1;
    }
    if (child == 0) {
        ::setsid();
        if (::fork() != 0) ::_exit(0);
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW, 0600);
        const int sink = out >= 0 ? out : ::open("/dev/null", O_WRONLY);
        ::dup2(in, 0);
        ::dup2(sink, 1);
        ::dup2(sink, 2);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execl(vhidd.c_str(), "vhidd", "--backend", "sim", "--simulator", simulator.c_str(), "--socket",
                socket.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WaitFor([&] { return ServiceProbe::Probe(socket) == ServiceProbe::kAnswers; })) {
        std::fprintf(stderr, "vhidctl: vhidd did not answer on %s within 3 s; see %s\n", socket.c_str(), log.c_str());
        return 1;
    }
    std::printf("vhidctl: vhidd (simulator %s) answers on %s\n", simulator.c_str(), socket.c_str());
    return 0;
}

int RemoveSim(const std::string& socket) {
    std::ifstream in(socket + ".pid");
    long pid = 0;
    if (!(in >> pid) || pid <= 1) {
        std::printf("vhidctl: no driver service of this user is running\n");
        return 0;
    }
    // Only a vhidd: the pid file may be stale and its number reused.
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    if (!(comm >> name) || name != "vhidd") {
        std::printf("vhidctl: no driver service of this user is running\n");
        ::unlink((socket + ".pid").c_str());
        return 0;
    }
    if (::kill(static_cast<pid_t>(pid), SIGTERM) != 0) {
        std::perror("vhidctl: cannot stop vhidd");
        return 1;
    }
    // It removes its socket last thing on the way out.
    if (!WaitFor([&] { return ::access(socket.c_str(), F_OK) != 0; })) {
        std::fprintf(stderr, "vhidctl: vhidd (pid %ld) did not stop within 3 s\n", pid);
        return 1;
    }
    std::printf("vhidctl: driver service stopped\n");
    return 0;
}

int WithoutSimulator(bool install, const std::string& /*inf*/) {
    const std::string user = kv::vhid::UserSocketPath();
    const auto system = ServiceProbe::Probe(kv::vhid::kSystemSocketPath);
    if (install &&
        (system == ServiceProbe::kAnswers || (!user.empty() && ServiceProbe::Probe(user) == ServiceProbe::kAnswers))) {
        std::printf("vhidctl: the driver service answers\n");
        return 0;
    }
    if (!install) {
        std::fprintf(stderr,
                     "vhidctl: nothing removed: the system driver service is managed by systemd.\n"
                     "  To stop it: sudo systemctl disable --now keyvane-vhidd.service\n");
        return 1;
    }
    if (system == ServiceProbe::kDenied)
        std::fprintf(stderr, "vhidctl: no permission on %s: the driver service runs, but not for this user\n",
                     kv::vhid::kSystemSocketPath);
    else if (system == ServiceProbe::kSilent)
        std::fprintf(stderr, "vhidctl: the driver service on %s does not answer\n", kv::vhid::kSystemSocketPath);
    else
        std::fprintf(stderr, "vhidctl: the driver service is not installed or not running (no %s)\n",
                     kv::vhid::kSystemSocketPath);
    std::fprintf(stderr,
                 "The keyvane package installs it as the system unit keyvane-vhidd.service.\n"
                 "To start it (as an administrator):\n"
                 "  sudo systemctl enable --now keyvane-vhidd.service\n"
                 "Or run against the keyboard simulator: set KEYVANE_SIMULATOR=DIR.\n");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string simulator;
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == "--simulator") {
            if (i + 1 >= argc) return UsageError("--simulator needs a folder");
            simulator = argv[++i];
        } else {
            words.push_back(a);
        }
    }
    bool install = false;
    std::string inf;
    if (words.size() == 2 && words[0] == "remove" && IsHardwareId(words[1])) {
        install = false;
    } else if (words.size() == 3 && words[0] == "install" && IsHardwareId(words[2])) {
        install = true;
        inf = Unquote(words[1]);
        if (!inf.ends_with("vhidflt.inf") && !inf.ends_with("vhidev.inf"))
            return UsageError("install takes the package's vhidflt.inf or vhidev.inf");
    } else {
        return UsageError("expected: install \"<folder>/vhidflt.inf\" root\\vhidev, or remove root\\vhidev");
    }
    if (simulator.empty()) {
        const char* env = std::getenv("KEYVANE_SIMULATOR");
        if (env) simulator = env;
    }
    if (simulator.empty()) return WithoutSimulator(install, inf);
    const std::string socket = kv::vhid::UserSocketPath();
    if (socket.empty()) {
        std::fprintf(stderr, "vhidctl: XDG_RUNTIME_DIR is not set, so the user's driver socket has no place\n");
        return 1;
    }
    return install ? InstallSim(simulator, socket) : RemoveSim(socket);
}

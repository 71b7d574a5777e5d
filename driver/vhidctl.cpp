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

#include "driver/ServiceProbe.h"
#include "wire/FilterWire.h"

namespace {

using kv::vhid::ServiceProbe;

// Printed whole on --help and after every usage error. The minute the simulator service lingers is
// the kSimIdleExit value that InstallSim passes to vhidd.
const char kUsage[] =
    "Usage: vhidctl [--simulator DIR] install \"<folder>/vhidflt.inf\" root\\vhidev\n"
    "       vhidctl [--simulator DIR] remove root\\vhidev\n"
    "       vhidctl --help | --version\n"
    "Installs or removes keyvane's driver service (vhidd). With the simulator (--simulator or\n"
    "$KEYVANE_SIMULATOR) install starts vhidd --backend sim for this user (it ends by itself a\n"
    "minute after the last program and the simulator are gone) and remove stops it; the\n"
    "service logs the virtual device's reports to $KEYVANE_VHIDD_REPORT_LOG when that is set.\n"
    "Without the simulator it checks the system service and says what is missing.\n";

// Appended to the advice WithoutSimulator prints when it ends with a start or install hint, so a
// user without the real keyboard learns of the simulator route.
constexpr const char* kSimulatorHint =
    "Without a keyboard, Keyvane runs against its simulator: keyvane --simulator DIR.\n";

// A service the simulator's user leaves behind ends by itself after this long.
constexpr const char* kSimIdleExit = "60";

// Bounds both waits done through WaitFor: vhidd answering after an install, and its socket
// vanishing after SIGTERM. The messages quote it as 3 s, so they must change together.
constexpr auto kStartWait = std::chrono::seconds(3);

// Status 2 marks a command-line error, apart from the 1 of an install or remove that failed.
int UsageError(const std::string& text) {
    std::fprintf(stderr, "vhidctl: %s\n%s", text.c_str(), kUsage);
    return 2;
}

std::string Unquote(std::string s) {
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
    return s;
}

// Compared case-insensitively, so ROOT\VHIDEV is accepted as well; the backslash is a single
// character of the compared text.
bool IsHardwareId(const std::string& s) { return strcasecmp(s.c_str(), "root\\vhidev") == 0; }

// The folder of the running executable, read from the /proc/self/exe link; vhidd is looked for
// there. readlink does not terminate the buffer, so the returned length n builds the string. When
// the link cannot be read, "." is returned.
std::string OwnFolder() {
    std::vector<char> buf(4096);
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return ".";
    std::string path(buf.data(), static_cast<size_t>(n));
    return path.substr(0, path.rfind('/'));
}

// Polls done every 30 ms until it holds or kStartWait has passed. done is tried before any sleep,
// so a condition that already holds returns at once; a 3 s wait makes roughly 100 tries.
bool WaitFor(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + kStartWait;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return true;
}

// Starts the user's simulator service unless one already answers on socket, then waits until it
// answers. Returns 0 when it answers, 1 when vhidd is not beside vhidctl, fork fails or no answer
// comes in time.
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
    // The socket's folder is created owner-only. mkdir's result is not checked: a folder that
    // already exists is the usual case, and any other failure surfaces later as vhidd not
    // answering.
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
        // Second fork: the first child, now a session leader, exits at once so the parent's
        // waitpid returns quickly; the grandchild runs on, reparented and no session leader, so it
        // cannot pick up a controlling terminal.
        if (::fork() != 0) ::_exit(0);
        // stdin reads /dev/null; stdout and stderr go to the log, or to /dev/null when the log
        // cannot be opened, for instance because O_NOFOLLOW refuses a symbolic link at that path.
        const int in = ::open("/dev/null", O_RDONLY);
        // Started afresh each time; vhidd keeps it small itself.
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_NOFOLLOW, 0600);
        const int sink = out >= 0 ? out : ::open("/dev/null", O_WRONLY);
        ::dup2(in, 0);
        ::dup2(sink, 1);
        ::dup2(sink, 2);
        // The blocked-signal mask survives fork and exec, so it is emptied here and vhidd starts
        // with no signal blocked, SIGTERM from RemoveSim included.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        std::vector<const char*> args = {"vhidd",    "--backend",    "sim",         "--simulator", simulator.c_str(),
                                         "--socket", socket.c_str(), "--idle-exit", kSimIdleExit};
        // The report log holds what is "typed": only when asked for (tests, diagnosis).
        const char* report_log = std::getenv("KEYVANE_VHIDD_REPORT_LOG");
        if (report_log && *report_log) {
            args.push_back("--report-log");
            args.push_back(report_log);
        }
        args.push_back(nullptr);
        ::execv(vhidd.c_str(), const_cast<char* const*>(args.data()));
        ::_exit(127);
    }
    // Reaps the first child, which exits right after its own fork. A failing execv in the
    // grandchild (exit 127) is not seen here; it shows only as the timeout below.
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
    // The pid vhidd recorded beside its socket. No file, no number, or a pid of 1 or less counts
    // as no service. That also keeps kill away from 0 (our own process group), -1 (every process
    // we may signal) and 1 (init).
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
    // Failure here, for example a process of another user, is reported and returns 1; success only
    // asks vhidd to stop, and the wait below confirms it.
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

// The system unit is on the machine (the package is installed), whether or not it runs.
bool UnitInstalled() {
    // A unit file in any of the three usual systemd folders counts, whether or not the unit is
    // enabled or running.
    for (const char* folder : {"/etc/systemd/system", "/usr/lib/systemd/system", "/lib/systemd/system"})
        if (::access((std::string(folder) + "/keyvane-vhidd.service").c_str(), F_OK) == 0) return true;
    return false;
}

// The real-keyboard path starts or stops nothing; it probes the system socket and prints advice.
// install returns 0 only when the service already answers, and remove always returns 1 with the
// systemctl command to use.
int WithoutSimulator(bool install) {
    const std::string socket = kv::vhid::ServiceSocketPath(false);
    const auto state = ServiceProbe::Probe(socket);
    if (install && state == ServiceProbe::kAnswers) {
        std::printf("vhidctl: the driver service answers on %s\n", socket.c_str());
        return 0;
    }
    if (!install) {
        std::fprintf(stderr,
                     "vhidctl: nothing removed: the driver service is a system service managed by systemd.\n"
                     "To remove it: sudo systemctl disable --now keyvane-vhidd.service\n");
        return 1;
    }
    // Denied, silent, and a unit that is installed but not running all leave the switch and get
    // the systemctl start hint below. A refused session and a missing unit return at once with
    // their own advice.
    switch (state) {
        case ServiceProbe::kDenied:
            std::fprintf(stderr, "vhidctl: no permission on %s: the driver service runs, but not for this user.\n",
                         socket.c_str());
            break;
        case ServiceProbe::kRefused:
            std::fprintf(stderr,
                         "vhidctl: the driver service on %s serves only the user of the active session at\n"
                         "the seat, and that is not this session: switch to it, or log in at the seat.\n",
                         socket.c_str());
            return 1;
        case ServiceProbe::kSilent:
            std::fprintf(stderr, "vhidctl: the driver service on %s does not answer.\n", socket.c_str());
            break;
        default:
            if (UnitInstalled()) {
                std::fprintf(stderr, "vhidctl: the driver service is installed but not running (no %s).\n",
                             socket.c_str());
            } else {
                std::fprintf(stderr,
                             "vhidctl: the driver service is not installed (no keyvane-vhidd.service).\n"
                             "Install Keyvane's package, which installs and starts it:\n"
                             "  sudo apt install ./keyvane_%s_*.deb\n"
                             "%s",
                             KEYVANE_VERSION, kSimulatorHint);
                return 1;
            }
    }
    std::fprintf(stderr,
                 "To start it (as an administrator):\n"
                 "  sudo systemctl enable --now keyvane-vhidd.service\n"
                 "  sudo udevadm control --reload-rules && sudo udevadm trigger --subsystem-match=hidraw\n"
                 "See its state with: systemctl status keyvane-vhidd.service\n"
                 "%s",
                 kSimulatorHint);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string simulator;
    std::vector<std::string> words;
    // Options and words may be mixed in any order. --help and --version answer as soon as they are
    // met, --simulator takes the next argument, and every other argument is a word of the command.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == "--version") {
            std::printf("vhidctl (keyvane) %s\n", KEYVANE_VERSION);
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
    // remove needs exactly two words and install exactly three. The .inf path is checked only by
    // how its file name ends.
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
    // The flag wins over KEYVANE_SIMULATOR. With neither, or with an empty value, the system
    // service path is taken.
    if (simulator.empty()) {
        const char* env = std::getenv("KEYVANE_SIMULATOR");
        if (env) simulator = env;
    }
    if (simulator.empty()) return WithoutSimulator(install);
    // The user's socket decides everything the sim path touches: vhidd's --socket, the log folder,
    // and the .pid file beside it that RemoveSim reads.
    const std::string socket = kv::vhid::UserSocketPath();
    if (socket.empty()) {
        std::fprintf(stderr, "vhidctl: XDG_RUNTIME_DIR is not set, so the user's driver socket has no place\n");
        return 1;
    }
    return install ? InstallSim(simulator, socket) : RemoveSim(socket);
}

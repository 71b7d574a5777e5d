/*
 * Starts and reuses the display servers the GUI tests run against (one Xvfb per tray choice, or a
 * headless sway with a private session bus and tray watcher) and runs the program under test in an
 * environment whose home, config, data and runtime folders all lie under a test folder. Servers
 * and the desktop are created on first call and kept in function-local statics for the whole test
 * program. KeyvaneProcess spawns the program, waits until its automation socket answers "ping",
 * then exchanges one line per connection through Ask. Running, WaitExit and RunOnce reap children
 * through WaitChild, which polls instead of blocking.
 */
#include "tests/gui/GuiSession.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "tests/support/KbsimProcess.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/Spawn.h"

extern char** environ;

namespace kv::test {

namespace {

std::string Program() { return std::string(KEYVANE_BIN_DIR) + "/keyvane"; }

// Waits for a child with a time limit; its exit code, -1 on timeout or a signal.
int WaitChild(pid_t pid, int timeoutMs, bool* ended) {
    // The deadline is fixed once, so time spent in waitpid and in the 10 ms sleeps counts against
    // timeoutMs.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            *ended = true;
            // A child ended by a signal sets *ended but reports -1, the same code as a timeout, so
            // callers tell the two apart by *ended.
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    *ended = false;
    return -1;
}

}  // namespace

namespace {

// Starts an Xvfb and returns its display (":N"), empty when it did not start.
std::string StartXvfb(pid_t& pid) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // With -displayfd 3, Xvfb writes its chosen display number and a newline to descriptor 3,
    // which in the child is the pipe's write end; stderr goes to /dev/null.
    posix_spawn_file_actions_adddup2(&fa, fds[1], 3);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {"/usr/bin/Xvfb", "-displayfd", "3",   "-screen", "0",
                                     "1600x900x24",   "-nolisten",  "tcp", "-noreset"};
    std::vector<char*> argv;
    for (auto& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    char buf[16] = {};
    ssize_t n = 0;
    // Reads one byte at a time, at most 15, stopping at the newline: "1\n" gives n = 1 and the
    // display ":1"; nothing read leaves n = 0 and an empty result.
    for (ssize_t got; n < static_cast<ssize_t>(sizeof buf - 1) && (got = ::read(fds[0], buf + n, 1)) > 0;) {
        if (buf[n] == '\n') break;
        n += got;
    }
    ::close(fds[0]);
    buf[n] = 0;
    return n > 0 ? std::string(":") + buf : std::string();
}

struct Server {
    std::string display;
    pid_t xvfb = -1;
    pid_t tray = -1;
};

Server& ServerFor(bool tray) {
    // Index 0 is the server without a tray host, index 1 the one with it; a non-empty display
    // marks a started server, so a failed start leaves it empty and the next call tries again.
    static Server servers[2];
    Server& server = servers[tray ? 1 : 0];
    if (!server.display.empty()) return server;
    server.display = StartXvfb(server.xvfb);
    if (!server.display.empty() && tray) {
        // A tray host, as a desktop has one; the program looks for it when it starts.
        std::vector<std::string> env = {"DISPLAY=" + server.display, "PATH=/usr/bin:/bin"};
        server.tray = SpawnQuiet({"/usr/bin/trayer"}, &env);
        // Waits, with WaitUntil's default limit, until xdotool finds a trayer window, so a program
        // started afterwards finds the tray host; the result is not checked.
        WaitUntil([&] {
            return RunTool({"/usr/bin/env", "DISPLAY=" + server.display, "/usr/bin/xdotool", "search", "--limit", "1",
                            "--class", "trayer"})
                       .code == 0;
        });
    }
    // One exit handler covers both servers; it sends SIGTERM to every started trayer and Xvfb
    // without waiting for them.
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit([] {
            for (Server& s : servers) {
                if (s.tray > 0) ::kill(s.tray, SIGTERM);
                if (s.xvfb > 0) ::kill(s.xvfb, SIGTERM);
            }
        });
    }
    return server;
}

}  // namespace

const std::string& XServer::Display(bool tray) { return ServerFor(tray).display; }

namespace {
struct Desktop {
    std::unique_ptr<SwayServer> sway;
    std::unique_ptr<PrivateBus> bus;
    TempDir dir{"kv-wayland-desktop"};
    pid_t watcher = -1;
    pid_t keyboard = -1;
    // The destructor body runs before the members are destroyed, so the helper processes end while
    // the bus and compositor they use still exist.
    ~Desktop() {
        EndProcess(keyboard, SIGKILL);
        EndProcess(watcher);
    }
};

Desktop& TheDesktop() {
    static Desktop desktop;
    // The sway pointer marks the desktop as set up even when sway failed to run, so setup is tried
    // only once per test program.
    if (desktop.sway) return desktop;
    desktop.sway = std::make_unique<SwayServer>("1600x900");
    if (desktop.sway->Running()) {
        // The seat's keyboard: the headless compositor has none, and without one no window
        // gets the keyboard focus. wtype's virtual keyboard lives while it waits (an hour,
        // then one F24 it never reaches: it ends with the test program).
        std::vector<std::string> env = {"WAYLAND_DISPLAY=" + desktop.sway->SocketPath(), "PATH=/usr/bin:/bin"};
        desktop.keyboard = SpawnQuiet({"/usr/bin/wtype", "-s", "3600000", "-k", "F24"}, &env);
    }
    // The bus is made whether or not sway runs; the watcher starts only when the bus has an
    // address.
    desktop.bus = std::make_unique<PrivateBus>();
    if (!desktop.bus->Address().empty()) {
        std::vector<std::string> env = {"DBUS_SESSION_BUS_ADDRESS=" + desktop.bus->Address(), "PATH=/usr/bin:/bin",
                                        "QT_QPA_PLATFORM=offscreen"};
        desktop.watcher =
            SpawnQuiet({std::string(KEYVANE_BIN_DIR) + "/tray_watcher", desktop.dir.path() + "/items"}, &env);
        // GetNameOwner fails until some process owns the StatusNotifierWatcher name, so this waits
        // for the tray watcher to register.
        WaitUntil([&] {
            return RunTool({"/usr/bin/dbus-send", "--bus=" + desktop.bus->Address(), "--print-reply",
                            "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.GetNameOwner",
                            "string:org.kde.StatusNotifierWatcher"})
                       .code == 0;
        });
    }
    return desktop;
}
}  // namespace

bool WaylandSession::Active() {
    const char* session = std::getenv("KEYVANE_TEST_SESSION");
    return session && std::string(session) == "wayland";
}

const SwayServer* WaylandSession::Compositor() {
    const SwayServer* sway = TheDesktop().sway.get();
    return sway && sway->Running() ? sway : nullptr;
}

// The bus is always created by TheDesktop, so this dereference has an object behind it.
const std::string& WaylandSession::BusAddress() { return TheDesktop().bus->Address(); }

bool DisplayReady() {
    // Under Wayland only the compositor counts; under X, the display of the server with the tray
    // host.
    return WaylandSession::Active() ? WaylandSession::Compositor() != nullptr : !XServer::Display().empty();
}

std::string WaylandSession::TrayItems() {
    std::ifstream in(TheDesktop().dir.path() + "/items");
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

bool XServer::XdoTool(const std::string& words) {
    const std::string command = "DISPLAY=" + Display() + " xdotool " + words;
    // std::system runs the line through a shell, so the words are split by the shell and xdotool
    // is found through PATH; 0 means it exited 0.
    return std::system(command.c_str()) == 0;
}

std::vector<std::string> KeyvaneProcess::Environment(const std::string& home, bool tray) {
    std::vector<std::string> env;
    // Copies the test program's environment but drops every variable with one of these prefixes,
    // e.g. LC_ALL and XDG_RUNTIME_DIR go while PATH stays; the goto skips the push on any match.
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        for (const char* drop : {"HOME=", "XDG_", "DISPLAY=", "KEYVANE_", "DBUS_SESSION_BUS_ADDRESS=",
                                 "QT_QPA_PLATFORM=", "WAYLAND_DISPLAY=", "LANG=", "LANGUAGE=", "LC_"})
            if (v.rfind(drop, 0) == 0) goto skip;
        env.push_back(v);
    skip:;
    }
    std::filesystem::create_directories(home + "/run");
    ::chmod((home + "/run").c_str(), 0700);
    env.push_back("HOME=" + home);
    env.push_back("XDG_CONFIG_HOME=" + home + "/config");
    env.push_back("XDG_DATA_HOME=" + home + "/data");
    env.push_back("XDG_RUNTIME_DIR=" + home + "/run");
    // The tests read what the driver service emitted from its report log, off by default.
    env.push_back("KEYVANE_VHIDD_REPORT_LOG=" + home + "/run/keyvane/vhidd-reports.log");
    if (WaylandSession::Active()) {
        const SwayServer* sway = WaylandSession::Compositor();
        // When sway did not start the variable is still set, to "none", rather than left out.
        env.push_back("WAYLAND_DISPLAY=" + (sway ? sway->SocketPath() : std::string("none")));
        env.push_back("XDG_SESSION_TYPE=wayland");
        env.push_back("QT_QPA_PLATFORM=wayland");
        // A desktop without a panel has no tray host on its bus.
        if (tray) env.push_back("DBUS_SESSION_BUS_ADDRESS=" + WaylandSession::BusAddress());
    } else {
        env.push_back("DISPLAY=" + XServer::Display(tray));
        env.push_back("QT_QPA_PLATFORM=xcb");
    }
    env.push_back("ASAN_OPTIONS=detect_leaks=0");
    // A Brazilian desktop: a first start speaks Portuguese, as the tests' texts do.
    env.push_back("LANG=pt_BR.UTF-8");
    return env;
}

KeyvaneProcess::KeyvaneProcess(const std::string& home, const std::string& simulatorDir, std::vector<std::string> extra,
                               bool tray, std::string program, const std::vector<std::string>& environment) {
    home_ = home;
    socket_ = home + "/automation.sock";
    std::vector<std::string> env = Environment(home, tray);
    // Each override first removes every variable of the same name, then adds itself only if it has
    // '=': "WAYLAND_DISPLAY" alone removes it, "QT_QPA_PLATFORM=wayland" replaces xcb.
    for (const std::string& entry : environment) {
        const std::string name = entry.substr(0, entry.find('=')) + "=";
        std::erase_if(env, [&name](const std::string& e) { return e.rfind(name, 0) == 0; });
        if (entry.find('=') != std::string::npos) env.push_back(entry);
    }
    // Added after the overrides, so no override can remove or change the socket path.
    env.push_back("KEYVANE_AUTOMATION=" + socket_);
    // No simulator folder: the program looks for the real keyboard and the system's service.
    std::vector<std::string> args = {program.empty() ? Program() : program};
    if (!simulatorDir.empty()) args.insert(args.end(), {"--simulator", simulatorDir});
    args.insert(args.end(), extra.begin(), extra.end());
    pid_ = SpawnQuiet(args, &env);
    // Ready only when the spawn succeeded and "ping" was answered "ok" within 20 s.
    ready_ = pid_ > 0 && WaitUntil([this] { return Ask("ping") == "ok"; }, std::chrono::seconds(20));
}

void KeyvaneProcess::Kill() { EndProcess(pid_, SIGKILL); }

KeyvaneProcess::~KeyvaneProcess() {
    // After the kill, reads a pid from vhidflt.pid in the runtime folder and sends it SIGTERM; a
    // missing or unreadable file, or a pid of 0 or less, sends nothing.
    EndProcess(pid_, SIGKILL);
    // The driver service the program started for this user goes with it.
    std::ifstream pidFile(home_ + "/run/keyvane/vhidflt.pid");
    pid_t service = 0;
    if (pidFile >> service && service > 0) ::kill(service, SIGTERM);
}

std::string KeyvaneProcess::Ask(const std::string& command) const {
    // Every command opens a fresh connection; any failure gives an empty answer.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {};
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The copy is bounded one short of sun_path, and addr was zeroed, so the path stays
    // terminated; a longer path is cut off.
    std::strncpy(addr.sun_path, socket_.c_str(), sizeof addr.sun_path - 1);
    std::string answer;
    // A 5 s receive timeout keeps a hung program from blocking the test; the answer then holds
    // whatever arrived.
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        const std::string line = command + "\n";
        if (::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size())) {
            char c;
            while (::read(fd, &c, 1) == 1 && c != '\n') answer += c;
        }
    }
    ::close(fd);
    return answer;
}

std::map<std::string, std::string> KeyvaneProcess::State() const {
    std::map<std::string, std::string> fields;
    std::istringstream in(Ask("state"));
    // Splits on whitespace and on each word's first '='; words without '=' are ignored and a later
    // duplicate wins, e.g. "jobs=0 enabled=1" gives jobs "0" and enabled "1".
    for (std::string word; in >> word;) {
        const auto eq = word.find('=');
        if (eq != std::string::npos) fields[word.substr(0, eq)] = word.substr(eq + 1);
    }
    return fields;
}

bool KeyvaneProcess::Running() {
    if (pid_ <= 0) return false;
    bool ended = false;
    exit_code_ = WaitChild(pid_, 0, &ended);
    // Once the child is reaped pid_ becomes -1, so later calls return false and WaitExit returns
    // the stored code.
    if (ended) pid_ = -1;
    return !ended;
}

int KeyvaneProcess::WaitExit(int timeoutMs) {
    if (pid_ <= 0) return exit_code_;
    bool ended = false;
    const int code = WaitChild(pid_, timeoutMs, &ended);
    // On timeout the pid is kept, so the caller may wait again later.
    if (!ended) return -1;
    pid_ = -1;
    exit_code_ = code;
    return code;
}

int KeyvaneProcess::RunOnce(const std::string& home, const std::vector<std::string>& args, int timeoutMs) {
    // Always the build's program with the default tray environment, and no automation socket.
    std::vector<std::string> all = {Program()};
    all.insert(all.end(), args.begin(), args.end());
    const std::vector<std::string> env = Environment(home);
    const pid_t pid = SpawnQuiet(all, &env);
    if (pid <= 0) return -1;
    bool ended = false;
    const int code = WaitChild(pid, timeoutMs, &ended);
    // A child that outlives the limit is killed and reaped so it leaves no zombie; the result is
    // then -1.
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    return code;
}

}  // namespace kv::test

/*
 * Runs pulseaudio as a child in a temp folder that holds its socket, a runtime folder and a home,
 * with one null sink per name given. Start spawns it and polls with pactl until it answers. Kill
 * and the destructor end it, after which Start may spawn it again. The other methods drive that
 * server through pactl, or through pacmd via a shell, and report through exit codes or parsed
 * output.
 */
#include "tests/support/PulseServer.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <sstream>
#include <thread>

namespace kv::test {

// The runtime and home folders are made up front, so they exist before the server or any client
// uses them.
PulseServer::PulseServer(std::vector<std::string> sinks) : dir_("kv-pulse"), sinks_(std::move(sinks)) {
    ::mkdir(RuntimeDir().c_str(), 0700);
    ::mkdir(Home().c_str(), 0700);
}

PulseServer::~PulseServer() { Kill(SIGTERM); }

std::string PulseServer::Address() const { return "unix:" + dir_.path() + "/native"; }
std::string PulseServer::RuntimeDir() const { return dir_.path() + "/run"; }
std::string PulseServer::Home() const { return dir_.path() + "/home"; }

bool PulseServer::Start() {
    // A server already running is left as it is.
    if (pid_ > 0) return true;
    std::vector<std::string> args = {
        // A test that crashes takes its server with it.
        "/usr/bin/setpriv", "--pdeathsig", "KILL", "--", "/usr/bin/pulseaudio", "--daemonize=no", "-n",
        "--exit-idle-time=-1", "--realtime=no", "--high-priority=no",
        // Errors only: as root it warns about that, and about D-Bus, on every start.
        "--log-target=stderr", "--log-level=error",
        "--load=module-native-protocol-unix auth-anonymous=1 socket=" + dir_.path() + "/native",
        // pacmd's socket (and the pid file it checks) in the private runtime folder.
        "--load=module-cli-protocol-unix"};
    // One null sink is loaded per name, in list order.
    for (const std::string& sink : sinks_) args.push_back("--load=module-null-sink sink_name=" + sink);
    // This is the server's whole environment: HOME and the XDG paths keep its state inside the
    // temp folder.
    const std::vector<std::string> env = {"HOME=" + Home(), "XDG_RUNTIME_DIR=" + RuntimeDir(),
                                          "XDG_CONFIG_HOME=" + Home() + "/.config", "PATH=/usr/bin:/bin"};
    pid_ = SpawnQuiet(args, &env);
    if (pid_ <= 0) return false;
    // The socket answers once every module given on the command line is loaded.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        // A child that exited during startup is reaped here, and Start fails without waiting out
        // the 10 s.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        // Polled every 50 ms.
        if (Pactl({"info"}).code == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // On timeout the child is ended with Kill's default signal, so the next Start begins from
    // nothing.
    Kill();
    return false;
}

void PulseServer::Kill(int signal) { EndProcess(pid_, signal); }

ToolResult PulseServer::Pactl(const std::vector<std::string>& args) const {
    std::vector<std::string> command = {"pactl", "--server=" + Address()};
    command.insert(command.end(), args.begin(), args.end());
    return RunTool(command);
}

bool PulseServer::PlayTone(const std::string& sink, int hz) const {
    return Pactl({"load-module", "module-sine", "sink=" + sink, "frequency=" + std::to_string(hz)}).code == 0;
}

ToolResult PulseServer::Pacmd(const std::string& commands) const {
    // The commands, home and runtime folder reach sh as $1 to $3, so they need no quoting inside
    // the script. printf adds the final newline before pacmd reads its input.
    return RunTool({"/bin/sh", "-c", "printf '%s\\n' \"$1\" | env HOME=\"$2\" XDG_RUNTIME_DIR=\"$3\" pacmd", "sh",
                    commands, Home(), RuntimeDir()});
}

bool PulseServer::KillSourceOutput(int index) const {
    return Pacmd("kill-source-output " + std::to_string(index)).code == 0;
}

bool PulseServer::SetDefaultSink(const std::string& sink) const { return Pactl({"set-default-sink", sink}).code == 0; }

std::vector<int> PulseServer::SourceOutputs() const {
    std::vector<int> indexes;
    // Each line of the short listing starts with the stream's index, which stoi reads from its
    // leading digits. A line starting otherwise throws and is skipped. Example: "7\t..." gives 7.
    std::istringstream lines(Pactl({"list", "short", "source-outputs"}).out);
    std::string line;
    while (std::getline(lines, line)) {
        try {
            indexes.push_back(std::stoi(line));
        } catch (const std::exception&) {
        }
    }
    return indexes;
}

}  // namespace kv::test

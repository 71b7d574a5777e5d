// keyvane-kbsim: runs a simulated keyboard in a simulator folder, or talks to a running one.
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "model/DataFolder.h"
#include "tools/kbsim/SimCatalogue.h"
#include "tools/kbsim/SimKeyboard.h"
#include "tools/kbsim/SimServer.h"
#include "wire/SimProtocol.h"

#ifdef KEYVANE_KBSIM_SHOW
#include "tools/kbsim/ShowWindow.h"
#endif

namespace {

// Printed for --help. Run options only matter when no command word is given, because once a word
// appears main passes all later arguments to the command.
const char* kUsage =
    "usage:\n"
    "  keyvane-kbsim --simulator DIR --model N --mode M [--name X] [options]   run a keyboard\n"
    "  keyvane-kbsim --simulator DIR [--name X] COMMAND [ARG...]               talk to a running one\n"
    "\n"
    "Run options:\n"
    "  --model N          device type of the catalogue model (config.xml)\n"
    "  --mode M           connection mode: 0 cable, 1 and 2 wireless\n"
    "  --name X           keyboard name within the folder (default kb0)\n"
    "  --config PATH      catalogue file (default: config.xml beside this program, else\n"
    "                     in ../share/keyvane/ of an installed program)\n"
    "  --vid HEX --pid HEX  ids to present instead of the catalogue's\n"
    "  --firmware HEX     firmware version answered by the version read (default: the layout's, else 0100)\n"
    "  --unplugged        start unplugged\n"
    "  --bluetooth        present the interfaces as a Bluetooth keyboard (HID bus 0005 paths)\n"
    "  --multi-usage      interfaces 0 and 2 carry several usages; the enumeration lists them once per usage\n"
    "  --deny-open        refuse every open with \"Permission denied\" (no udev rule yet)\n"
    "  --interface-gap MS interface entries of a plug appear MS ms apart (default 0)\n"
    "  --log-file PATH    also append every received report to PATH\n"
    "  --show             open a window that draws the keyboard and its light\n"
    "  --layout PATH      layout file the window draws (default: layouts/<model>.xml beside the catalogue)\n"
    "\n"
    "Commands:\n"
    "  state              the decoded state as JSON\n"
    "  plug [--interface-gap MS] [--deny-open] | unplug\n"
    "                     connect or disconnect the keyboard (also SIGUSR1 / SIGUSR2)\n"
    "  deny-open on|off   refuse opens with \"Permission denied\", or grant them again\n"
    "  grab-busy on|off   another program holds the keys (watch-keys stops getting them)\n"
    "  press U | release U  a physical key press or release (HID usage)\n"
    "  keys [SEQ]         key events after SEQ;  watch-keys: follow them as they happen\n"
    "  fail-writes N      fail the next N output reports\n"
    "  fail-features N    fail the next N set-feature reports\n"
    "  fail-read [N]      fail the next N get-feature reads (default 1)\n"
    "  delay-reply MS [N] hold back the replies to the next N reports or reads (default 1) by MS ms\n"
    "  log [SEQ]          received reports after SEQ;  clear-log: forget them\n"
    "  ping               name, model, mode, ids and plug state;  quit: end the keyboard\n"
    "  list               every keyboard running in DIR (no --name needed)\n"
    "\n"
    "  --help             this text;  --version: the version\n"
    "\n"
    "DIR may also come from the environment variable KEYVANE_SIMULATOR.\n";

// Exit status 2 marks a usage, connection or start failure; RunClient returns 1 instead when the
// keyboard answers with an error, so the two cases can be told apart.
int Fail(const std::string& text) {
    std::fprintf(stderr, "keyvane-kbsim: %s\n", text.c_str());
    return 2;
}

// Accepts only a whole string. strtol must use every character (*end at the terminator), set no
// overflow in errno, and give a value within [lo, hi]. An empty string is refused first because
// strtol would return 0 for it. For example, "1f" fails in base 10 on *end == 'f' but gives 31 in
// base 16, and "-5" fails on range when lo is 0. *out is left untouched on failure.
bool ParseNumber(const std::string& s, int base, long lo, long hi, long* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(s.c_str(), &end, base);
    if (errno || *end || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// Joins the words with single spaces into one newline-ended line, sends it to the keyboard's
// control socket, then reads until the server closes. The first reply line is a header: "ok" sends
// the rest to stdout, and anything else goes to stderr with a leading "error " removed while the
// rest is dropped. Returns 0 on ok, 1 on an error header, and 2 when connecting, sending or
// getting a header fails.
int RunClient(const std::string& folder, const std::string& name, const std::vector<std::string>& words) {
    const std::string ctl = kv::sim::ControlSocketPath(folder, name);
    int fd = kv::sim::ConnectUnix(ctl, SOCK_STREAM);
    if (fd < 0) return Fail("no keyboard named " + name + " runs in " + folder + " (" + std::strerror(errno) + ")");
    std::string line;
    for (const auto& w : words) line += (line.empty() ? "" : " ") + w;
    line += "\n";
    // MSG_NOSIGNAL is needed because this client path runs before main ignores SIGPIPE, and a
    // closed peer would otherwise end the process. A short send counts as a failure.
    if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
        ::close(fd);
        return Fail("cannot send to " + ctl);
    }
    std::string reply;
    bool header_done = false;
    bool ok = false;
    char buf[4096];
    for (;;) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        // A recv interrupted by a signal is retried; 0 (the server closed) or any other error ends
        // the loop.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        reply.append(buf, static_cast<size_t>(n));
        if (!header_done) {
            auto nl = reply.find('\n');
            // The header can arrive split over several recv calls, so reading continues until its
            // newline is in the buffer.
            if (nl == std::string::npos) continue;
            std::string head = reply.substr(0, nl);
            reply.erase(0, nl + 1);
            header_done = true;
            ok = head == "ok";
            if (!ok) {
                std::fprintf(stderr, "keyvane-kbsim: %s\n",
                             head.rfind("error ", 0) == 0 ? head.c_str() + 6 : head.c_str());
            }
        }
        // Streamed replies (watch-keys) are printed as they come.
        if (header_done && ok) {
            std::fwrite(reply.data(), 1, reply.size(), stdout);
            std::fflush(stdout);
            // Clearing after each write keeps the buffer small for replies that stream for a long
            // time, such as watch-keys.
            reply.clear();
        }
    }
    ::close(fd);
    // The connection ended before a complete header line arrived.
    if (!header_done) return Fail("no reply from " + ctl);
    return ok ? 0 : 1;
}

// Every keyboard that answers in the folder, one line each.
int ListKeyboards(const std::string& folder) {
    // Passing ec means a missing or unreadable folder yields an empty listing instead of an
    // exception, so list then prints nothing and returns 0.
    std::error_code ec;
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        std::string file = e.path().filename().string();
        // Takes NAME from each NAME.ctl entry; the size check skips a bare ".ctl", which would
        // give an empty name.
        if (file.size() > 4 && file.ends_with(".ctl")) names.push_back(file.substr(0, file.size() - 4));
    }
    std::sort(names.begin(), names.end());
    for (const auto& n : names) {
        // Each name read from the folder is checked before a socket path is built from it.
        if (!kv::sim::IsValidKeyboardName(n)) continue;
        int fd = kv::sim::ConnectUnix(kv::sim::ControlSocketPath(folder, n), SOCK_STREAM);
        if (fd < 0) continue;  // left behind by a simulator that did not end cleanly
        std::string reply;
        char buf[512];
        if (::send(fd, "ping\n", 5, MSG_NOSIGNAL) == 5) {
            // Reads until the keyboard closes the connection. Only replies starting with "ok\n"
            // are printed, without that header, so each keyboard that answers adds its ping text.
            for (ssize_t got; (got = ::recv(fd, buf, sizeof buf, 0)) > 0;) reply.append(buf, static_cast<size_t>(got));
        }
        ::close(fd);
        if (reply.rfind("ok\n", 0) == 0) std::fputs(reply.c_str() + 3, stdout);
    }
    return 0;
}

}  // namespace

// Parses the arguments into locals, then does one of three things: lists keyboards, forwards a
// command to a running keyboard, or builds a FirmwareIdentity and serves one keyboard until its
// server stops. Returns 0, 2 on a usage or start failure, or the result of RunShowWindow.
int main(int argc, char** argv) {
    std::string folder;
    std::string name = "kb0";
    std::string config;
    std::string layout;
    // -1 means the option was not given; every accepted value is 0 or more, so later checks test
    // for < 0.
    long model = -1, mode = -1, vid = -1, pid = -1, firmware = -1;
    bool unplugged = false, bluetooth = false, show = false, multi_usage = false, deny_open = false;
    long interface_gap = 0;
    std::string log_path;
    std::vector<std::string> words;

    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument as the option's value and advances i; a missing value ends the
        // program with status 2 at once.
        auto value = [&](const char* opt) -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "keyvane-kbsim: %s needs a value\n", opt);
                std::exit(2);
            }
            return argv[++i];
        };
        // After the first command word every argument is passed on as it is, even ones starting
        // with "--", so "plug --interface-gap 50" reaches the server whole.
        if (!words.empty()) {
            words.push_back(a);  // arguments of the command
        } else if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--version") {
            std::printf("keyvane-kbsim %s\n", KEYVANE_VERSION);
            return 0;
        } else if (a == "--simulator") {
            folder = value("--simulator");
        } else if (a == "--name") {
            name = value("--name");
        } else if (a == "--config") {
            config = value("--config");
        } else if (a == "--model") {
            if (!ParseNumber(value("--model"), 10, 0, 1000000, &model)) return Fail("--model takes a device type");
        } else if (a == "--mode") {
            if (!ParseNumber(value("--mode"), 10, 0, 2, &mode)) return Fail("--mode takes 0, 1 or 2");
        } else if (a == "--vid") {
            if (!ParseNumber(value("--vid"), 16, 0, 0xFFFF, &vid)) return Fail("--vid takes a hexadecimal id");
        } else if (a == "--pid") {
            if (!ParseNumber(value("--pid"), 16, 0, 0xFFFF, &pid)) return Fail("--pid takes a hexadecimal id");
        } else if (a == "--firmware") {
            if (!ParseNumber(value("--firmware"), 16, 0, 0xFFFF, &firmware))
                return Fail("--firmware takes a hexadecimal version");
        } else if (a == "--layout") {
            layout = value("--layout");
        } else if (a == "--log-file") {
            log_path = value("--log-file");
        } else if (a == "--unplugged") {
            unplugged = true;
        } else if (a == "--bluetooth") {
            bluetooth = true;
        } else if (a == "--multi-usage") {
            multi_usage = true;
        } else if (a == "--deny-open") {
            deny_open = true;
        } else if (a == "--interface-gap") {
            if (!ParseNumber(value("--interface-gap"), 10, 0, 10000, &interface_gap))
                return Fail("--interface-gap takes milliseconds (0..10000)");
        } else if (a == "--show") {
            show = true;
        } else if (a.rfind("--", 0) == 0) {
            return Fail("unknown option " + a + " (see --help)");
        } else {
            words.push_back(a);
        }
    }
    // The environment variable is used only when --simulator was not given.
    if (folder.empty()) {
        const char* env = std::getenv("KEYVANE_SIMULATOR");
        if (env) folder = env;
    }
    if (folder.empty()) return Fail("no simulator folder: give --simulator DIR or set KEYVANE_SIMULATOR");
    if (!kv::sim::IsValidKeyboardName(name)) return Fail("--name takes letters, digits, '_', '-' and '.'");

    // Only a bare "list" is handled locally; "list" with arguments goes to the server like any
    // other command.
    if (words.size() == 1 && words[0] == "list") return ListKeyboards(folder);
    if (!words.empty()) return RunClient(folder, name, words);

    if (model < 0 || mode < 0) return Fail("give --model N and --mode M to run a keyboard, or a command (see --help)");
    kv::FirmwareIdentity id;
    id.device_type = static_cast<int>(model);
    id.mode = static_cast<int>(mode);
    // The catalogue is read only when --vid or --pid is missing. With both given it is skipped,
    // and the layout then comes only from --layout.
    if (vid < 0 || pid < 0) {
        if (config.empty()) config = kv::DataFolder::Find() + "config.xml";
        kv::SimCatalogue catalogue;
        std::string error;
        if (!catalogue.Load(config, &error)) return Fail(error);
        auto m = catalogue.Find(id.device_type, id.mode);
        if (!m)
            return Fail("the catalogue " + config + " has no model " + std::to_string(model) + " with mode " +
                        std::to_string(mode));
        id.vendor_id = m->vendor_id;
        id.product_id = m->product_id;
        // A catalogue at DIR/config.xml whose model has device_info K gives the layout
        // DIR/layouts/K.xml, unless --layout was given.
        if (layout.empty() && !m->device_info.empty())
            layout = std::filesystem::path(config).parent_path().string() + "/layouts/" + m->device_info + ".xml";
    }
    // Unless told otherwise the keyboard runs the firmware its layout file names.
    if (firmware < 0 && !layout.empty()) {
        // When the layout names no version, firmware stays -1 and the version falls back to
        // 0x0100.
        if (auto v = kv::SimCatalogue::LayoutFirmwareVersion(layout)) firmware = *v;
    }
    id.version = static_cast<uint16_t>(firmware < 0 ? 0x0100 : firmware);
    // Explicit ids replace those from the catalogue, one at a time.
    if (vid >= 0) id.vendor_id = static_cast<uint16_t>(vid);
    if (pid >= 0) id.product_id = static_cast<uint16_t>(pid);

    // Signals are taken through a descriptor, before any thread starts.
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGUSR1, SIGUSR2, SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, s);
    // Blocking these signals before the server or the window starts threads means those threads
    // inherit the mask, so the signals arrive only through sfd. SIGHUP is blocked as well, so its
    // default action of ending the process does not run. If signalfd fails it returns -1, which
    // Run takes as having no signal descriptor.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    int sfd = signalfd(-1, &set, SFD_CLOEXEC);
    // A client or key watcher that disconnects must not end the simulator through SIGPIPE on a
    // later write.
    std::signal(SIGPIPE, SIG_IGN);

    // Whatever the simulator creates is its user's alone.
    ::umask(077);
    kv::SimKeyboard keyboard(name, id, bluetooth);
    if (multi_usage) keyboard.AddExtraUsages();
    keyboard.DenyOpen(deny_open);
    // The keyboard keeps this FILE*. It is closed only after the server's scope ends, and is
    // detached with SetLogFile(nullptr) before fclose so the keyboard is never left holding a
    // closed stream.
    FILE* log_file = nullptr;
    if (!log_path.empty()) {
        log_file = std::fopen(log_path.c_str(), "a");
        if (!log_file) return Fail("cannot open " + log_path + ": " + std::strerror(errno));
        keyboard.SetLogFile(log_file);
    }
    int rc = 0;
    {
        kv::SimServer server(folder, keyboard);
        server.SetInterfaceGap(std::chrono::milliseconds(interface_gap));
        std::string error;
        if (!server.Start(&error)) {
            rc = Fail(error);
        } else {
            // Plug's default negative gap makes it use the gap set with SetInterfaceGap just
            // above.
            if (!unplugged) server.Plug();
            std::printf("keyvane-kbsim: %s ready in %s (model %ld, mode %ld, %04X:%04X, %s)\n", name.c_str(),
                        folder.c_str(), model, mode, id.vendor_id, id.product_id, unplugged ? "unplugged" : "plugged");
            // The ready line is flushed so that a parent reading stdout through a pipe sees it
            // right away, not only when the buffer fills.
            std::fflush(stdout);
            if (show) {
#ifdef KEYVANE_KBSIM_SHOW
                rc = kv::RunShowWindow(argc, argv, server, keyboard, sfd, layout);
#else
                std::fprintf(stderr, "keyvane-kbsim: built without the --show window; running without it\n");
                server.Run(sfd);
#endif
            } else {
                server.Run(sfd);
            }
        }
    }
    if (log_file) {
        keyboard.SetLogFile(nullptr);
        std::fclose(log_file);
    }
    if (sfd >= 0) ::close(sfd);
    return rc;
}

// vhidd: the key filter and the virtual HID device as one service: a system service on the
// real keyboard, or the user's own service on the keyboard simulator.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "driver/EvdevBackend.h"
#include "driver/KeyboardCatalogue.h"
#include "driver/Log.h"
#include "driver/LogindFileSeat.h"
#include "driver/SdLoginSeat.h"
#include "driver/SimBackend.h"
#include "driver/VhidService.h"
#include "wire/FilterWire.h"
#include "wire/SimProtocol.h"

namespace {

// Printed whole on --help and after every usage error.
const char kUsage[] =
    "Usage: vhidd [--backend sim|evdev] [--simulator DIR] [--keyboard NAME]\n"
    "             [--vendor HEX --product HEX] [--socket PATH] [--seat-files DIR]\n"
    "             [--idle-exit SECONDS] [--report-log PATH [--allow-key-log]] [--verbose]\n"
    "       vhidd --help | --version\n"
    "The key filter and virtual HID device of keyvane.\n"
    "  --backend sim|evdev  where keys come from and input goes (default sim)\n"
    "  --simulator DIR      the simulator folder (default $KEYVANE_SIMULATOR)\n"
    "  --keyboard NAME      the simulated keyboard whose keys are filtered (default kb0)\n"
    "  --vendor HEX, --product HEX\n"
    "                       the real keyboard (evdev); default: every keyboard named in\n"
    "                       keyvane's config.xml\n"
    "  --socket PATH        the control socket (default /run/keyvane/vhidflt with evdev,\n"
    "                       $XDG_RUNTIME_DIR/keyvane/vhidflt with sim)\n"
    "  --seat-files DIR     serve only the seat's active session, as logind's state files\n"
    "                       under DIR tell it (evdev asks logind itself; sim serves its user)\n"
    "  --idle-exit SECONDS  end once no program was connected and no keyboard was there for\n"
    "                       this long\n"
    "  --report-log PATH    log every input report of the virtual device (a test and\n"
    "                       diagnosis tool: it holds what is typed); off by default\n"
    "  --allow-key-log      needed with --report-log on the real keyboard\n"
    "  --verbose            trace requests and connections (never keys)\n";

// Status 2 for any command-line error; once the service runs, the exit status is whatever Run
// returns.
int UsageError(const std::string& text) {
    std::fprintf(stderr, "vhidd: %s\n%s", text.c_str(), kUsage);
    return 2;
}

}  // namespace

// Parses the options, builds a backend factory and a session gate for the chosen backend, then
// hands both to VhidService. The process's exit status is whatever Run returns.
int main(int argc, char** argv) {
    kv::vhid::ServiceOptions options;
    std::string backend = "sim";
    std::string simulator;
    std::string keyboard = "kb0";
    std::string vendor, product, seat_files, idle;
    bool allow_key_log = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument into out and advances i past it. At the end of the list it
        // leaves out unchanged and returns false, so the option fails with its own message.
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) return false;
            *out = argv[++i];
            return true;
        };
        // --help and --version act when they are met. Options before them are already parsed, and
        // an invalid one has already ended the run.
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == "--version") {
            std::printf("vhidd (keyvane) %s\n", KEYVANE_VERSION);
            return 0;
        }
        if (a == "--verbose") {
            kv::vhid::VerboseFlag() = true;
        } else if (a == "--allow-key-log") {
            allow_key_log = true;
        } else if (a == "--backend") {
            if (!value(&backend)) return UsageError("--backend needs a value");
        } else if (a == "--simulator") {
            if (!value(&simulator)) return UsageError("--simulator needs a folder");
        } else if (a == "--keyboard") {
            if (!value(&keyboard)) return UsageError("--keyboard needs a name");
        } else if (a == "--vendor") {
            if (!value(&vendor)) return UsageError("--vendor needs a hex id");
        } else if (a == "--product") {
            if (!value(&product)) return UsageError("--product needs a hex id");
        } else if (a == "--socket") {
            if (!value(&options.socket)) return UsageError("--socket needs a path");
        } else if (a == "--seat-files") {
            // An empty folder is refused because emptiness is what selects the other gates below;
            // it would silently mean no seat files at all.
            if (!value(&seat_files) || seat_files.empty()) return UsageError("--seat-files needs a folder");
        } else if (a == "--idle-exit") {
            if (!value(&idle)) return UsageError("--idle-exit needs a number of seconds");
            // strtol with an end pointer: "90s" fails because *end is 's', an empty value fails,
            // and "0" is below 1. The upper bound of 86400 is one day in seconds.
            char* end = nullptr;
            const long s = std::strtol(idle.c_str(), &end, 10);
            if (idle.empty() || *end || s < 1 || s > 86400) return UsageError("--idle-exit takes 1..86400 seconds");
            options.idle_exit_s = static_cast<int>(s);
        } else if (a == "--report-log") {
            // An empty path is refused because the checks below read an empty report_log as no
            // log.
            if (!value(&options.report_log) || options.report_log.empty())
                return UsageError("--report-log needs a path");
        } else {
            return UsageError("unknown argument " + a);
        }
    }
    kv::vhid::VhidService::BackendFactory make_backend;
    // evdev takes its keyboards from --vendor/--product when either is given, and then both must
    // parse. Otherwise it reads keyvane's catalogue beside the executable.
    if (backend == "evdev") {
        kv::vhid::EvdevOptions evdev;
        if (!vendor.empty() || !product.empty()) {
            kv::vhid::KeyboardId id;
            if (!kv::vhid::KeyboardCatalogue::ParseHex(vendor, &id.vendor) ||
                !kv::vhid::KeyboardCatalogue::ParseHex(product, &id.product))
                return UsageError("--vendor and --product take one hex id each (e.g. 4b56)");
            evdev.keyboards.push_back(id);
        } else {
            std::string error;
            evdev.keyboards =
                kv::vhid::KeyboardCatalogue::FromFile(kv::vhid::KeyboardCatalogue::BesideExecutable(), &error);
            // An empty catalogue ends the run with the catalogue's own error text and the hint to
            // name the keyboard.
            if (evdev.keyboards.empty()) return UsageError(error + "; give --vendor HEX --product HEX");
        }
        // Everything typed on the real keyboard would be in it.
        if (!options.report_log.empty() && !allow_key_log)
            return UsageError("--report-log records every key typed on the real keyboard; add --allow-key-log");
        // The factory captures its own copy of the evdev options and builds the backend later,
        // with the hooks the service supplies.
        make_backend = [evdev](kv::vhid::VhidBackend::Hooks hooks) {
            return std::make_unique<kv::vhid::EvdevBackend>(evdev, std::move(hooks));
        };
        if (options.socket.empty()) options.socket = kv::vhid::kSystemSocketPath;
    } else if (backend == "sim") {
        // sim picks its keyboard by name, so vendor and product ids are refused rather than
        // silently ignored.
        if (!vendor.empty() || !product.empty()) return UsageError("--vendor and --product are for --backend evdev");
        if (simulator.empty()) {
            const char* env = std::getenv("KEYVANE_SIMULATOR");
            if (env) simulator = env;
        }
        if (simulator.empty()) return UsageError("the sim backend needs --simulator DIR or KEYVANE_SIMULATOR");
        // The keyboard name is checked by the simulator protocol's own rule before any backend is
        // built.
        if (!kv::sim::IsValidKeyboardName(keyboard)) return UsageError("bad keyboard name " + keyboard);
        make_backend = [simulator, keyboard](kv::vhid::VhidBackend::Hooks hooks) {
            return std::make_unique<kv::vhid::SimBackend>(simulator, keyboard, std::move(hooks));
        };
        if (options.socket.empty()) options.socket = kv::vhid::UserSocketPath();
        if (options.socket.empty()) return UsageError("XDG_RUNTIME_DIR is not set; give --socket PATH");
    } else {
        return UsageError("unknown backend " + backend);
    }
    // Printed whenever both flags are given, with sim as well, where --allow-key-log is not
    // required but still triggers the warning.
    if (!options.report_log.empty() && allow_key_log)
        std::fprintf(stderr,
                     "vhidd: WARNING: every key typed is written to %s (--report-log --allow-key-log).\n"
                     "vhidd: WARNING: anyone who can read that file can read what is typed.\n",
                     options.report_log.c_str());
    // The real keyboard is served to whoever sits at the seat; the simulator to its user.
    kv::vhid::SessionGate gate = !seat_files.empty()
                                     ? kv::vhid::SessionGate(std::make_unique<kv::vhid::LogindFileSeat>(seat_files))
                                 : backend == "evdev" ? kv::vhid::SessionGate(std::make_unique<kv::vhid::SdLoginSeat>())
                                                      : kv::vhid::SessionGate(::geteuid());
    // The service takes the gate over; Run blocks for the service's lifetime, and its result
    // becomes the process's exit status.
    kv::vhid::VhidService service(options, std::move(gate), make_backend);
    return service.Run();
}

// vhidd: the key filter and the virtual HID device as one service of the user.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "device/SimProtocol.h"
#include "driver/FilterWire.h"
#include "driver/Log.h"
#include "driver/VhidService.h"

namespace {

const char kUsage[] =
    "Usage: vhidd [--backend sim|evdev] [--simulator DIR] [--keyboard NAME] [--socket PATH]\n"
    "             [--report-log PATH] [--verbose]\n"
    "The key filter and virtual HID device of keyvane.\n"
    "  --backend sim|evdev  where keys come from and input goes (default sim)\n"
    "  --simulator DIR      the simulator folder (default $KEYVANE_SIMULATOR)\n"
    "  --keyboard NAME      the simulated keyboard whose keys are filtered (default kb0)\n"
    "  --socket PATH        the control socket (default $XDG_RUNTIME_DIR/keyvane/vhidflt)\n"
    "  --report-log PATH    log of emitted input reports\n"
    "                       (default $XDG_RUNTIME_DIR/keyvane/vhidd-reports.log)\n"
    "  --verbose            trace requests and connections\n";

int UsageError(const std::string& text) {
    std::fprintf(stderr, "vhidd: %s\n%s", text.c_str(), kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    kv::vhid::ServiceOptions options;
    std::string backend = "sim";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) return false;
            *out = argv[++i];
            return true;
        };
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == "--verbose") {
            kv::vhid::VerboseFlag() = true;
        } else if (a == "--backend") {
            if (!value(&backend)) return UsageError("--backend needs a value");
        } else if (a == "--simulator") {
            if (!value(&options.simulator)) return UsageError("--simulator needs a folder");
        } else if (a == "--keyboard") {
            if (!value(&options.keyboard)) return UsageError("--keyboard needs a name");
        } else if (a == "--socket") {
            if (!value(&options.socket)) return UsageError("--socket needs a path");
        } else if (a == "--report-log") {
            if (!value(&options.report_log)) return UsageError("--report-log needs a path");
        } else {
            return UsageError("unknown argument " + a);
        }
    }
    if (backend == "evdev") {
        std::fprintf(stderr, "vhidd: the evdev backend is not built into this vhidd\n");
        return 2;
    }
    if (backend != "sim") return UsageError("unknown backend " + backend);
    if (options.simulator.empty()) {
        const char* env = std::getenv("KEYVANE_SIMULATOR");
        if (env) options.simulator = env;
    }
    if (options.simulator.empty()) return UsageError("the sim backend needs --simulator DIR or KEYVANE_SIMULATOR");
    if (!kv::sim::IsValidKeyboardName(options.keyboard)) return UsageError("bad keyboard name " + options.keyboard);
    if (options.socket.empty()) options.socket = kv::vhid::UserSocketPath();
    if (options.socket.empty()) return UsageError("XDG_RUNTIME_DIR is not set; give --socket PATH");
    if (options.report_log.empty()) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime && *runtime)
            options.report_log = std::string(runtime) + "/keyvane/vhidd-reports.log";
        else
            options.report_log = options.socket.substr(0, options.socket.rfind('/') + 1) + "vhidd-reports.log";
    }
    kv::vhid::VhidService service(options);
    return service.Run();
}

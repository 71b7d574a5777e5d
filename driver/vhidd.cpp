// vhidd: the key filter and the virtual HID device as one service of the user.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "device/SimProtocol.h"
#include "driver/EvdevBackend.h"
#include "driver/FilterWire.h"
#include "driver/KeyboardCatalogue.h"
#include "driver/Log.h"
#include "driver/SimBackend.h"
#include "driver/VhidService.h"

namespace {

const char kUsage[] =
    "Usage: vhidd [--backend sim|evdev] [--simulator DIR] [--keyboard NAME]\n"
    "             [--vendor HEX --product HEX] [--socket PATH] [--report-log PATH] [--verbose]\n"
    "The key filter and virtual HID device of keyvane.\n"
    "  --backend sim|evdev  where keys come from and input goes (default sim)\n"
    "  --simulator DIR      the simulator folder (default $KEYVANE_SIMULATOR)\n"
    "  --keyboard NAME      the simulated keyboard whose keys are filtered (default kb0)\n"
    "  --vendor HEX, --product HEX\n"
    "                       the real keyboard (evdev); default: every keyboard named in\n"
    "                       the config.xml beside vhidd\n"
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
    std::string simulator;
    std::string keyboard = "kb0";
    std::string vendor, product;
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
            if (!value(&simulator)) return UsageError("--simulator needs a folder");
        } else if (a == "--keyboard") {
            if (!value(&keyboard)) return UsageError("--keyboard needs a name");
        } else if (a == "--vendor") {
            if (!value(&vendor)) return UsageError("--vendor needs a hex id");
        } else if (a == "--product") {
            if (!value(&product)) return UsageError("--product needs a hex id");
        } else if (a == "--socket") {
            if (!value(&options.socket)) return UsageError("--socket needs a path");
        } else if (a == "--report-log") {
            if (!value(&options.report_log)) return UsageError("--report-log needs a path");
        } else {
            return UsageError("unknown argument " + a);
        }
    }
    kv::vhid::VhidService::BackendFactory make_backend;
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
            if (evdev.keyboards.empty()) return UsageError(error + "; give --vendor HEX --product HEX");
        }
        make_backend = [evdev](kv::vhid::VhidBackend::Hooks hooks) {
            return std::make_unique<kv::vhid::EvdevBackend>(evdev, std::move(hooks));
        };
    } else if (backend == "sim") {
        if (!vendor.empty() || !product.empty()) return UsageError("--vendor and --product are for --backend evdev");
        if (simulator.empty()) {
            const char* env = std::getenv("KEYVANE_SIMULATOR");
            if (env) simulator = env;
        }
        if (simulator.empty()) return UsageError("the sim backend needs --simulator DIR or KEYVANE_SIMULATOR");
        if (!kv::sim::IsValidKeyboardName(keyboard)) return UsageError("bad keyboard name " + keyboard);
        make_backend = [simulator, keyboard](kv::vhid::VhidBackend::Hooks hooks) {
            return std::make_unique<kv::vhid::SimBackend>(simulator, keyboard, std::move(hooks));
        };
    } else {
        return UsageError("unknown backend " + backend);
    }
    if (options.socket.empty()) options.socket = kv::vhid::UserSocketPath();
    if (options.socket.empty()) return UsageError("XDG_RUNTIME_DIR is not set; give --socket PATH");
    if (options.report_log.empty()) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime && *runtime)
            options.report_log = std::string(runtime) + "/keyvane/vhidd-reports.log";
        else
            options.report_log = options.socket.substr(0, options.socket.rfind('/') + 1) + "vhidd-reports.log";
    }
    kv::vhid::VhidService service(options, make_backend);
    return service.Run();
}

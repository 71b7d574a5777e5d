/*
 * Chooses the HID backend from an optional simulator folder: a non-empty folder selects the
 * simulator, an empty one selects hidapi.
 */
#include "device/HidApiFactory.h"

#include <cstdlib>
#include <cstring>

#include "device/RealHidApi.h"
#include "device/SimHidApi.h"

namespace kv {

std::string SimulatorFolder(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        if (!argv[i]) continue;
        // A trailing "--simulator" with no value is skipped, but "--simulator=" with nothing after
        // it returns empty at once, which selects hidapi.
        if (std::strcmp(argv[i], "--simulator") == 0 && i + 1 < argc && argv[i + 1]) return argv[i + 1];
        if (std::strncmp(argv[i], "--simulator=", 12) == 0) return argv[i] + 12;
    }
    const char* env = std::getenv("KEYVANE_SIMULATOR");
    return env ? env : "";
}

std::unique_ptr<HidApi> MakeHidApi(const std::string& simulator_folder) {
    if (!simulator_folder.empty()) return std::make_unique<SimHidApi>(simulator_folder);
    return std::make_unique<RealHidApi>();
}

}  // namespace kv

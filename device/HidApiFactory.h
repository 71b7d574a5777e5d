#pragma once
// Picks the HID backend at start-up: the simulator folder when one is named, else hidapi.
#include <memory>
#include <string>

#include "device/HidApi.h"

namespace kv {

// The simulator folder from "--simulator DIR" / "--simulator=DIR" on the command line, else
// from the environment variable KEYVANE_SIMULATOR; empty when neither names one.
std::string SimulatorFolder(int argc, const char* const* argv);

// The simulator backend for a non-empty folder, the real library otherwise. Not started yet.
std::unique_ptr<HidApi> MakeHidApi(const std::string& simulator_folder);

}  // namespace kv

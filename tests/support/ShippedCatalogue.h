#pragma once
// The shipped configuration read as the program reads it, its connection modes handed to
// the keyboard connection.
#include "app/SoftwareConfig.h"
#include "device/HidKeyboard.h"

namespace kv::test {

// Fills `config` from the config.xml beside the executables; true when it lists modes.
bool ReadShippedCatalogue(SoftwareConfig& config, HidKeyboard& keyboard);

}  // namespace kv::test

/*
 * Hands one hook set to the simulator key source and the simulator device. Grab state comes from
 * the key source alone: no answered connection means no keyboard, and a busy notice means busy.
 */
#include "driver/SimBackend.h"

namespace kv::vhid {

SimBackend::SimBackend(std::string folder, std::string keyboard, Hooks hooks)
    : folder_(std::move(folder)),
      keyboard_(std::move(keyboard)),
      keys_(folder_, keyboard_, {hooks.key, hooks.lost}),
      device_(folder_, {hooks.output, hooks.client_connected, hooks.client_closed, hooks.allowed}) {}

GrabState SimBackend::Grab() const {
    if (!keys_.Connected()) return GrabState::kNoKeyboard;
    return keys_.HeldElsewhere() ? GrabState::kBusy : GrabState::kGrabbed;
}

std::string SimBackend::Describe() const { return "simulator " + folder_ + ", keyboard " + keyboard_; }

}  // namespace kv::vhid

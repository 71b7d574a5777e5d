#pragma once
// Plays a stored macro through the virtual device on the device worker: its events in order,
// each followed by its delay (at least 5 ms), `play_times` rounds, everything released after
// each round so no key stays down between rounds or after a cancel.
#include <atomic>

#include "device/IMacroPlayer.h"

namespace kv {

class ProfileStore;
class VHidev;

class MacroPlayer : public IMacroPlayer {
public:
    MacroPlayer(ProfileStore& store, VHidev& device);
    void Play(int macroId) override;
    // Ends a macro being played at its next event (shutdown); later ones play again.
    void Cancel() { cancel_ = true; }

    static constexpr int kMinimumDelayMs = 5;

private:
    ProfileStore& store_;
    VHidev& device_;
    std::atomic<bool> cancel_{false};
};

}  // namespace kv

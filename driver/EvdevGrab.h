#pragma once
// When to grab the real keyboard and what to release around it, so no key stays down on
// either side.
//
// Keys are Linux key codes of the real keyboard; what the virtual device holds is in
// EvdevUsage. The class does no I/O: each call returns the steps the backend takes: a grab
// before the presses and releases, an ungrab after them.
//
// - The keyboard is grabbed only while none of its keys is down: a key pressed before the
//   grab would have its release swallowed, and the desktop would repeat it forever. A grab
//   asked for while keys are down waits for the last release.
// - Each key pressed while grabbed keeps the route it was pressed with (passed through as a
//   usage, reported to the program, or dropped), so its release goes the same way even when
//   the key table changed in between.
// - When the grab ends, every usage passed through is released on the virtual device and
//   every reported key gets its release reported, so neither side keeps a key down.
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "driver/EvdevUsageMap.h"

namespace kv::vhid {

class EvdevGrab {
public:
    enum class Phase { kFree, kWaiting, kGrabbed };

    // Where a key pressed while grabbed goes.
    struct Route {
        enum class Kind { kDrop, kPass, kReport };
        Kind kind = Kind::kDrop;
        EvdevUsage usage;  // for kPass
        static Route Drop() { return Route(); }
        static Route Pass(EvdevUsage u) { return {Kind::kPass, u}; }
        static Route Report() { return {Kind::kReport, EvdevUsage()}; }
    };

    struct Steps {
        bool grab = false;
        bool ungrab = false;
        std::vector<EvdevUsage> pass_press;
        std::vector<EvdevUsage> pass_release;
        std::vector<uint16_t> report_press;
        std::vector<uint16_t> report_release;
        bool operator==(const Steps&) const = default;
    };

    // `down` are the keys down when the node was opened (EVIOCGKEY).
    explicit EvdevGrab(std::set<uint16_t> down = {});

    // Wants the grab: at once when no key is down, else at the last release.
    Steps Request();
    // A key event read from the node. Repeats (value 2) do nothing: the virtual keyboard
    // repeats on its own and the program wants presses and releases only. `route` is used
    // for a press while grabbed; a release follows its press's route.
    Steps Key(uint16_t key, int value, const Route& route);
    // The grab could not be taken (EVIOCGRAB failed): back to free, not wanted.
    void GrabFailed();
    // Drops the grab (service stops, table cleared, read error): releases everything held.
    Steps End();

    Phase phase() const { return phase_; }
    const std::set<uint16_t>& down() const { return down_; }

private:
    Steps ReleaseAll();

    Phase phase_ = Phase::kFree;
    std::set<uint16_t> down_;               // keys of the real keyboard that are down
    std::map<uint16_t, Route> routes_;      // keys pressed while grabbed, and where they went
    std::map<EvdevUsage, int> pass_holds_;  // usages held for pass-through, by how many keys
};

}  // namespace kv::vhid

#pragma once
// Who records the keyboard's keys, and where each key goes while (and after) one does. No I/O
// and no clock, so its rules are tested as a table.
//
// - One connection records at a time; another asking meanwhile is refused.
// - A key pressed while recording goes to the recorder alone, and its release follows it even
//   once the recording ended (then it is dropped): the desktop never sees half of it.
// - A key already held through the key filter when the recording started (or a repeat of one)
//   stays with the filter, so what the filter pressed it also releases.
#include <bitset>
#include <cstdint>

namespace kv::vhid {

class RecordingGate {
public:
    enum class Route : uint8_t {
        kFilter,  // the key filter decides (table or pass-through)
        kRecord,  // to the recording connection only
        kDrop,    // a release whose press was recorded, after the recording ended
    };

    // False when another connection records; true (and nothing changes) for the recorder.
    bool Start(uint64_t connection);
    // True when that connection was the recorder.
    bool Stop(uint64_t connection);
    // Whatever records stops (the seat changed); the recorder's id, 0 when none.
    uint64_t End();

    bool Recording() const { return recorder_ != 0; }
    uint64_t Recorder() const { return recorder_; }

    // One key of the keyboard; `filter_holds`: the key filter holds the key down now.
    Route OnKey(uint16_t usage, bool pressed, bool filter_holds);

private:
    uint64_t recorder_ = 0;
    std::bitset<65536> recorded_down_;  // pressed while recording, release not seen yet
};

}  // namespace kv::vhid

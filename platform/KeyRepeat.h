#pragma once
// How held keys repeat towards this program. By default the X server repeats a held key as a
// release followed by a press, and Qt only guesses which pairs are repeats (it misses some
// when the program is busy). Asked once, the server sends repeats as presses alone, which a
// key recorder can tell from a real release.
namespace kv {

class KeyRepeat {
public:
    // True when the server now sends detectable repeats to this program; false without an X
    // display (then nothing changes).
    static bool MakeDetectable();
};

}  // namespace kv

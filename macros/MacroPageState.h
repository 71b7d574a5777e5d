#pragma once
// What the macro list and the event editor share.
namespace kv {

struct MacroPageState {
    enum Mode { kIdle = 0, kRecording = 1, kCapturing = 2 };
    int macro = 0;   // the macro shown; 0 none
    int copied = 0;  // the macro copy remembered for paste; 0 none
    Mode mode = kIdle;
};

}  // namespace kv

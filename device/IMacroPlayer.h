#pragma once
// Plays one macro from the playback queue on the device worker.
namespace kv {

class IMacroPlayer {
public:
    virtual ~IMacroPlayer() = default;
    virtual void Play(int macroId) = 0;
};

}  // namespace kv

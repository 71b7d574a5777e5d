#pragma once
// The player thread: drives the assignment engine with the real clock and is the one writer
// of its reports to the virtual device, so chords and macros never wait for the device
// worker and lighting never waits for a macro. Key events, table switches and cancels only
// take the engine's lock for its arithmetic; no caller waits for a report to be written.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "execution/AssignmentEngine.h"

namespace kv {

class VHidev;

class MacroPlayer {
public:
    // `actions` gets the engine's stored actions and desktop shortcuts on the player thread;
    // it must not block (it posts them to the window).
    MacroPlayer(VHidev& device, AssignmentEngine::MacroSource source, AssignmentEngine::DesktopShortcuts desktop,
                std::function<void(const EngineOutput&)> actions);
    // Cancels, releases everything and ends the thread.
    ~MacroPlayer();
    MacroPlayer(const MacroPlayer&) = delete;
    MacroPlayer& operator=(const MacroPlayer&) = delete;

    void OnKey(int keyCode, bool pressed);
    void SetTable(AssignmentEngine::KeyMap table);
    // Ends what plays and what waits (quit, profile switch, table clear) and releases everything.
    void Cancel();
    // The desktop could not perform built-in shortcut `value`: its chord plays instead.
    void PlayChord(int value);

    // Nothing plays, waits or remains to be written (tests, quit).
    bool Idle() const;
    // Waits up to `timeout` for Idle.
    bool WaitIdle(std::chrono::milliseconds timeout) const;
    uint64_t Dropped() const;

private:
    void Push(AssignmentEngine::Outputs outputs);  // with mutex_ held
    void Loop();
    void Write(const AssignmentEngine::Outputs& outputs);

    VHidev& device_;
    std::function<void(const EngineOutput&)> actions_;
    mutable std::mutex mutex_;
    mutable std::condition_variable wake_;
    AssignmentEngine engine_;
    AssignmentEngine::Outputs unwritten_;
    bool writing_ = false;
    bool stop_ = false;
    bool told_dropped_ = false;
    std::thread thread_;
};

}  // namespace kv

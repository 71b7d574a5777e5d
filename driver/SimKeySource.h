#pragma once
// Physical key events from the keyboard simulator: follows `watch-keys` on its control socket
// and connects again whenever the simulator (re)starts.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "driver/PollSet.h"

namespace kv::vhid {

class SimKeySource {
public:
    struct Hooks {
        std::function<void(uint16_t usage, bool pressed)> key;
        std::function<void()> lost;  // the simulator went away; its keys are up
    };
    SimKeySource(std::string folder, std::string keyboard, Hooks hooks);
    ~SimKeySource();
    SimKeySource(const SimKeySource&) = delete;
    SimKeySource& operator=(const SimKeySource&) = delete;

    // Connects when due (not connected, and the last try is a while ago).
    void Tick();
    // Tick, then waits up to timeout_ms for the simulator to take the watch, so that a
    // service started after its simulator misses no key from the moment it answers.
    void ConnectNow(int timeout_ms);
    void AddTo(PollSet& set);
    bool Connected() const { return fd_ >= 0 && answered_; }
    // The simulator says another program holds the keyboard (its keys do not come here).
    bool HeldElsewhere() const { return held_elsewhere_; }
    // How long the poll loop may sleep before the next Tick is due.
    int TimeoutMs() const;
    // One "<seq> <t_us> press|release <usage>" line; false when it is none.
    static bool ParseLine(const std::string& line, uint16_t* usage, bool* pressed);

private:
    void Readable();
    void Disconnect();

    std::string path_;
    Hooks hooks_;
    int fd_ = -1;
    bool answered_ = false;  // the "ok" line came
    bool said_waiting_ = false;
    bool held_elsewhere_ = false;
    std::string buffer_;
    std::chrono::steady_clock::time_point next_try_{};
};

}  // namespace kv::vhid

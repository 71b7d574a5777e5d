#pragma once
// The driver service's recording channel: while a macro is recorded, one connection of its own
// receives every key of the keyboard (the service holds them back from everything else). A
// reader thread collects the keys and tells the owner, who takes them on its own thread.
//
// The recording ends with Stop, when the connection closes (the program dies), or when the
// service ends it (the seat's active session changed, the service stopped); then Ended() holds.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "execution/FilterClient.h"
#include "wire/FilterWire.h"

namespace kv {

class KeyRecordingChannel {
public:
    KeyRecordingChannel() = default;
    ~KeyRecordingChannel() { Stop(); }
    KeyRecordingChannel(const KeyRecordingChannel&) = delete;
    KeyRecordingChannel& operator=(const KeyRecordingChannel&) = delete;

    // Asks the service at socketPath for the keys, waiting at most timeoutMs for its answer.
    // True when it records for us; false when no service answers, it refuses (another program
    // records, not the seat's user) or another program holds the keyboard. `notify` is called
    // on the reader thread whenever keys came or the recording ended; it must not block.
    bool Start(const std::string& socketPath, std::function<void()> notify, int timeoutMs);
    // Asks the service to stop and takes the keys it sent before; waits at most
    // kStopTimeoutMs for them. `notify` is not called once this returns.
    void Stop();
    bool Active() const { return reader_.joinable(); }

    // The keys received and not taken yet, oldest first.
    std::vector<vhid::RecordedKey> TakeKeys();
    // The service ended the recording (or went away) before Stop.
    bool Ended() const { return ended_.load(); }

    static constexpr int kStopTimeoutMs = 500;

private:
    void Read();

    FilterClient client_;
    std::function<void()> notify_;
    std::thread reader_;
    std::mutex mutex_;  // keys_, done_
    std::condition_variable done_wake_;
    std::vector<vhid::RecordedKey> keys_;
    bool done_ = false;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> ended_{false};
};

}  // namespace kv

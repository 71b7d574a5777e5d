#pragma once
// The key filter's control socket: requests framed as in FilterWire.h, one at a time per
// connection, several connections at once, all served from the caller's poll loop. Clients
// are told apart by their process id; what a client set is undone by the owner (through
// Hooks) when its last connection closes.
#include <sys/socket.h>
#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "driver/PollSet.h"
#include "wire/FilterWire.h"

namespace kv::vhid {

class ControlServer {
public:
    struct Hooks {
        // The table a client set; empty entries: cleared.
        std::function<void(pid_t client, std::span<const TableEntry> entries)> set_table;
        std::function<void(pid_t client)> client_connected;
        std::function<void(pid_t client)> client_closed;  // one connection of the client ended
        // Whether a peer is served, asked at connection and at Recheck.
        std::function<bool(const ucred& peer)> allowed;
        // A client's 64-byte output report for the virtual device; false when not taken.
        std::function<bool(pid_t client, std::span<const uint8_t> report)> output;
        // Whether the keyboard is held back for the table, told in the reply to kTableDone.
        std::function<GrabState()> grab_state;
        // A connection asks to record the keyboard's keys: 0, or the errno it is refused with.
        std::function<uint32_t(uint64_t connection, const ucred& peer)> start_recording;
        // The recording connection stopped, or closed.
        std::function<void(uint64_t connection)> stop_recording;
    };

    explicit ControlServer(Hooks hooks) : hooks_(std::move(hooks)) {}
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    bool Start(const std::string& path, mode_t mode, std::string* error);
    // Closes every connection and removes the socket.
    void Stop();
    void AddTo(PollSet& set);

    // An intercepted key event: to the connection waiting longest, else kept for the next wait.
    void Deliver(const KeyEvent& event);
    // Forgets the events no one has taken yet (the table they came from is gone).
    void DropPending() { pending_.clear(); }
    size_t Connections() const { return connections_.size(); }
    // A key for the recording connection; a connection that cannot take it is closed.
    void SendRecorded(uint64_t connection, const RecordedKey& key);
    // Ends a recording by closing its connection (the seat changed).
    void EndRecording(uint64_t connection) { Close(connection); }
    // Closes the connections of peers that are not served any more (the seat's user changed).
    void Recheck();

private:
    struct Connection {
        int fd = -1;
        ucred peer{};
        std::vector<uint8_t> in;  // bytes of the request being read
        bool have_header = false;
        Header header;
        bool waiting = false;    // a kWaitKeyEvent is held
        bool recording = false;  // kRecordKeys granted: the connection carries recorded keys
    };

    void Accept();
    void Readable(uint64_t id);
    void Close(uint64_t id);
    bool Serve(uint64_t id, Connection& c);  // false: close the connection
    bool Reply(Connection& c, uint32_t status, std::span<const uint8_t> out = {});

    Hooks hooks_;
    std::string path_;
    int listen_fd_ = -1;
    uint64_t next_id_ = 1;
    std::map<uint64_t, Connection> connections_;
    std::deque<uint64_t> waiters_;
    std::deque<KeyEvent> pending_;
};

}  // namespace kv::vhid

/*
 * Serves length-prefixed requests from clients over a local stream socket, driven by a poll set.
 * Accept admits the peers that the allowed hook lets in. Readable collects a header and then its
 * body, and Serve answers it, handing the real work to the hooks_ callbacks. Deliver sends key
 * events to the oldest waiting connection, or queues them in pending_ while nobody waits. A
 * recording connection gets keys through SendRecorded and may send only the end-recording request.
 * Stop closes every connection, then the listener, and removes the socket file.
 */
#include "driver/ControlServer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "driver/LocalSocket.h"
#include "driver/Log.h"

namespace kv::vhid {

namespace {
// Events kept while no one waits; a program that stopped reading loses the oldest.
constexpr size_t kMaxPending = 1024;

const char* CodeName(uint32_t code) {
    switch (code) {
        case kSetKeyTable: return "set-table";
        case kTableApplied: return "table-applied";
        case kTableDone: return "table-done";
        case kWaitKeyEvent: return "wait-event";
        case kWriteReport: return "write-report";
        case kDeviceInfo: return "device-info";
        case kRecordKeys: return "record-keys";
        case kEndRecording: return "end-recording";
        default: return "unknown";
    }
}
}  // namespace

ControlServer::~ControlServer() { Stop(); }

// On failure listen_fd_ stays negative, so Stop leaves the path alone; path_ is kept only for the
// unlink in Stop.
bool ControlServer::Start(const std::string& path, mode_t mode, std::string* error) {
    listen_fd_ = LocalSocket::Listen(path, SOCK_STREAM, mode, error);
    if (listen_fd_ < 0) return false;
    path_ = path;
    return true;
}

// Each connection goes through Close so its hooks run. The loop restarts from begin() because
// Close erases the entry.
void ControlServer::Stop() {
    while (!connections_.empty()) Close(connections_.begin()->first);
    if (listen_fd_ >= 0) {
        ::close(listen_fd_);
        listen_fd_ = -1;
        ::unlink(path_.c_str());
    }
}

// Callbacks capture the id, not the Connection, and Readable looks the id up again, so a
// connection closed earlier in the same round is ignored. Connections accepted later are
// registered only by a later AddTo.
void ControlServer::AddTo(PollSet& set) {
    for (auto& [id, c] : connections_) {
        const uint64_t key = id;
        set.Add(c.fd, POLLIN, [this, key](short) { Readable(key); });
    }
    if (listen_fd_ >= 0) set.Add(listen_fd_, POLLIN, [this](short) { Accept(); });
}

// Accepts until AcceptServed returns nothing. Ids come from an increasing counter, so a closed
// connection's id is not handed out again.
void ControlServer::Accept() {
    while (const auto accepted = LocalSocket::AcceptServed(listen_fd_, "connection", hooks_.allowed)) {
        const int fd = accepted->fd;
        const ucred& peer = accepted->peer;
        const uint64_t id = next_id_++;
        connections_[id] = Connection{fd, peer, {}, false, {}, false, false};
        VHID_TRACE("connection %llu of pid %d", static_cast<unsigned long long>(id), static_cast<int>(peer.pid));
        if (hooks_.client_connected) hooks_.client_connected(peer.pid);
    }
}

void ControlServer::Recheck() {
    // Ids are gathered first because Close erases from connections_, which would break the loop
    // over it.
    std::vector<uint64_t> refused;
    for (const auto& [id, c] : connections_)
        if (!hooks_.allowed(c.peer)) refused.push_back(id);
    for (uint64_t id : refused) {
        Say("closed a connection of uid %d: not the seat's active user now",
            static_cast<int>(connections_[id].peer.uid));
        Close(id);
    }
}

void ControlServer::Close(uint64_t id) {
    auto it = connections_.find(id);
    if (it == connections_.end()) return;
    const pid_t pid = it->second.peer.pid;
    const bool recording = it->second.recording;
    ::close(it->second.fd);
    connections_.erase(it);
    // A recorder that goes stops recording: no key is held back for a program that is gone.
    if (recording && hooks_.stop_recording) hooks_.stop_recording(id);
    waiters_.erase(std::remove(waiters_.begin(), waiters_.end(), id), waiters_.end());
    VHID_TRACE("connection %llu closed", static_cast<unsigned long long>(id));
    if (hooks_.client_closed) hooks_.client_closed(pid);
}

void ControlServer::Readable(uint64_t id) {
    auto it = connections_.find(id);
    if (it == connections_.end()) return;
    Connection& c = it->second;
    uint8_t buf[kHeaderBytes + kMaxInput];
    for (;;) {
        // Asks only for what is still missing of the header or of the body, so a recv never takes
        // bytes of the next request. Right after a header whose length is 0, want is 0 and Serve
        // runs without a recv.
        const size_t want = c.have_header ? c.header.length - (c.in.size()) : kHeaderBytes - c.in.size();
        if (want == 0) {
            if (!Serve(id, c)) return Close(id);
            continue;
        }
        const ssize_t n = ::recv(c.fd, buf, want, 0);
        if (n < 0 && errno == EINTR) continue;
        // No more data for now; a partial request stays in c.in until the socket is readable
        // again.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // End of stream: the client shut the connection down, which also cancels a wait.
        if (n <= 0) return Close(id);
        // A waiting connection must stay silent until its event comes; any byte it sends ends the
        // connection.
        if (c.waiting) {
            VHID_TRACE("request during a wait; closing");
            return Close(id);
        }
        c.in.insert(c.in.end(), buf, buf + n);
        // The header is decoded once exactly kHeaderBytes have arrived. c.in is then cleared so it
        // can collect the body.
        if (!c.have_header && c.in.size() == kHeaderBytes) {
            const auto header = DecodeHeader(c.in);
            if (!header) {
                VHID_TRACE("bad request header");
                Reply(c, EINVAL);
                return Close(id);
            }
            c.header = *header;
            c.have_header = true;
            c.in.clear();
        }
    }
}

bool ControlServer::Serve(uint64_t id, Connection& c) {
    const uint32_t code = c.header.code_or_status;
    // The body is moved out and c.in is cleared, since a moved-from vector need not be empty. The
    // connection is then ready for its next request.
    const std::vector<uint8_t> input = std::move(c.in);
    c.in.clear();
    c.have_header = false;
    const pid_t pid = c.peer.pid;
    VHID_TRACE("pid %d: %s (%zu bytes)", static_cast<int>(pid), CodeName(code), input.size());
    // A recording connection carries keys; a reply to anything but its stop would mix in.
    if (c.recording && code != kEndRecording) return false;
    switch (code) {
        case kSetKeyTable:
            // A block of kClearBytes zero bytes clears the table, which is passed to the hook as
            // no entries.
            if (input.size() == kClearBytes && std::all_of(input.begin(), input.end(), [](uint8_t b) { return !b; })) {
                hooks_.set_table(pid, {});
                return Reply(c, 0);
            }
            if (input.size() == kTableBytes) {
                const auto entries = DecodeTable(input);
                hooks_.set_table(pid, entries);
                return Reply(c, 0);
            }
            return Reply(c, EINVAL);
        case kTableApplied: return Reply(c, input.empty() ? 0 : EINVAL);
        case kTableDone: {
            if (!input.empty()) return Reply(c, EINVAL);
            const uint8_t state = static_cast<uint8_t>(hooks_.grab_state());
            return Reply(c, 0, std::span<const uint8_t>(&state, 1));
        }
        case kWriteReport:
            if (input.size() != kOutputReportBytes) return Reply(c, EINVAL);
            return Reply(c, hooks_.output(pid, input) ? 0 : EINVAL);
        case kDeviceInfo: {
            if (!input.empty()) return Reply(c, EINVAL);
            return Reply(c, 0, EncodeDeviceInfo(kVirtualDevice));
        }
        case kWaitKeyEvent:
            // A queued event is answered at once, oldest first. Otherwise the connection is parked
            // with no reply and kept open.
            if (!input.empty()) return Reply(c, EINVAL);
            if (!pending_.empty()) {
                const auto bytes = EncodeEvent(pending_.front());
                pending_.pop_front();
                return Reply(c, 0, bytes);
            }
            c.waiting = true;
            waiters_.push_back(id);
            return true;
        case kRecordKeys: {
            if (!input.empty()) return Reply(c, EINVAL);
            // Without a start_recording hook the request fails with EINVAL. Any nonzero status
            // goes back as the reply, and recording does not start.
            const uint32_t status = hooks_.start_recording ? hooks_.start_recording(id, c.peer) : EINVAL;
            if (status != 0) return Reply(c, status);
            c.recording = true;
            const uint8_t state = static_cast<uint8_t>(hooks_.grab_state());
            return Reply(c, 0, std::span<const uint8_t>(&state, 1));
        }
        case kEndRecording:
            if (!input.empty()) return Reply(c, EINVAL);
            if (c.recording) {
                c.recording = false;
                hooks_.stop_recording(id);
            }
            return Reply(c, 0);
        default: return Reply(c, EINVAL);
    }
}

// The header (status and payload length) and the payload go out in one non-blocking send. A short
// or failed send counts as failure, and MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
bool ControlServer::Reply(Connection& c, uint32_t status, std::span<const uint8_t> out) {
    std::vector<uint8_t> bytes;
    const auto header = EncodeHeader({status, static_cast<uint32_t>(out.size())});
    bytes.insert(bytes.end(), header.begin(), header.end());
    bytes.insert(bytes.end(), out.begin(), out.end());
    // Replies are small; a client whose socket cannot take one is not reading and is dropped.
    return ::send(c.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) == static_cast<ssize_t>(bytes.size());
}

void ControlServer::SendRecorded(uint64_t connection, const RecordedKey& key) {
    auto it = connections_.find(connection);
    // Keys for a connection that is gone or no longer recording are dropped.
    if (it == connections_.end() || !it->second.recording) return;
    if (!Reply(it->second, 0, EncodeRecordedKey(key))) Close(connection);
}

void ControlServer::Deliver(const KeyEvent& event) {
    // Waiters are served oldest first. One that is gone is skipped; one whose reply fails is
    // closed, and the event goes to the next.
    while (!waiters_.empty()) {
        const uint64_t id = waiters_.front();
        waiters_.pop_front();
        auto it = connections_.find(id);
        if (it == connections_.end()) continue;
        it->second.waiting = false;
        if (Reply(it->second, 0, EncodeEvent(event))) return;
        Close(id);
    }
    // With 1024 events already queued, the oldest is dropped, so the queue stays at 1024.
    if (pending_.size() >= kMaxPending) pending_.pop_front();
    pending_.push_back(event);
}

}  // namespace kv::vhid

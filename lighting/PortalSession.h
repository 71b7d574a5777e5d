#pragma once
// The desktop portal's screen cast session over D-Bus (sd-bus), on a thread of its own: the
// handshake PortalHandshake describes, then the session kept open until the object goes (the
// screen's PipeWire node lives as long as the session). The desktop may ask the user first,
// which can take minutes: nothing here waits for it but this thread, and destruction ends
// the wait at once.
//
// Threading: every function may be called from any thread. The token store's write is
// called on the session's thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace kv {

class PortalSession {
public:
    enum class State { kAsking, kReady, kFailed };
    // The restore token of the last session and where a new one goes.
    struct TokenStore {
        std::function<std::string()> read;
        std::function<void(const std::string&)> write;
    };

    // Starts the handshake on the session bus ($DBUS_SESSION_BUS_ADDRESS, or the user's bus).
    explicit PortalSession(TokenStore tokens);
    ~PortalSession();
    PortalSession(const PortalSession&) = delete;
    PortalSession& operator=(const PortalSession&) = delete;

    State GetState() const;
    // Once failed: why, a short line a page can show.
    std::string Why() const;
    // Once ready: the PipeWire connection's descriptor, given once (-1 after) and the node
    // of the screen's stream.
    int TakeRemote();
    uint32_t Node() const;

private:
    void Run();

    TokenStore tokens_;
    int stop_fd_ = -1;  // an eventfd: written to end the thread's wait
    mutable std::mutex mutex_;
    State state_ = State::kAsking;
    std::string why_;
    int remote_fd_ = -1;
    uint32_t node_ = 0;
    std::thread thread_;
};

}  // namespace kv

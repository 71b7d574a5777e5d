#pragma once
// Who the service serves. A user's own service (the simulator's) serves that user and root.
// The system service serves root and the user of the seat's active session, and of that
// user's processes not those of another, inactive session (an ssh login, say): keys typed at
// the seat belong to whoever sits there. Processes outside every session (started by the
// user's service manager, as desktops start applications today) are served while their user
// is the active one.
#include <sys/socket.h>
#include <sys/types.h>

#include <memory>
#include <optional>

#include "driver/SeatSource.h"

namespace kv::vhid {

class SessionGate {
public:
    // Serves `owner` and root.
    explicit SessionGate(uid_t owner);
    // Serves root and the seat's active session.
    explicit SessionGate(std::unique_ptr<SeatSource> seat);
    ~SessionGate();
    SessionGate(SessionGate&&) noexcept;
    SessionGate& operator=(SessionGate&&) noexcept;

    bool FollowsSeat() const { return seat_ != nullptr; }
    bool Allows(const ucred& peer);
    // The seat's descriptor to poll (-1 for a user's service).
    int Fd() const;
    // After Fd() became readable: true when the active session is another one than before.
    bool Changed();
    // The active session as last seen (nothing when none).
    const std::optional<ActiveSession>& Active() const { return active_; }
    // Socket and folder modes: a user's service keeps both private; the system one lets
    // anyone connect and asks the gate.
    mode_t SocketMode() const { return seat_ ? 0666 : 0600; }

private:
    uid_t owner_ = 0;
    std::unique_ptr<SeatSource> seat_;
    std::optional<ActiveSession> active_;
};

}  // namespace kv::vhid

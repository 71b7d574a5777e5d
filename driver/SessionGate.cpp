/*
 * Decides from a peer's credentials whether the service serves it. It keeps the last seen active
 * session so Changed() reports only real switches.
 */
#include "driver/SessionGate.h"

namespace kv::vhid {

SessionGate::SessionGate(uid_t owner) : owner_(owner) {}

// The active session is read at once, so the first Changed() compares against it.
SessionGate::SessionGate(std::unique_ptr<SeatSource> seat) : seat_(std::move(seat)) { active_ = seat_->Active(); }

SessionGate::~SessionGate() = default;
SessionGate::SessionGate(SessionGate&&) noexcept = default;
SessionGate& SessionGate::operator=(SessionGate&&) noexcept = default;

bool SessionGate::Allows(const ucred& peer) {
    if (peer.uid == 0) return true;
    if (!seat_) return peer.uid == owner_;
    // Asked afresh: a switch whose notice is still queued must not let the old user in.
    const auto active = seat_->Active();
    if (!active || active->uid != peer.uid) return false;
    const auto session = seat_->SessionOf(peer.pid);
    // A process in no session passes on its uid alone; one in another session of the same user is
    // refused.
    return !session || *session == active->id;
}

int SessionGate::Fd() const { return seat_ ? seat_->Fd() : -1; }

bool SessionGate::Changed() {
    if (!seat_) return false;
    seat_->Flush();
    auto active = seat_->Active();
    if (active == active_) return false;
    active_ = std::move(active);
    return true;
}

}  // namespace kv::vhid

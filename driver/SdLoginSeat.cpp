/*
 * Answers SeatSource's questions through sd-login, freeing each string the library hands back. It
 * keeps one login monitor, whose descriptor wakes the poll loop when logind's state changes.
 */
#include "driver/SdLoginSeat.h"

#include <systemd/sd-login.h>

#include <cstdlib>
#include <cstring>

#include "driver/Log.h"

namespace kv::vhid {

SdLoginSeat::SdLoginSeat(std::string seat) : seat_(std::move(seat)) {
    // Seat changes carry the switch of the active session; session changes its state.
    if (const int r = sd_login_monitor_new(nullptr, &monitor_); r < 0) {
        Say("cannot watch logind: %s", std::strerror(-r));
        // Without a monitor, Fd() gives -1 and Flush does nothing, so the seat is still asked but
        // never watched.
        monitor_ = nullptr;
    }
}

SdLoginSeat::~SdLoginSeat() {
    if (monitor_) sd_login_monitor_unref(monitor_);
}

std::optional<ActiveSession> SdLoginSeat::Active() {
    char* session = nullptr;
    uid_t uid = 0;
    // A seat with no active session, or a failing lookup, yields nothing.
    if (sd_seat_get_active(seat_.c_str(), &session, &uid) < 0 || !session) return std::nullopt;
    ActiveSession active{session, uid};
    std::free(session);
    return active;
}

std::optional<std::string> SdLoginSeat::SessionOf(pid_t pid) {
    char* session = nullptr;
    if (sd_pid_get_session(pid, &session) < 0 || !session) return std::nullopt;
    std::string id = session;
    std::free(session);
    return id;
}

int SdLoginSeat::Fd() const { return monitor_ ? sd_login_monitor_get_fd(monitor_) : -1; }

void SdLoginSeat::Flush() {
    if (monitor_) sd_login_monitor_flush(monitor_);
}

}  // namespace kv::vhid

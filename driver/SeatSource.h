#pragma once
// What logind says about the seat: its active session and the session a process belongs to.
// SdLoginSeat asks libsystemd; LogindFileSeat reads logind's own state files from a folder
// (the same files sd-login reads under /run/systemd), which is how the gate is tested.
#include <sys/types.h>

#include <optional>
#include <string>

namespace kv::vhid {

struct ActiveSession {
    std::string id;
    uid_t uid = 0;
    bool operator==(const ActiveSession&) const = default;
};

class SeatSource {
public:
    virtual ~SeatSource() = default;
    // The seat's active session; nothing when no session is active (or logind is absent).
    virtual std::optional<ActiveSession> Active() = 0;
    // The session a process belongs to; nothing for a process outside every session (the
    // user's service manager and what it starts).
    virtual std::optional<std::string> SessionOf(pid_t pid) = 0;
    // A descriptor that becomes readable when the seat or its sessions change; -1 for none.
    virtual int Fd() const = 0;
    // Takes the change notifications that made Fd() readable.
    virtual void Flush() = 0;
    virtual std::string Describe() const = 0;
};

}  // namespace kv::vhid

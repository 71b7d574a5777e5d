/*
 * Declares the logind-backed seat source, which owns a monitor handle and so cannot be copied.
 */
#pragma once
// The seat as logind tells it through libsystemd's sd-login.
#include <string>

#include "driver/SeatSource.h"

// Forward-declared so this header need not include sd-login.
struct sd_login_monitor;

namespace kv::vhid {

class SdLoginSeat : public SeatSource {
public:
    // Watches seat0 unless given another seat name.
    explicit SdLoginSeat(std::string seat = "seat0");
    ~SdLoginSeat() override;
    SdLoginSeat(const SdLoginSeat&) = delete;
    SdLoginSeat& operator=(const SdLoginSeat&) = delete;

    std::optional<ActiveSession> Active() override;
    std::optional<std::string> SessionOf(pid_t pid) override;
    int Fd() const override;
    void Flush() override;
    std::string Describe() const override { return "logind, " + seat_; }

private:
    std::string seat_;
    sd_login_monitor* monitor_ = nullptr;
};

}  // namespace kv::vhid

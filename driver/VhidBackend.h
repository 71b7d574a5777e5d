#pragma once
// Where vhidd's keys come from and where its input reports go: the keyboard simulator
// (SimBackend) or the real keyboard's event nodes and a uhid device (EvdevBackend). The
// service keeps the table, the held state and the control socket; a backend only does I/O.
#include <sys/socket.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "driver/PollSet.h"
#include "driver/VirtualReports.h"
#include "wire/FilterWire.h"

namespace kv::vhid {

class VhidBackend {
public:
    struct Hooks {
        // A keyboard usage pressed or released on the keyboard, for the key filter.
        std::function<void(uint16_t usage, bool pressed)> key;
        // A key with no keyboard usage passed on as is (mouse button bit, consumer usage).
        std::function<void(uint8_t channel, uint16_t usage, bool pressed)> pass;
        // The key source went away: its keys are up.
        std::function<void()> lost;
        // An output report of a client of the virtual device; false when not taken.
        std::function<bool(pid_t client, std::span<const uint8_t> report)> output;
        std::function<void(pid_t client)> client_connected;
        std::function<void(pid_t client)> client_closed;
        // Whether a peer of the virtual device's own node is served (the control socket's gate).
        std::function<bool(const ucred& peer)> allowed;
    };

    virtual ~VhidBackend() = default;

    // Called once before the control socket answers, so no key is missed from then on.
    virtual void Prepare() {}
    // Makes the virtual device; false with the reason in `error`.
    virtual bool Start(std::string* error) = 0;
    // Releases and withdraws everything the backend holds.
    virtual void Stop() = 0;
    // Periodic work before each poll round (reconnecting a key source).
    virtual void Tick() {}
    // The key source's and the virtual device's descriptors; the service polls its control
    // socket between the two.
    virtual void AddKeysTo(PollSet& set) = 0;
    virtual void AddDeviceTo(PollSet& set) = 0;
    virtual int TimeoutMs() const = 0;
    // An input report the service emits (the report log has it already).
    virtual void Write(const InputReport& report) = 0;
    // The key table became non-empty or empty (or a recording holds the keyboard).
    virtual void TableActive(bool active) { (void)active; }
    // A macro is recorded: keys the desktop would get besides the keyboard usages (media
    // keys) are swallowed too.
    virtual void Recording(bool recording) { (void)recording; }
    // Whether the keyboard is held back while the table is active.
    virtual GrabState Grab() const = 0;
    // Whether the key source is there (a keyboard, a running simulator).
    virtual bool SourcePresent() const = 0;
    virtual std::string Describe() const = 0;
};

}  // namespace kv::vhid

#pragma once
// The virtual HID device as a simulator interface: a HID socket and one interface entry in the
// simulator folder (framing and names of wire/SimProtocol.h), so the program finds and
// writes it like a keyboard. It takes output reports only; what they mean is the owner's.
#include <sys/socket.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>

#include "driver/PollSet.h"

namespace kv::vhid {

class SimVirtualDevice {
public:
    static constexpr const char* kName = "vhidev";
    struct Hooks {
        // An output report of a client; false when it was not taken.
        std::function<bool(pid_t client, std::span<const uint8_t> report)> output;
        std::function<void(pid_t client)> client_connected;
        std::function<void(pid_t client)> client_closed;
        std::function<bool(const ucred& peer)> allowed;
    };

    SimVirtualDevice(std::string folder, Hooks hooks);
    ~SimVirtualDevice();
    SimVirtualDevice(const SimVirtualDevice&) = delete;
    SimVirtualDevice& operator=(const SimVirtualDevice&) = delete;

    // Makes the HID socket and publishes the interface entry.
    bool Start(std::string* error);
    // Withdraws the entry, closes every connection and removes the socket.
    void Stop();
    void AddTo(PollSet& set);

private:
    struct Connection {
        int fd = -1;
        pid_t pid = 0;
        bool opened = false;
    };
    void Accept();
    void Readable(uint64_t id);
    void Close(uint64_t id);
    std::string EntryPath() const;

    std::string folder_;
    Hooks hooks_;
    int listen_fd_ = -1;
    bool published_ = false;
    uint64_t next_id_ = 1;
    std::map<uint64_t, Connection> connections_;
};

}  // namespace kv::vhid

#pragma once
// A raw client of vhidd's control socket, speaking FilterWire.h byte by byte as the program's
// bridge does.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "wire/FilterWire.h"

namespace kv::test {

class WireClient {
public:
    explicit WireClient(const std::string& socket_path);
    ~WireClient();
    WireClient(const WireClient&) = delete;
    WireClient& operator=(const WireClient&) = delete;

    bool Connected() const { return fd_ >= 0; }
    int Fd() const { return fd_; }

    struct Reply {
        uint32_t status = 0;
        std::vector<uint8_t> out;
    };
    // Sends one request and waits (up to 5 s) for its reply; nothing when none came.
    std::optional<Reply> Request(uint32_t code, std::span<const uint8_t> in = {});
    bool Send(uint32_t code, std::span<const uint8_t> in = {});
    bool SendRaw(std::span<const uint8_t> bytes);
    // The next reply; nothing on end of stream or after timeout_ms.
    std::optional<Reply> Read(int timeout_ms = 5000);
    // True when the service closed the connection within timeout_ms.
    bool ClosedByPeer(int timeout_ms = 5000);

    bool SetTable(const std::vector<uint16_t>& keys);
    std::optional<vhid::KeyEvent> WaitEvent(int timeout_ms = 5000);
    // Asks to record the keyboard's keys; the reply (status, and the grab state when granted).
    std::optional<Reply> Record() { return Request(vhid::kRecordKeys); }
    // The next recorded key on a recording connection; nothing when none came (or something
    // else did).
    std::optional<vhid::RecordedKey> NextRecorded(int timeout_ms = 5000);

private:
    bool ReadExactly(uint8_t* p, size_t n, int timeout_ms);
    int fd_ = -1;
};

}  // namespace kv::test

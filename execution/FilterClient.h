#pragma once
// One connection to the driver service's control socket: requests and replies framed as in
// wire/FilterWire.h, one at a time.
#include <cstdint>
#include <string>
#include <vector>

namespace kv {

class FilterClient {
public:
    FilterClient() = default;
    ~FilterClient() { Close(); }
    FilterClient(const FilterClient&) = delete;
    FilterClient& operator=(const FilterClient&) = delete;
    FilterClient(FilterClient&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FilterClient& operator=(FilterClient&& other) noexcept;

    // Connects (closing a previous connection); false when nothing answers at path.
    bool Connect(const std::string& path);
    bool IsOpen() const { return fd_ >= 0; }
    void Close();
    // Ends a request waiting on another thread (the service drops the wait with the
    // connection); the descriptor stays until Close.
    void Shutdown();

    // Sends a request and reads its reply within timeoutMs (negative: as long as it takes).
    // True when the reply came with status 0; its output bytes go to *output. A reply that did
    // not come (or came broken) leaves the connection unusable: the caller closes it.
    bool Request(uint32_t code, const std::vector<uint8_t>& input, std::vector<uint8_t>* output, int timeoutMs);
    // The two halves of a request, for a connection that carries more than one reply per
    // request (the recorded keys). Sending may go on while another thread reads.
    bool Send(uint32_t code, const std::vector<uint8_t>& input);
    // The next reply within timeoutMs (negative: as long as it takes); false when none came
    // whole.
    bool ReadReply(uint32_t* status, std::vector<uint8_t>* output, int timeoutMs);

    static constexpr int kTimeoutMs = 2000;

private:
    int fd_ = -1;
};

}  // namespace kv

#pragma once
// The descriptors of one poll() round and who handles each: vhidd serves everything from one
// thread.
#include <poll.h>

#include <functional>
#include <vector>

namespace kv::vhid {

class PollSet {
public:
    using Handler = std::function<void(short revents)>;
    void Add(int fd, short events, Handler handler) {
        fds_.push_back({fd, events, 0});
        handlers_.push_back(std::move(handler));
    }
    // Waits up to timeout_ms, then calls the handler of every ready descriptor. Handlers run
    // after the wait, in the order added; false when poll failed other than by a signal.
    bool Wait(int timeout_ms);

private:
    std::vector<pollfd> fds_;
    std::vector<Handler> handlers_;
};

}  // namespace kv::vhid

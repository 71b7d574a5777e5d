/*
 * One poll() round. An interrupted wait counts as success, with no handler run.
 */
#include "driver/PollSet.h"

#include <cerrno>

namespace kv::vhid {

bool PollSet::Wait(int timeout_ms) {
    const int n = ::poll(fds_.data(), fds_.size(), timeout_ms);
    if (n < 0) return errno == EINTR;
    for (size_t i = 0; i < fds_.size(); ++i)
        if (fds_[i].revents) handlers_[i](fds_[i].revents);
    return true;
}

}  // namespace kv::vhid

#pragma once
// A dbus-daemon of a test's own, ended with the object: anyone may own any name and call
// anyone, and nothing of this machine is activatable (a test never wakes a real desktop
// service), unless a folder of the test's service files is given.
#include <sys/types.h>

#include <string>

#include "tests/support/TempDir.h"

namespace kv::test {

class PrivateBus {
public:
    // `type` "session" or "system".
    explicit PrivateBus(const std::string& type = "session", const std::string& serviceDir = {});
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // "unix:path=...,guid=..."; empty when the daemon did not start.
    const std::string& Address() const { return address_; }

private:
    TempDir dir_{"kv-bus"};
    pid_t pid_ = -1;
    std::string address_;
};

}  // namespace kv::test

#pragma once
// What the test compositors hand their clients.
#include <string>
#include <vector>

namespace kv::test {

// This process's environment with the "NAME=value" entries of `set` in place of its own and
// DISPLAY (and the names in `drop`) left out: X clients would go elsewhere.
std::vector<std::string> ClientEnvironment(const std::vector<std::string>& set,
                                           const std::vector<std::string>& drop = {});
// `gdbus call --session ARGS...` on the bus at `address`; what it printed.
std::string GdbusCall(const std::string& address, const std::vector<std::string>& args);

}  // namespace kv::test

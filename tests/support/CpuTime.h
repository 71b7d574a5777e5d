#pragma once
// CPU time of processes and threads of this machine, from /proc, for tests that check that a
// thread sleeps and for benchmarks that print CPU shares.
#include <sys/types.h>

#include <optional>
#include <string>

namespace kv::test {

// User plus system CPU seconds a process has used so far; nullopt when it is gone.
std::optional<double> ProcessCpuSeconds(pid_t pid);
// The same for this process's thread of that name (its comm); nullopt when there is none.
std::optional<double> ThreadCpuSeconds(const std::string& name);

}  // namespace kv::test

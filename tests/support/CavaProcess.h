#pragma once
// Debian's cava visualiser recording from a PulseAudio server, for the benchmarks to compare
// with: pulse input from one source, raw output to /dev/null at a given frame rate.
#include <sys/types.h>

#include <string>

#include "tests/support/PulseServer.h"
#include "tests/support/TempDir.h"

namespace kv::test {

class CavaProcess {
public:
    static bool Installed();

    // Starts cava on `source` of `server` (e.g. "kv_a.monitor").
    CavaProcess(const PulseServer& server, const std::string& source, int framerate);
    ~CavaProcess();
    CavaProcess(const CavaProcess&) = delete;
    CavaProcess& operator=(const CavaProcess&) = delete;

    pid_t Pid() const { return pid_; }
    // False once it has ended (it is reaped then).
    bool Running();
    void Stop();

private:
    TempDir dir_;
    pid_t pid_ = -1;
};

}  // namespace kv::test

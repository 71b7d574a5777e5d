#pragma once
// A program that dies mid-way, played by a forked child: it sets something up (a connection,
// a held key), says whether that worked, and holds it until it is killed.
#include <sys/types.h>

#include <functional>

namespace kv::test {

class HoldingChild {
public:
    // Runs `setUp` in the child and waits for its outcome.
    explicit HoldingChild(const std::function<bool()>& setUp);
    ~HoldingChild();
    HoldingChild(const HoldingChild&) = delete;
    HoldingChild& operator=(const HoldingChild&) = delete;

    // The child runs and `setUp` returned true there.
    bool Ready() const { return ready_; }
    // SIGKILL, and reaped: what it held is left to whoever cleans up after dead programs.
    void Kill();

private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

}  // namespace kv::test

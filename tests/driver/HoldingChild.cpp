/*
 * Forks a child that runs the setup callback, sends 'y' or 'n' back through a pipe and then pauses
 * until it is killed; the parent blocks on that byte to set ready_, and Kill or the destructor
 * SIGKILLs and reaps the child.
 */
#include "tests/driver/HoldingChild.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kv::test {

HoldingChild::HoldingChild(const std::function<bool()>& setUp) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(ready[0]);
        const char c = setUp() ? 'y' : 'n';
        if (::write(ready[1], &c, 1) != 1) ::_exit(1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char c = 0;
    // ready_ stays false when fork failed or the child closed the pipe without writing, since read
    // then returns -1 or 0.
    ready_ = pid_ > 0 && ::read(ready[0], &c, 1) == 1 && c == 'y';
    ::close(ready[0]);
}

HoldingChild::~HoldingChild() { Kill(); }

void HoldingChild::Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

}  // namespace kv::test

#pragma once
// What the Wayland tests share: the QGuiApplication of the tests_wayland process (offscreen:
// the classes under test open connections of their own to the compositor), waiting inside
// its event loop, and clients run while the loop goes on serving (a client reading the
// clipboard may read it from this very process).
#include <sys/types.h>
#include <sys/wait.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QThread>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/Spawn.h"

namespace kv::test {

inline QGuiApplication& GuiApp() {
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return *app;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "tests_wayland";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return app;
}

inline bool SpinUntil(const std::function<bool()>& pred, int timeoutMs = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > timeoutMs) return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// Runs a shell command with this environment to its end while the event loop runs; its exit
// code, -1 when it did not end in time.
inline int RunServing(const std::vector<std::string>& env, const std::string& command, int timeoutMs = 10000) {
    pid_t pid = SpawnQuiet({"/bin/sh", "-c", command}, &env);
    if (pid <= 0) return -1;
    int status = 0;
    const bool ended = SpinUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, timeoutMs);
    if (!ended) {
        EndProcess(pid, SIGKILL);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace kv::test

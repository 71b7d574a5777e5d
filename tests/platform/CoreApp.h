#pragma once
// The QCoreApplication of the tests_platform process, made on first use; the tests that need
// one (local sockets, D-Bus) share it, as Qt allows only one a process.
#include <QCoreApplication>

namespace kv::test {

inline QCoreApplication& CoreApp() {
    if (QCoreApplication* app = QCoreApplication::instance()) return *app;
    static int argc = 1;
    static char name[] = "tests_platform";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

}  // namespace kv::test

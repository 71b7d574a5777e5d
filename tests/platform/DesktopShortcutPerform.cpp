// Child of the desktop shortcut tests, for what one process can see only once: Qt connects to
// the session and system bus the first time a process asks, so a test of "no bus at all"
// runs in a process of its own.
//   desktop_shortcut_perform <value>
// Exits 0 when it performed the shortcut, 1 when it declined, after serving the event loop a
// moment for what the shortcut left to it.
#include <QCoreApplication>
#include <QTimer>
#include <cstdlib>

#include "platform/DesktopShortcuts.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    QCoreApplication app(argc, argv);
    const bool performed = kv::DesktopShortcuts().Perform(std::atoi(argv[1]));
    QTimer::singleShot(500, &app, &QCoreApplication::quit);
    app.exec();
    return performed ? 0 : 1;
}

/*
 * Sets up the shared QApplication and skin theme for widget tests, and runs its event loop while
 * waiting for conditions.
 */
#include "tests/support/QtTestApp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include "toolkit/Manager.h"

namespace kv::test {

void EnsureApp() {
    if (QApplication::instance()) return;
    // Static because QApplication keeps references to argc and argv for its lifetime.
    static int argc = 1;
    static char name[] = "keyvane-tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // lives for the whole process
    Manager::SetSkinRoot(QStringLiteral(KEYVANE_BIN_DIR "/skins/"));
    Manager::SetTheme(QStringLiteral("dark/"));
}

bool SpinUntil(const std::function<bool()>& pred, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!pred() && clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    // Asked once more after the loop, so a condition met on the last pass still counts.
    return pred();
}

}  // namespace kv::test

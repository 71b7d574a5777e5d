#include "TestDialog.h"

#include "toolkit/Manager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

namespace kv::test {

void EnsureApp() {
    if (!QApplication::instance()) {
        static int argc = 1;
        static char name[] = "tests_toolkit";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);  // lives for the whole process
        Manager::SetSkinRoot(QStringLiteral(KEYVANE_BIN_DIR "/skins/"));
        Manager::SetTheme(QStringLiteral("dark/"));
    }
}

void TestDialog::Make(int width, int height, const QString& caption, MWindow* owner) {
    EnsureApp();
    Create(owner, caption, ws::kDialogStyle, 0, Rect(100, 100, 100 + width, 100 + height));
    ShowWindow(sw::kShow);
    QCoreApplication::processEvents();
}

LResult TestDialog::OnWindowMessage(unsigned message, WParam wParam, LParam lParam) {
    messages.push_back({message, wParam, lParam, QThread::currentThreadId()});
    if (message == kTestText) texts.push_back(MessageText());
    if (message == kTestDouble) {
        return static_cast<LResult>(wParam * 2);
    }
    return MDialog::OnWindowMessage(message, wParam, lParam);
}

bool SpinUntil(const std::function<bool()>& pred, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!pred() && clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return pred();
}

}  // namespace kv::test

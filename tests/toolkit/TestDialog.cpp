/*
 * Shows a dialog and records each window message it gets, with the thread that handled it.
 * kTestText also stores its text, and kTestDouble is answered here with twice wParam.
 */
#include "TestDialog.h"

#include "toolkit/Manager.h"

#include <QApplication>
#include <QThread>

namespace kv::test {

void TestDialog::Make(int width, int height, const QString& caption, MWindow* owner) {
    EnsureApp();
    // Rect takes corners, not sizes, so the window's top-left corner sits at 100,100.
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

}  // namespace kv::test

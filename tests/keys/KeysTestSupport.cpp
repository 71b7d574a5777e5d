#include "tests/keys/KeysTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "app/LanguageTexts.h"
#include "toolkit/MControl.h"
#include "toolkit/MText.h"
#include "ui/CUIMessageBox.h"

namespace kv {

std::string PortugueseText(int number) {
    static LanguageTexts texts(KEYVANE_BIN_DIR, kLanguagePortuguese);
    return texts.GetText(kDialogSection, number);
}

void EnsureApp() {
    if (QApplication::instance()) return;
    static int argc = 1;
    static char name[] = "tests_keys";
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
    return pred();
}

void Click(MControl* control) {
    ASSERT_TRUE(control);
    QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, control->rect().center());
}

void AnswerNextMessageBox(Box& box) {
    QTimer::singleShot(0, [&box] {
        auto* mb = ModalWindow<CUIMessageBox>(CUIMessageBox::kCaption);
        if (!mb) return;
        box.shown = true;
        box.title = mb->GetControlAs<MText>(CUIMessageBox::kTitle)->GetTitle();
        box.body = mb->GetControlAs<MText>(CUIMessageBox::kBody)->GetTitle();
        Click(mb->GetControl(CUIMessageBox::kFirstButton));
    });
}

}  // namespace kv

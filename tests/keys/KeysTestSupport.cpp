/*
 * Shared helpers for the keys page widget tests: shipped Portuguese texts loaded once, a real
 * mouse click, and an answerer that waits for a message box's modal loop, copies its title and
 * body into a Box and clicks the first button.
 */
#include "tests/keys/KeysTestSupport.h"

#include <gtest/gtest.h>

#include <QTest>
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

void Click(MControl* control) {
    ASSERT_TRUE(control);
    QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, control->rect().center());
}

void AnswerNextMessageBox(Box& box) {
    // A zero-delay timer fires only once the event loop spins, which is inside the box's modal
    // loop; box is captured by reference, so it must outlive that.
    QTimer::singleShot(0, [&box] {
        auto* mb = ModalWindow<CUIMessageBox>(CUIMessageBox::kCaption);
        // If no modal box turns up, shown stays false and the waiting test fails.
        if (!mb) return;
        box.shown = true;
        box.title = mb->GetControlAs<MText>(CUIMessageBox::kTitle)->GetTitle();
        box.body = mb->GetControlAs<MText>(CUIMessageBox::kBody)->GetTitle();
        Click(mb->GetControl(CUIMessageBox::kFirstButton));
    });
}

}  // namespace kv

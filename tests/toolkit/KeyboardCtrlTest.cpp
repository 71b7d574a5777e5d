/*
 * Exercises the keyboard picture control in assign mode through a fixture that builds a dialog
 * holding the sample keyboard under picture id 67, then drives it with synthetic clicks, hovers,
 * leave events and key presses. Each test reads results back from the control's getters and from
 * the dialog's notes list, where each notification is recorded as (control id, event, key code).
 * Helper points are given in picture coordinates and shifted by kOrigin into the control's own
 * coordinates. The tests cover hit testing at key edges, focus movement, selection by code,
 * per-key checks, drawing, the tip window, clearing and disabling.
 */
#include "SampleKeyboard.h"
#include "TestDialog.h"

#include "toolkit/KeyboardCtrl.h"
#include "toolkit/KeyboardTipWnd.h"
#include "toolkit/Manager.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace kv::test {
namespace {

using Note = TestDialog::Note;

constexpr int kPictureId = 67;
class KeyboardCtrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An ASSERT inside this lambda only returns from the lambda, so the fixture checks for the
        // control again after Make.
        d.build = [](TestDialog& self) {
            KeyboardCtrl* kb = AddSampleKeyboard(self, kPictureId);
            ASSERT_NE(kb, nullptr);
            kb->SetKeyboardCtrlMode(KeyboardCtrl::kModeAssign);
        };
        d.Make(400, 300);
        kb = d.GetControlAs<KeyboardCtrl>(kPictureId);
        ASSERT_NE(kb, nullptr);
    }

    // Points are given in picture coordinates.
    void Click(QPoint inPicture, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(kb, button, {}, inPicture + kOrigin);
    }
    void Hover(QPoint inPicture) {
        const QPoint local = inPicture + kOrigin;
        // The event carries no pressed buttons, so the control sees a plain hover at the shifted
        // point, with its global position mapped from the control.
        QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(kb->mapToGlobal(local)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(kb, &move);
    }
    void Leave() {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(kb, &leave);
    }
    // Looks the tip up by its caption through Manager, so it also notices a tip hidden from
    // outside the control.
    static bool TipShown() {
        MWindow* tip = Manager::FindWindow(QStringLiteral("KeyboardTip Window"));
        return tip && tip->IsWindowVisible();
    }
    // Gives an empty string while the control has no tip window.
    QString TipText() const { return kb->TipWindow() ? kb->TipWindow()->GetText() : QString(); }

    TestDialog d;
    KeyboardCtrl* kb = nullptr;
};

TEST_F(KeyboardCtrlTest, IsMadeByItsClassName) {
    EXPECT_EQ(kb->GetClassName(), QStringLiteral("KeyboardCtrl"));
    EXPECT_EQ(kb->GetItemCount(), 4);
    EXPECT_EQ(kb->GetKeyboardCtrlMode(), KeyboardCtrl::kModeAssign);
}

TEST_F(KeyboardCtrlTest, ALeftClickSelectsTheKeyUnderItAndSendsEventTwo) {
    struct Case {
        QPoint at;  // picture coordinates
        int code;   // 0: no key there
    };
    // The expected codes show that key areas are half-open. Esc takes x and y from 10 to 39, so
    // (40,20) and (20,40) find no key. A and B meet at x 80, which goes to B.
    const Case cases[] = {
        {{10, 10}, 41},   // top-left corner is inside
        {{39, 39}, 41},   // last pixel inside
        {{40, 20}, 0},    // right edge is exclusive
        {{20, 40}, 0},    // bottom edge is exclusive
        {{79, 20}, 4},    // last column of A
        {{80, 20}, 5},    // the shared edge belongs to B
        {{109, 39}, 5},   // last pixel of B
        {{110, 20}, 0},   // right of B
        {{30, 75}, 255},  // the unassignable key still reports its code
        {{5, 5}, 0},      // picture margin
        {{150, 80}, 0},   // picture body with no key
        {{-20, 20}, 0},   // control, left of the picture
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.at.x() << "," << c.at.y());
        // Selection and notes are reset for each case, so a point with no key leaves the selection
        // at 0 and an empty notes list.
        kb->SetSelectItem(0);
        d.notes.clear();
        Click(c.at);
        if (c.code == 0) {
            EXPECT_TRUE(d.notes.empty());
        } else {
            ASSERT_EQ(d.notes.size(), 1u);
            EXPECT_EQ(d.notes[0], (Note{kPictureId, ev::kClick, static_cast<unsigned>(c.code)}));
        }
        EXPECT_EQ(kb->GetSelectItem(), c.code);
    }
}

TEST_F(KeyboardCtrlTest, AClickBesideTheKeysKeepsTheSelection) {
    // Selects A (code 4) and records one note; the next click on bare picture leaves both the
    // selection and the note count unchanged.
    Click({60, 20});
    ASSERT_EQ(kb->GetSelectItem(), 4);
    Click({150, 80});
    EXPECT_EQ(kb->GetSelectItem(), 4);
    EXPECT_EQ(d.notes.size(), 1u);
}

TEST_F(KeyboardCtrlTest, ARightClickSelectsAndSendsEventFive) {
    Click({90, 20}, Qt::RightButton);
    ASSERT_EQ(d.notes.size(), 1u);
    EXPECT_EQ(d.notes[0], (Note{kPictureId, ev::kRightClick, 5u}));
    EXPECT_EQ(kb->GetSelectItem(), 5);
    // A right click with no key under it adds no note. The middle click that follows changes
    // neither notes nor selection.
    Click({150, 80}, Qt::RightButton);
    EXPECT_EQ(d.notes.size(), 1u);
    // Other buttons do nothing.
    Click({60, 20}, Qt::MiddleButton);
    EXPECT_EQ(d.notes.size(), 1u);
    EXPECT_EQ(kb->GetSelectItem(), 5);
}

TEST_F(KeyboardCtrlTest, TheKeyboardMovesAFrameFromKeyToKeyAndClicksTheFramedKey) {
    // The frame starts on item 0 after focus-in. GetFocusItem returns an item index from 0 to 3,
    // while GetSelectItem returns a key code.
    QFocusEvent focusIn(QEvent::FocusIn);
    QApplication::sendEvent(kb, &focusIn);
    ASSERT_EQ(kb->GetFocusItem(), 0) << "Esc first";
    struct Step {
        int key;
        Qt::KeyboardModifiers modifiers;
        int focused;  // item index after the key
    };
    // Each focused value is the index left after that key. Right stops at B because B is last in
    // its row, and Up from Fn returns to Esc.
    const Step steps[] = {
        {Qt::Key_Left, {}, 0},   // nothing left of Esc
        {Qt::Key_Right, {}, 1},  // A
        {Qt::Key_Right, {}, 2},  // B
        {Qt::Key_Right, {}, 2},  // the last in its row
        {Qt::Key_Down, {}, 3},   // Fn, the only key below
        {Qt::Key_Up, {}, 0},     // back up to Esc, the nearest in line
        {Qt::Key_X, {}, 0},      // other keys pass by
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.key);
        QTest::keyClick(kb, static_cast<Qt::Key>(s.key), s.modifiers);
        EXPECT_EQ(kb->GetFocusItem(), s.focused);
    }
    EXPECT_TRUE(d.notes.empty()) << "moving notifies nobody";

    // The steps end on index 0, so Right frames A and Return clicks it, sending code 4.
    QTest::keyClick(kb, Qt::Key_Right);
    QTest::keyClick(kb, Qt::Key_Return);
    ASSERT_EQ(d.notes.size(), 1u);
    EXPECT_EQ(d.notes[0], (Note{kPictureId, ev::kClick, 4u}));
    EXPECT_EQ(kb->GetSelectItem(), 4);
    // Shift+F10 and the Menu key each send a right click for the framed key, which makes three
    // notes in all.
    QTest::keyClick(kb, Qt::Key_F10, Qt::ShiftModifier);
    QTest::keyClick(kb, Qt::Key_Menu);
    ASSERT_EQ(d.notes.size(), 3u);
    EXPECT_EQ(d.notes[1], (Note{kPictureId, ev::kRightClick, 4u}));
    EXPECT_EQ(d.notes[2], (Note{kPictureId, ev::kRightClick, 4u}));
    // A mouse click moves the frame too.
    Click({90, 20});
    EXPECT_EQ(kb->GetFocusItem(), 2);
}

TEST_F(KeyboardCtrlTest, SelectingByCodeIsSilentAndUnknownCodesClear) {
    struct Case {
        int set;
        int expected;
    };
    // Codes that name no key (-1, 99) and 0 all leave the selection at 0, and none of the cases
    // records a note.
    const Case cases[] = {{41, 41}, {255, 255}, {-1, 0}, {4, 4}, {0, 0}, {5, 5}, {99, 0}};
    for (const Case& c : cases) {
        kb->SetSelectItem(c.set);
        EXPECT_EQ(kb->GetSelectItem(), c.expected) << "set " << c.set;
    }
    EXPECT_TRUE(d.notes.empty());
}

TEST_F(KeyboardCtrlTest, ChecksAreKeptPerKeyAndResetTogether) {
    // Checks are stored by key code. Code 99 names no key and reads false, and clearing A leaves
    // Fn checked.
    kb->SetKeyCheck(4, true);
    kb->SetKeyCheck(255, true);
    EXPECT_TRUE(kb->GetKeyCheck(4));
    EXPECT_TRUE(kb->GetKeyCheck(255));
    EXPECT_FALSE(kb->GetKeyCheck(5));
    EXPECT_FALSE(kb->GetKeyCheck(99));
    kb->SetKeyCheck(4, false);
    EXPECT_FALSE(kb->GetKeyCheck(4));
    EXPECT_TRUE(kb->GetKeyCheck(255));
    kb->SetKeyCheck(41, true);
    // Clears every check at once, including Esc, which was set just before; the loop then reads
    // back each sample key.
    kb->ResetAllItemCheck();
    for (const KeySpec& k : kKeys) {
        EXPECT_FALSE(kb->GetKeyCheck(k.code)) << k.name;
    }
}

// The marks are drawn on their own key and nowhere else.
TEST_F(KeyboardCtrlTest, MarksAndSelectionChangeOnlyTheirKeysPixels) {
    // Crops one key's rectangle from a grab, with the origin scaled by the image's device pixel
    // ratio. An unknown code gives an empty image.
    auto keyPixels = [this](const QImage& shot, int code) {
        for (const KeySpec& k : kKeys) {
            if (k.code == code) {
                return shot.copy(k.rect.ToQRect().translated(kOrigin * shot.devicePixelRatio()));
            }
        }
        return QImage();
    };
    // Each stage is grabbed and compared key by key with the stage before, so a mark that spills
    // onto another key fails an equality check.
    const QImage plain = kb->grab().toImage();
    kb->SetKeyCheck(4, true);
    const QImage checked = kb->grab().toImage();
    EXPECT_NE(keyPixels(plain, 4), keyPixels(checked, 4));
    EXPECT_EQ(keyPixels(plain, 5), keyPixels(checked, 5));
    EXPECT_EQ(keyPixels(plain, 41), keyPixels(checked, 41));

    kb->SetSelectItem(41);
    const QImage selected = kb->grab().toImage();
    EXPECT_NE(keyPixels(checked, 41), keyPixels(selected, 41));
    EXPECT_EQ(keyPixels(checked, 4), keyPixels(selected, 4));
    EXPECT_EQ(keyPixels(checked, 5), keyPixels(selected, 5));
}

TEST_F(KeyboardCtrlTest, HoveringAKeyWithATipShowsTheTipWindowUntilTheMouseLeaves) {
    // A tip with two strings is shown with a newline between them, as the later text check
    // expects.
    kb->SetTipKey(4, QStringLiteral("Macro"), QStringLiteral("Copy"));
    kb->SetTipKey(41, QStringLiteral("Disabled"));
    EXPECT_FALSE(TipShown());

    Hover({60, 20});
    ASSERT_TRUE(TipShown());
    EXPECT_EQ(TipText(), QStringLiteral("Macro\nCopy"));
    EXPECT_EQ(Manager::FindWindow(QStringLiteral("KeyboardTip Window")), kb->TipWindow());

    // A key without a tip hides the window instead of keeping the previous tip.
    Hover({90, 20});  // B has no tip
    EXPECT_FALSE(TipShown());
    Hover({20, 20});
    ASSERT_TRUE(TipShown());
    EXPECT_EQ(TipText(), QStringLiteral("Disabled"));
    Hover({150, 80});  // off the keys
    EXPECT_FALSE(TipShown());

    Hover({60, 20});
    ASSERT_TRUE(TipShown());
    Leave();
    EXPECT_FALSE(TipShown());

    // A tip that changes under the mouse follows at once; removing it hides the window.
    Hover({60, 20});
    // Changing the tip of the key under the cursor updates the text without another hover.
    kb->SetTipKey(4, QStringLiteral("Shortcut"), QString());
    EXPECT_TRUE(TipShown());
    EXPECT_EQ(TipText(), QStringLiteral("Shortcut"));
    kb->ResetTipKey(4);
    EXPECT_FALSE(TipShown());
    EXPECT_TRUE(kb->GetTipKey(4).isEmpty());
    EXPECT_EQ(kb->GetTipKey(41), QStringLiteral("Disabled"));

    // Closing the secondary windows hides it by caption.
    Hover({20, 20});
    ASSERT_TRUE(TipShown());
    // processEvents lets the hide go through before visibility is checked.
    Manager::FindWindow(QStringLiteral("KeyboardTip Window"))->ShowWindow(sw::kHide);
    QCoreApplication::processEvents();
    EXPECT_FALSE(TipShown());

    // With no argument, every tip is removed, so hovering A or Esc shows nothing.
    kb->ResetTipKey();
    Hover({60, 20});
    Hover({20, 20});
    EXPECT_FALSE(TipShown());
}

TEST_F(KeyboardCtrlTest, ClearItemEmptiesThePicture) {
    kb->SetSelectItem(4);
    kb->SetKeyCheck(4, true);
    kb->SetTipKey(4, QStringLiteral("Macro"));
    Hover({60, 20});
    ASSERT_TRUE(TipShown());
    // A single call hides the tip and drops the keys, selection and checks, so the click at
    // (60,20) afterwards finds no key.
    kb->ClearItem();
    EXPECT_FALSE(TipShown());
    EXPECT_EQ(kb->GetItemCount(), 0);
    EXPECT_EQ(kb->GetSelectItem(), 0);
    EXPECT_FALSE(kb->GetKeyCheck(4));
    Click({60, 20});
    EXPECT_TRUE(d.notes.empty());
    // A new layout starts afresh.
    kb->AddKeyItem(QStringLiteral("Q"), QString(), 20, Rect(50, 10, 80, 40));
    Click({60, 20});
    ASSERT_EQ(d.notes.size(), 1u);
    EXPECT_EQ(d.notes[0], (Note{kPictureId, ev::kClick, 20u}));
}

TEST_F(KeyboardCtrlTest, ADisabledPictureTakesNoClicksAndShowsNoTips) {
    kb->SetTipKey(4, QStringLiteral("Macro"));
    Hover({60, 20});
    ASSERT_TRUE(TipShown());
    // Disabling hides an open tip; clicks and hovers afterwards record no note, leave the
    // selection at 0 and show no tip.
    kb->SetEnabled(false);
    EXPECT_FALSE(TipShown());
    Click({60, 20});
    Click({90, 20}, Qt::RightButton);
    EXPECT_TRUE(d.notes.empty());
    EXPECT_EQ(kb->GetSelectItem(), 0);
    Hover({60, 20});
    EXPECT_FALSE(TipShown());

    kb->SetEnabled(true);
    Click({60, 20});
    ASSERT_EQ(d.notes.size(), 1u);
    EXPECT_EQ(d.notes[0], (Note{kPictureId, ev::kClick, 4u}));
}

}  // namespace
}  // namespace kv::test

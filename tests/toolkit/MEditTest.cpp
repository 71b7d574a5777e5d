/*
 * Tests the single-line MEdit and multi-line MTextEdit fields inside a TestDialog. Each test fills
 * the dialog's build callback, calls Make, activates the window, then drives the fields with QTest
 * or hand-built key and mouse events. It then checks the dialog's notes, which hold an id, an
 * event and a parameter. CaptureDialog also records the scan code and press flag of each captured
 * key, which the notes drop. EditFixture makes three fields in id order and clears the notes left
 * by activation, so each test sees only its own events.
 */
#include "TestDialog.h"

#include "toolkit/MEdit.h"
#include "toolkit/MTextEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace kv::test {
namespace {

using Note = TestDialog::Note;
// Control ids of the three fixture fields; tab order follows creation order, not these numbers.
constexpr int kFirst = 213;
constexpr int kSecond = 214;
constexpr int kThird = 223;

// Keeps the captured keys' press/release flag, which the plain notes leave out.
class CaptureDialog : public TestDialog {
public:
    // One captured key: in the expected lists, pressed is 1 for a press (auto-repeat included) and
    // 0 for a release.
    struct Captured {
        unsigned scanCode;
        LParam pressed;
        bool operator==(const Captured&) const = default;
    };
    std::vector<Captured> captured;

protected:
    // Records captured keys, then passes every message on to the base class so the ordinary notes
    // are still kept.
    int OnMessage(unsigned id, unsigned event, unsigned param, LParam lParam) override {
        if (event == ev::kKeyCaptured) {
            captured.push_back({param, lParam});
        }
        return TestDialog::OnMessage(id, event, param, lParam);
    }
};

// Three fields in a row, created in id order, in a shown and active dialog.
struct EditFixture {
    CaptureDialog dialog;
    // Null until Make runs the build callback; Ready tells whether all three were created.
    MEdit* edits[3] = {};

    EditFixture() {
        // The callback fills this fixture's own edits array through the reference capture, so the
        // fixture is used where it was built.
        dialog.build = [&](TestDialog& self) {
            const int ids[] = {kFirst, kSecond, kThird};
            for (int i = 0; i < 3; ++i) {
                // Rows are 40 pixels apart: 10..40, 50..80 and 90..120, each starting with the
                // text "10".
                edits[i] = self.CreateControlAs<MEdit>(QStringLiteral("MEdit"), ids[i],
                                                       Rect(10, 10 + 40 * i, 210, 40 + 40 * i), QStringLiteral("10"));
            }
        };
        dialog.Make();
        QWidget* window = dialog.GetSafeHwnd();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        // Activating the window gives a field the focus and leaves notes, which each test must not
        // see.
        dialog.notes.clear();
    }
    bool Ready() const { return edits[0] && edits[1] && edits[2]; }
    // A key as X11 delivers it, with its scan code, to whatever widget has the focus.
    static void SendKey(QEvent::Type type, int key, unsigned scanCode, const QString& text, bool autoRepeat = false) {
        // Sending to the focus widget delivers the key where a real keystroke would go. QTest's
        // helpers take a target but no native scan code, which is why the event is built by hand.
        QWidget* target = QApplication::focusWidget();
        // In a void helper a failed ASSERT only returns from the helper, so no null target is
        // used.
        ASSERT_NE(target, nullptr);
        QKeyEvent event(type, key, Qt::NoModifier, scanCode, 0, 0, text, autoRepeat);
        QApplication::sendEvent(target, &event);
    }
};

TEST(MEdit, TextFromTheDialogAndSetTextAreSilent) {
    EditFixture f;
    ASSERT_TRUE(f.Ready());
    EXPECT_EQ(f.edits[0]->GetClassName(), QStringLiteral("MEdit"));
    EXPECT_EQ(f.edits[0]->GetText(), QStringLiteral("10"));
    f.edits[0]->SetText(QStringLiteral("Shift"));
    EXPECT_EQ(f.edits[0]->GetText(), QStringLiteral("Shift"));
    // Editor() is the inner widget that holds the text, and SetText reaches it as well.
    EXPECT_EQ(f.edits[0]->Editor()->text(), QStringLiteral("Shift"));
    // Neither the text given at creation nor SetText leaves a note.
    EXPECT_TRUE(f.dialog.notes.empty());
}

TEST(MEdit, AnEditSessionReportsFocusChangesAndOneEnd) {
    struct Case {
        const char* name;
        std::function<void(EditFixture&)> act;  // runs with the first field focused
        std::vector<Note> expected;             // after the focus note of the first field
    };
    const Note change{kFirst, ev::kEditChange, 0};
    const Note end{kFirst, ev::kEditEnd, 0};
    const Note secondFocus{kSecond, ev::kEditFocus, 0};
    // In each expected list the first field ends once, at Enter or at focus loss, and never a
    // second time. Typing after Enter opens a new session and so a new end.
    const Case cases[] = {
        {"enter then tab away",
         [](EditFixture& f) {
             QTest::keyClicks(f.edits[0]->Editor(), QStringLiteral("5"));
             QTest::keyClick(f.edits[0]->Editor(), Qt::Key_Return);
             QTest::keyClick(f.edits[0]->Editor(), Qt::Key_Tab);
         },
         {change, end, secondFocus}},
        {"focus loss alone", [](EditFixture& f) { QTest::mouseClick(f.edits[1], Qt::LeftButton); }, {end, secondFocus}},
        {"enter twice",
         [](EditFixture& f) {
             QTest::keyClick(f.edits[0]->Editor(), Qt::Key_Return);
             QTest::keyClick(f.edits[0]->Editor(), Qt::Key_Return);
         },
         {end}},
        {"typing after enter opens a new session",
         [](EditFixture& f) {
             QTest::keyClick(f.edits[0]->Editor(), Qt::Key_Return);
             QTest::keyClicks(f.edits[0]->Editor(), QStringLiteral("7"));
             QTest::keyClick(f.edits[0]->Editor(), Qt::Key_Enter);
         },
         {end, change, end}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture for each case keeps one case's notes and focus out of the next.
        EditFixture f;
        ASSERT_TRUE(f.Ready());
        // Moving the focus to the third field first means the later click really changes the
        // focus. That yields the leading end and focus notes.
        f.edits[2]->setFocus();  // the window gave the first field the focus
        f.dialog.notes.clear();
        // A click at (4, 4) lands on the control's padding, not on the inner editor, and must
        // still focus the editor.
        QTest::mouseClick(f.edits[0], Qt::LeftButton, {}, QPoint(4, 4));  // on the padding
        EXPECT_TRUE(f.edits[0]->Editor()->hasFocus());
        c.act(f);
        // Leaving the third field ends its session, though nothing was typed there.
        std::vector<Note> expected = {{kThird, ev::kEditEnd, 0}, {kFirst, ev::kEditFocus, 0}};
        // Expected order for "enter then tab away": third ends, first focused, then change, end
        // and the second's focus.
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(f.dialog.notes, expected);
    }
}

TEST(MEdit, DigitsOnlyAndMaxLengthLimitWhatCanBeTyped) {
    struct Case {
        const char* typed;
        bool digitsOnly;
        int maxLength;
        const char* expected;
    };
    // A max length of 0 means no limit. Digits-only drops every non-digit, sign and decimal point
    // included, so "-4.5" gives "45".
    const Case cases[] = {
        {"12a3", true, 0, "123"},   {"-4.5", true, 0, "45"},      {"12345", true, 3, "123"},
        {"a1 b", false, 0, "a1 b"}, {"abcdef", false, 4, "abcd"},
    };
    EditFixture f;
    ASSERT_TRUE(f.Ready());
    // One field serves every case; its limits are set before it is emptied, and they apply only to
    // what is typed afterwards.
    MEdit& e = *f.edits[2];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        e.SetDigitsOnly(c.digitsOnly);
        e.SetMaxLength(c.maxLength);
        e.SetText({});
        e.setFocus();
        QTest::keyClicks(e.Editor(), QString::fromLatin1(c.typed));
        EXPECT_EQ(e.GetText(), QString::fromLatin1(c.expected));
    }
}

// In capture mode each press, auto-repeat included, and each release is reported with its scan
// code. The text and the other notes stay untouched until capture is turned off.
TEST(MEdit, CaptureModeReportsPressesAndReleasesWithTheScanCodeAndInsertsNothing) {
    EditFixture f;
    ASSERT_TRUE(f.Ready());
    MEdit& e = *f.edits[0];
    e.SetText(QStringLiteral("A"));
    e.SetKeyCapture(true);
    e.setFocus();
    f.dialog.notes.clear();
    // 38 is "a", 36 Return, 9 Escape on X11: Enter and Escape are keys like any other here.
    f.SendKey(QEvent::KeyPress, Qt::Key_A, 38, QStringLiteral("a"));
    f.SendKey(QEvent::KeyPress, Qt::Key_A, 38, QStringLiteral("a"), true);
    f.SendKey(QEvent::KeyRelease, Qt::Key_A, 38, QStringLiteral("a"));
    f.SendKey(QEvent::KeyPress, Qt::Key_Return, 36, QStringLiteral("\r"));
    f.SendKey(QEvent::KeyRelease, Qt::Key_Return, 36, QStringLiteral("\r"));
    f.SendKey(QEvent::KeyPress, Qt::Key_Escape, 9, {});
    // The auto-repeated press counts as a press (1), and Escape's release is never sent, so it has
    // no entry.
    const std::vector<CaptureDialog::Captured> expected = {{38, 1}, {38, 1}, {38, 0}, {36, 1}, {36, 0}, {9, 1}};
    EXPECT_EQ(f.dialog.captured, expected);
    EXPECT_EQ(e.GetText(), QStringLiteral("A"));
    for (const Note& n : f.dialog.notes) {
        EXPECT_EQ(n.event, ev::kKeyCaptured) << "no edit end or change while capturing";
    }

    // Tab still walks on and is not reported.
    f.dialog.captured.clear();
    // Tab is handed on to focus navigation even in capture mode, so the second field gets the
    // focus and nothing is recorded.
    f.SendKey(QEvent::KeyPress, Qt::Key_Tab, 23, QStringLiteral("\t"));
    EXPECT_TRUE(f.edits[1]->Editor()->hasFocus());
    EXPECT_TRUE(f.dialog.captured.empty());

    // Off again, typing works as before.
    e.SetKeyCapture(false);
    e.setFocus();
    // The cursor stays after "A", so the typed "b" is appended.
    QTest::keyClicks(e.Editor(), QStringLiteral("b"));
    EXPECT_EQ(e.GetText(), QStringLiteral("Ab"));
    EXPECT_TRUE(f.dialog.captured.empty());
}

// While grabbed, a field takes every key the window gets, even without the focus. The grab ends on
// GrabKeyboard(false), when the field is hidden, or when it is deleted.
TEST(MEdit, AGrabbedFieldGetsTheKeysOfTheWholeWindowUntilReleasedHiddenOrGone) {
    EditFixture f;
    ASSERT_TRUE(f.Ready());
    QWindow* window = f.dialog.GetSafeHwnd()->windowHandle();
    ASSERT_NE(window, nullptr);
    MEdit& e = *f.edits[0];
    e.SetKeyCapture(true);
    f.edits[2]->setFocus();  // the focus stays elsewhere
    e.GrabKeyboard(true);
    EXPECT_EQ(QWidget::keyboardGrabber(), e.Editor());
    // A key sent to the QWindow carries no native scan code, hence the zeros: one press, one
    // release.
    QTest::keyClick(window, Qt::Key_B);
    EXPECT_EQ(f.dialog.captured, (std::vector<CaptureDialog::Captured>{{0, 1}, {0, 0}}));
    EXPECT_TRUE(f.edits[2]->GetText() == QStringLiteral("10")) << "the focused field got nothing";

    e.GrabKeyboard(false);
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
    QTest::keyClick(window, Qt::Key_5);
    EXPECT_EQ(f.dialog.captured.size(), 2u);
    // After the grab ends, the key goes to the focused third field, so "10" becomes "105" and
    // nothing more is captured.
    EXPECT_EQ(f.edits[2]->GetText(), QStringLiteral("105"));

    e.GrabKeyboard(true);
    e.SetVisible(false);
    // Hiding the field drops the grab on its own, and IsKeyboardGrabbed agrees.
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
    EXPECT_FALSE(e.IsKeyboardGrabbed());

    e.SetVisible(true);
    e.GrabKeyboard(true);
    ASSERT_EQ(QWidget::keyboardGrabber(), e.Editor());
    // The pointer is cleared so nothing uses the deleted field afterwards. The grab must be gone
    // with it.
    delete f.edits[0];
    f.edits[0] = nullptr;
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
}

TEST(MEdit, TabFollowsCreationOrderAndSkipsADisabledField) {
    EditFixture f;
    ASSERT_TRUE(f.Ready());
    f.dialog.SetFocusControl(kFirst);
    EXPECT_TRUE(f.edits[0]->Editor()->hasFocus());
    // Each Tab is sent to whatever has the focus at that moment, as a user's would be.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(f.edits[1]->Editor()->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(f.edits[2]->Editor()->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_TRUE(f.edits[1]->Editor()->hasFocus());

    // Disabling the control also disables its inner editor, which is what lets focus navigation
    // skip it.
    f.edits[1]->SetEnabled(false);
    EXPECT_FALSE(f.edits[1]->Editor()->isEnabled());
    f.dialog.SetFocusControl(kFirst);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(f.edits[2]->Editor()->hasFocus());
    f.dialog.notes.clear();
    // A click on the disabled field neither moves the focus nor leaves a note.
    QTest::mouseClick(f.edits[1], Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_TRUE(f.edits[2]->Editor()->hasFocus()) << "a disabled field takes no focus";
    EXPECT_TRUE(f.dialog.notes.empty());
}

// The multi-line field: Enter is a line break there, never the dialog's Enter (a dialog's
// default button would store a text cut at its first line); Tab moves on.
TEST(MTextEdit, EnterBreaksTheLineTypingNotifiesAndTabMovesOn) {
    TestDialog dialog;
    MTextEdit* text = nullptr;
    MEdit* next = nullptr;
    dialog.build = [&](TestDialog& self) {
        text = self.CreateControlAs<MTextEdit>(QStringLiteral("MTextEdit"), kFirst, Rect(10, 10, 210, 90),
                                               QStringLiteral("start"));
        next = self.CreateControlAs<MEdit>(QStringLiteral("MEdit"), kSecond, Rect(10, 100, 210, 130));
    };
    dialog.Make();
    ASSERT_TRUE(text && next);
    QWidget* window = dialog.GetSafeHwnd();
    int defaults = 0;
    // A window-wide Return shortcut counts every Enter that reaches the dialog; it must stay at 0
    // while the multi-line field has the focus.
    auto* enter = new QShortcut(QKeySequence(Qt::Key_Return), window);
    QObject::connect(enter, &QShortcut::activated, [&] { ++defaults; });
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_EQ(text->GetText(), QStringLiteral("start"));
    // The notes are cleared after SetText, so the last note checked later comes from typing.
    text->SetText(QStringLiteral("Olá"));
    dialog.notes.clear();

    text->Editor()->setFocus();
    // With the cursor at the end, Return adds a new line after "Olá" instead of splitting it.
    text->Editor()->moveCursor(QTextCursor::End);
    QTest::keyClick(text->Editor(), Qt::Key_Return);
    QTest::keyClicks(text->Editor(), QStringLiteral("mundo"));
    EXPECT_EQ(text->GetText(), QStringLiteral("Olá\nmundo"));
    EXPECT_EQ(defaults, 0) << "Enter stayed in the field";
    ASSERT_FALSE(dialog.notes.empty());
    // Typing leaves change notes with parameter 0; only the last one is checked, since the count
    // depends on how many keys were typed.
    EXPECT_EQ(dialog.notes.back(), (Note{kFirst, ev::kEditChange, 0}));

    // Tab in the multi-line field moves the focus on and inserts no tab character.
    QTest::keyClick(text->Editor(), Qt::Key_Tab);
    EXPECT_TRUE(next->Editor()->hasFocus());
    EXPECT_EQ(text->GetText(), QStringLiteral("Olá\nmundo")) << "no tab typed";
}

}  // namespace
}  // namespace kv::test

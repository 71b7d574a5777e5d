/*
 * Tests DListBox through ListFixture, a shown and active TestDialog holding one list of "Profile
 * n" items. Tests drive the list by program calls, clicks at item centres, keys, wheel events and
 * its inline QLineEdit editor, then compare the dialog's notes (id, event, param). The rule
 * throughout is that user input notifies and program calls do not. They cover storing items and
 * how deletion moves the selection, clicks, key navigation, the Delete key, the rename editor's
 * lifecycle, the disabled state, scrolling, and a context menu opened by the owner from a
 * right-click note.
 */
#include "TestDialog.h"

#include "toolkit/DListBox.h"
#include "toolkit/Manager.h"
#include "toolkit/MenuWnd.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <climits>

namespace kv::test {
namespace {

using Note = TestDialog::Note;
// Every fixture's list uses this id, which the expected notes name.
constexpr int kListId = 66;
// UINT_MAX is what index -1 becomes in the unsigned note parameter.
constexpr unsigned kNoIndex = UINT_MAX;  // -1 as a notification param

// A shown dialog with the list (200 x 180, items 36 high) holding "Profile 1".."Profile n"
// with data 11, 12, ...
struct ListFixture {
    TestDialog dialog;
    // Stays null if the build failed; each test asserts on it before use.
    DListBox* list = nullptr;

    // items sets how many profiles are added; edit sets whether inline renaming is allowed.
    explicit ListFixture(int items = 3, bool edit = true) {
        // The build runs during Make, so list is set before Make returns.
        dialog.build = [&](TestDialog& self) {
            // 10 to 210 by 10 to 190 gives the 200 x 180 list.
            list = self.CreateControlAs<DListBox>(QStringLiteral("DListBox"), kListId, Rect(10, 10, 210, 190));
        };
        dialog.Make();
        // Without a list nothing below can run; the test's ASSERT_NE reports the failure.
        if (!list) {
            return;
        }
        list->EnableEdit(edit);
        list->SetEditImage(QStringLiteral("img_edit.png"));
        list->SetItemIcon(QStringLiteral("icon//icon_circle.png"));
        for (int i = 0; i < items; ++i) {
            // Item i gets text "Profile i+1" and data 11 + i, so the third item holds 13.
            list->AddString(QStringLiteral("Profile %1").arg(i + 1), 11 + i);
        }
        QWidget* window = dialog.GetSafeHwnd();
        window->activateWindow();
        // Key events and focus reach the list only once the window is active.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        // Setup must leave no notes, so each test's expectations start from an empty list.
        dialog.notes.clear();
    }
    void Click(int index, Qt::MouseButton button = Qt::LeftButton) {
        // Clicks land at the centre of the item's current rectangle, which follows scrolling.
        QTest::mouseClick(list, button, {}, list->ItemRect(index).center());
    }
    void Key(Qt::Key key) { QTest::keyClick(list, key); }
};

// Items keep their text and data, out-of-range queries give neutral values, deleting moves the
// selection with its item or clears it, and program calls never notify.
TEST(DListBox, ItemsKeepTextAndDataAndDeletingMovesTheSelectionWithItsItem) {
    ListFixture f(4);
    ASSERT_NE(f.list, nullptr);
    DListBox& l = *f.list;
    EXPECT_EQ(l.GetClassName(), QStringLiteral("DListBox"));
    EXPECT_EQ(l.GetCount(), 4);
    // AddString returns the new item's index: 4 after four items.
    EXPECT_EQ(l.AddString(QStringLiteral("Last"), 99), 4);
    EXPECT_EQ(l.GetItemText(4), QStringLiteral("Last"));
    EXPECT_EQ(l.GetItemData(4), 99);
    // Data 13 belongs to "Profile 3" at index 2.
    EXPECT_EQ(l.FindItemData(13), 2);
    EXPECT_EQ(l.FindItemData(5), -1);
    // Past the end, the text is empty and the data at -1 is 0.
    EXPECT_EQ(l.GetItemText(5), QString());
    EXPECT_EQ(l.GetItemData(-1), 0);
    EXPECT_EQ(l.GetCurSel(), -1);
    EXPECT_EQ(l.GetCurData(), 0);

    EXPECT_TRUE(l.ModifyItemString(1, QStringLiteral("Renamed")));
    EXPECT_EQ(l.GetItemText(1), QStringLiteral("Renamed"));
    // Index 7 is past the five items, so renaming fails.
    EXPECT_FALSE(l.ModifyItemString(7, QStringLiteral("none")));

    EXPECT_TRUE(l.SetCurData(13));
    EXPECT_EQ(l.GetCurSel(), 2);
    EXPECT_EQ(l.GetCurData(), 13);
    EXPECT_FALSE(l.SetCurData(404));
    EXPECT_EQ(l.GetCurSel(), 2);  // unknown data leaves the selection alone

    struct Case {
        int selected;
        int deleted;
        int selectedAfter;
    };
    // Profiles 11..14 and "Last" 99; each case starts from a fresh copy of that list.
    const Case cases[] = {{2, 0, 1}, {2, 3, 2}, {2, 2, -1}, {-1, 1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "selected " << c.selected << ", deleted " << c.deleted);
        l.DeleteAllItems();
        for (int data : {11, 12, 13, 14, 99}) {
            l.AddString(QString::number(data), data);
        }
        l.SetCurSel(c.selected);
        // Recorded so the test can confirm the selection still points at the same item after the
        // shift.
        const int selectedData = l.GetCurData();
        EXPECT_TRUE(l.DeleteItem(c.deleted));
        EXPECT_EQ(l.GetCount(), 4);
        EXPECT_EQ(l.GetCurSel(), c.selectedAfter);
        if (c.selectedAfter >= 0) {
            EXPECT_EQ(l.GetCurData(), selectedData);
        }
    }
    // Four items remain from the last case, so index 4 is out of range.
    EXPECT_FALSE(l.DeleteItem(4));
    l.DeleteAllItems();
    EXPECT_EQ(l.GetCount(), 0);
    EXPECT_EQ(l.GetCurSel(), -1);
    EXPECT_TRUE(f.dialog.notes.empty()) << "program calls do not notify";
}

// Left and right clicks select the hit item and focus the list; a left click notifies only on a
// change, a right click always notifies kRightClick, and below the last item only the right press
// notifies, with kNoIndex.
TEST(DListBox, ClicksSelectAndNotifyWithTheItemIndex) {
    ListFixture f(3);
    ASSERT_NE(f.list, nullptr);
    f.Click(1);
    EXPECT_EQ(f.list->GetCurSel(), 1);
    // A click also gives the list the keyboard focus.
    EXPECT_EQ(QApplication::focusWidget(), f.list);
    f.Click(1);  // no change, no news
    f.Click(2, Qt::RightButton);
    EXPECT_EQ(f.list->GetCurSel(), 2);
    f.Click(2, Qt::RightButton);
    // The right click on 2 first changes the selection (kClick 2), then asks for a menu
    // (kRightClick 2); the repeat sends only the kRightClick.
    const std::vector<Note> expected = {{kListId, ev::kClick, 1},
                                        {kListId, ev::kClick, 2},
                                        {kListId, ev::kRightClick, 2},
                                        {kListId, ev::kRightClick, 2}};
    EXPECT_EQ(f.dialog.notes, expected);

    // Below the last item: a left press changes nothing, a right press still asks for a menu.
    f.dialog.notes.clear();
    // Items are 36 high, so item 2 ends at 107 and y 127 is empty space inside the 180 high list.
    const QPoint below(50, f.list->ItemRect(2).bottom() + 20);
    QTest::mouseClick(f.list, Qt::LeftButton, {}, below);
    QTest::mouseClick(f.list, Qt::RightButton, {}, below);
    EXPECT_EQ(f.list->GetCurSel(), 2);
    EXPECT_EQ(f.dialog.notes, (std::vector<Note>{{kListId, ev::kRightClick, kNoIndex}}));
}

// Arrow, Home, End and page keys move the selection within 0 to 4, stop at the ends, and notify
// kClick only when the selection changes; Enter does nothing.
TEST(DListBox, ArrowKeysMoveTheSelectionAndNotifyAsAClickDoes) {
    struct Case {
        const char* name;
        int start;
        Qt::Key key;
        int expected;  // selection after the key; a change notifies event 2
    };
    const Case cases[] = {
        {"down", 1, Qt::Key_Down, 2},
        {"up", 1, Qt::Key_Up, 0},
        {"down at the end", 4, Qt::Key_Down, 4},
        {"up at the top", 0, Qt::Key_Up, 0},
        {"down from none", -1, Qt::Key_Down, 0},
        {"home", 3, Qt::Key_Home, 0},
        {"end", 1, Qt::Key_End, 4},
        {"page down", 0, Qt::Key_PageDown, 4},
        {"page up", 4, Qt::Key_PageUp, 0},
        {"enter does nothing", 2, Qt::Key_Return, 2},
    };
    ListFixture f(5);
    ASSERT_NE(f.list, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from its own selection with no notes left over.
        f.list->SetCurSel(c.start);
        f.dialog.notes.clear();
        f.Key(c.key);
        EXPECT_EQ(f.list->GetCurSel(), c.expected);
        if (c.expected != c.start) {
            EXPECT_EQ(f.dialog.notes, (std::vector<Note>{{kListId, ev::kClick, static_cast<unsigned>(c.expected)}}));
        } else {
            EXPECT_TRUE(f.dialog.notes.empty());
        }
    }
}

// Delete notifies kDeleteKey with the selected index only when something is selected, and removes
// nothing itself.
TEST(DListBox, TheDeleteKeyAsksTheOwnerOnlyWithASelection) {
    ListFixture f(3);
    ASSERT_NE(f.list, nullptr);
    f.Key(Qt::Key_Delete);
    EXPECT_TRUE(f.dialog.notes.empty());
    f.list->SetCurSel(2);
    f.Key(Qt::Key_Delete);
    EXPECT_EQ(f.dialog.notes, (std::vector<Note>{{kListId, ev::kDeleteKey, 2}}));
    EXPECT_EQ(f.list->GetCount(), 3) << "the owner decides";
}

// Enter commits the editor's text and notifies kEditEnd with the index; Escape restores the old
// text silently; both close the editor, return focus to the list and keep the selection.
TEST(DListBox, EnterKeepsTheEditedTextAndEscapeRestoresIt) {
    for (bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "enter" : "escape");
        // A fresh list per pass, so the Escape pass starts with "Profile 2" again.
        ListFixture f(3);
        ASSERT_NE(f.list, nullptr);
        f.list->SetCurSel(1);
        // The editor opens on the selected item, index 1.
        ASSERT_TRUE(f.list->ShowEdit());
        // The page focuses the list right after opening the editor; the edit must survive.
        f.dialog.SetFocusControl(kListId);
        QLineEdit* editor = f.list->Editor();
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(f.list->IsEditing());
        EXPECT_TRUE(editor->isVisible());
        EXPECT_TRUE(editor->hasFocus());
        // The editor opens with the whole old text selected, so typing replaces it.
        EXPECT_EQ(editor->selectedText(), QStringLiteral("Profile 2"));
        QTest::keyClicks(editor, QStringLiteral("Work"));  // replaces the selected text
        // GetEditText follows the editor's live text before the edit ends.
        EXPECT_EQ(f.list->GetEditText(), QStringLiteral("Work"));
        QTest::keyClick(editor, accept ? Qt::Key_Return : Qt::Key_Escape);
        EXPECT_FALSE(f.list->IsEditing());
        EXPECT_FALSE(editor->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), f.list);
        if (accept) {
            EXPECT_EQ(f.list->GetItemText(1), QStringLiteral("Work"));
            EXPECT_EQ(f.list->GetEditText(), QStringLiteral("Work"));
            EXPECT_EQ(f.dialog.notes, (std::vector<Note>{{kListId, ev::kEditEnd, 1}}));
        } else {
            EXPECT_EQ(f.list->GetItemText(1), QStringLiteral("Profile 2"));
            EXPECT_TRUE(f.dialog.notes.empty());
        }
        EXPECT_EQ(f.list->GetCurSel(), 1);
    }
}

// Focus moving elsewhere commits the typed text; clicking another item commits it too, notifying
// the rename before the selection change.
TEST(DListBox, LosingFocusOrClickingAnotherItemEndsTheEditWithItsText) {
    ListFixture f(3);
    ASSERT_NE(f.list, nullptr);
    // A second list, added after Make, serves as somewhere else to put the focus.
    MControl* other = f.dialog.CreateControl(QStringLiteral("DListBox"), 67, Rect(220, 10, 300, 100));
    ASSERT_NE(other, nullptr);
    f.list->SetCurSel(0);
    ASSERT_TRUE(f.list->ShowEdit());
    QTest::keyClicks(f.list->Editor(), QStringLiteral("Game"));
    other->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(f.list->IsEditing());
    EXPECT_EQ(f.list->GetItemText(0), QStringLiteral("Game"));
    EXPECT_EQ(QApplication::focusWidget(), other);

    f.dialog.notes.clear();
    ASSERT_TRUE(f.list->ShowEdit());
    QTest::keyClicks(f.list->Editor(), QStringLiteral("Desk"));
    // Clicking item 2 while item 0 is being edited.
    f.Click(2);
    EXPECT_EQ(f.list->GetItemText(0), QStringLiteral("Desk"));
    EXPECT_EQ(f.list->GetCurSel(), 2);
    // The rename is reported before the selection moves, with the renamed item's index.
    EXPECT_EQ(f.dialog.notes, (std::vector<Note>{{kListId, ev::kEditEnd, 0}, {kListId, ev::kClick, 2}}));
}

// F2 and ShowEdit open the editor only when editing is enabled and an item is selected, and
// opening it notifies nothing.
TEST(DListBox, F2OpensTheEditorOnlyWhenEditingIsOnAndAnItemIsSelected) {
    struct Case {
        const char* name;
        bool editEnabled;
        int selected;
        bool opens;
    };
    const Case cases[] = {
        {"enabled, selected", true, 1, true},
        {"edit disabled", false, 1, false},
        {"nothing selected", true, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListFixture f(3, c.editEnabled);
        ASSERT_NE(f.list, nullptr);
        f.list->SetCurSel(c.selected);
        EXPECT_EQ(f.list->ShowEdit(), c.opens);
        // Closes anything ShowEdit opened, so F2 is tested on its own.
        f.list->EndEdit(false);
        // The list needs the focus to receive F2.
        f.list->setFocus();
        f.Key(Qt::Key_F2);
        EXPECT_EQ(f.list->IsEditing(), c.opens);
        if (c.opens) {
            EXPECT_EQ(f.list->Editor()->selectedText(), QStringLiteral("Profile 2"));
        }
        EXPECT_TRUE(f.dialog.notes.empty());
    }
}

// Deleting an item mid-edit closes the editor without applying its text or notifying.
TEST(DListBox, ChangingTheItemsDuringAnEditCancelsItSilently) {
    ListFixture f(3);
    ASSERT_NE(f.list, nullptr);
    f.list->SetCurSel(1);
    ASSERT_TRUE(f.list->ShowEdit());
    QTest::keyClicks(f.list->Editor(), QStringLiteral("Gone"));
    f.list->DeleteItem(0);
    EXPECT_FALSE(f.list->IsEditing());
    // "Profile 2" has moved to index 0 with its old text.
    EXPECT_EQ(f.list->GetItemText(0), QStringLiteral("Profile 2"));
    EXPECT_TRUE(f.dialog.notes.empty());
}

// A disabled list ignores clicks and keys and refuses to open the editor; disabling it mid-edit
// commits the typed text and notifies kEditEnd as losing focus does.
TEST(DListBox, ADisabledListTakesNoInput) {
    ListFixture f(3);
    ASSERT_NE(f.list, nullptr);
    f.list->SetCurSel(0);
    f.list->SetEnabled(false);
    f.Click(1);
    f.Click(2, Qt::RightButton);
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_End, Qt::Key_Delete, Qt::Key_F2}) {
        f.Key(key);
    }
    EXPECT_FALSE(f.list->ShowEdit());
    EXPECT_FALSE(f.list->IsEditing());
    EXPECT_EQ(f.list->GetCurSel(), 0);
    EXPECT_TRUE(f.dialog.notes.empty());

    // Disabling the list while it edits keeps the typed text, as leaving it would.
    f.list->SetEnabled(true);
    // Re-enabled, the editor opens on item 0, which is still selected.
    ASSERT_TRUE(f.list->ShowEdit());
    QTest::keyClicks(f.list->Editor(), QStringLiteral("Kept"));
    f.list->SetEnabled(false);
    EXPECT_FALSE(f.list->IsEditing());
    EXPECT_EQ(f.list->GetItemText(0), QStringLiteral("Kept"));
    EXPECT_EQ(f.dialog.notes, (std::vector<Note>{{kListId, ev::kEditEnd, 0}}));
}

// The wheel moves one item per notch, clicks hit the scrolled item, End and Home scroll to the
// ends, and the offset never goes below 0 or past the last item.
TEST(DListBox, TheWheelAndTheKeysScrollLongListsAndClicksHitTheScrolledItem) {
    ListFixture f(12);  // 12 x 36 px in a 180 px list
    ASSERT_NE(f.list, nullptr);
    ASSERT_EQ(f.list->GetItemHeight(), 36);
    const QPoint inside(60, 60);
    // A delta of -240 is two notches of 120 downward.
    QWheelEvent down(QPointF(inside), QPointF(f.list->mapToGlobal(inside)), QPoint(), QPoint(0, -240), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(f.list, &down);
    EXPECT_EQ(f.list->GetTopOffset(), 72);  // two notches, one item each
    // With the offset at 72, y 5 is content y 77, inside item 2 (72 to 107).
    QTest::mouseClick(f.list, Qt::LeftButton, {}, QPoint(60, 5));
    EXPECT_EQ(f.list->GetCurSel(), 2);

    f.Key(Qt::Key_End);
    EXPECT_EQ(f.list->GetCurSel(), 11);
    // 432 - 180 = 252: the last item sits at the bottom edge.
    EXPECT_EQ(f.list->GetTopOffset(), 12 * 36 - 180);  // the last item in view, nothing past it
    f.Key(Qt::Key_Home);
    EXPECT_EQ(f.list->GetTopOffset(), 0);

    // Ten notches up from offset 0 must stay at 0.
    QWheelEvent up(QPointF(inside), QPointF(f.list->mapToGlobal(inside)), QPoint(), QPoint(0, 1200), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(f.list, &up);
    EXPECT_EQ(f.list->GetTopOffset(), 0);
}

// The owner opens a MenuWnd while handling the right-click note; the command it picks is posted
// back to the dialog, and the selection remains on the clicked item.
TEST(DListBox, ARightClickMenuOpenedByTheOwnerPostsItsCommand) {
    ListFixture f(3);
    ASSERT_NE(f.list, nullptr);
    constexpr unsigned kListMenu = 1827;
    unsigned chosen = 0;
    // Runs for every note; only kRightClick opens the menu, at the cursor.
    f.dialog.onNote = [&](TestDialog& self, const Note& note) {
        if (note.event == ev::kRightClick) {
            MenuWnd menu;
            if (menu.Create(&self, QCursor::pos(), kListMenu, {}, 30, 200)) {
                menu.AddItem(610, QStringLiteral("Paste"));
                // Track does not return until the menu ends, so the choice of row 0 is queued to
                // run while it tracks.
                QTimer::singleShot(0, [&] { menu.ChooseIndex(0); });
                chosen = menu.Track();
            }
        }
        return 1;
    };
    f.Click(1, Qt::RightButton);
    EXPECT_EQ(chosen, 610u);
    // The post arrives later, so the test spins until a message is there.
    ASSERT_TRUE(SpinUntil([&] { return !f.dialog.messages.empty(); }));
    EXPECT_EQ(f.dialog.messages.back().message, kListMenu);
    EXPECT_EQ(f.dialog.messages.back().lParam, 610);
    EXPECT_EQ(f.list->GetCurSel(), 1);
}

}  // namespace
}  // namespace kv::test

/*
 * Drives CRecordList inside a TestDialog through its program interface, mouse, keyboard, wheel and
 * painting, and checks its rows, selection, scroll offset and the notes the dialog collects.
 * ListFixture builds a dialog holding one list, fills it and clears dialog.notes, so each test
 * compares only the notifications it causes. Program calls such as SwapItem or SetCurSel are
 * expected to send nothing, while user clicks and keys send kSelChange, kDeleteKey or kEditEnd
 * with the row. Painting is checked by rendering onto a transparent image and counting the pixels
 * that get alpha.
 */
#include "TestDialog.h"

#include "toolkit/CRecordList.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace kv::test {
namespace {

using Note = TestDialog::Note;
// Every expected note carries this id, so notes from the second list in the editor test would not
// match.
constexpr int kListId = 242;
// The action codes are plain ints, so a type other than press or release, such as 7, can be added
// too.
constexpr int kPress = CRecordList::kPress;
constexpr int kRelease = CRecordList::kRelease;

// A shown, active dialog with the list at (10, 10), 320 x 150 (rows 30 high: five in view),
// columns at 12 / 150 / 230, holding `rows` events "K0".."Kn" alternating press and release,
// with delays 10, 20, ...
struct ListFixture {
    TestDialog dialog;
    CRecordList* list = nullptr;

    explicit ListFixture(int rows = 4) {
        // The build callback runs inside Make, so list is set only once Make returns. A null list
        // means the control was not created, and every test asserts on that.
        dialog.build = [&](TestDialog& self) {
            list = self.CreateControlAs<CRecordList>(QStringLiteral("CRecordList"), kListId, Rect(10, 10, 330, 160));
        };
        dialog.Make();
        if (!list) {
            return;
        }
        list->SetColumns(12, 150, 230);
        for (int i = 0; i < rows; ++i) {
            // Odd rows are releases. Row i gets key code 65 + i and delay 10 * (i + 1), so row 1
            // holds 20, the value the editor tests expect to find selected.
            list->AddString(QStringLiteral("K%1").arg(i), i % 2 ? kRelease : kPress, 65 + i, 10 * (i + 1));
        }
        list->EnsureVisible(0);  // adding scrolled to the last row
        QWidget* window = dialog.GetSafeHwnd();
        // The window is activated and awaited so that key clicks reach the list and the focus
        // checks hold.
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        // Notes raised while building and filling are dropped, so each test starts with none.
        dialog.notes.clear();
    }
    QStringList Labels() const {
        QStringList labels;
        for (const RecordItem& item : list->GetRecordItems()) labels << item.desc;
        return labels;
    }
    QPoint DelayPoint(int row) const { return list->DelayRect(row).center(); }
    // x = 20 lies between the column edges at 12 and 150, in the key column, where a double click
    // selects without opening the delay editor.
    QPoint KeyPoint(int row) const { return QPoint(20, list->ItemRect(row).center().y()); }
};

// Each case refills the list with K0..K3 (all presses, delays 0..3) and a chosen selection, runs
// one operation and checks the result, the labels and where the selection ends. A swap carries the
// selection with its row, a delete before it shifts it up, and deleting the selected row leaves
// none (-1).
TEST(CRecordList, EditingOperationsKeepTheRowsAndTheSelectionTogether) {
    struct Case {
        const char* name;
        int selected;
        std::function<bool(CRecordList&)> op;
        bool result;
        const char* labels;  // K0..K3 after the operation, by their digits
        int selectedAfter;
    };
    const Case cases[] = {
        {"swap moves the selection with its row", 1, [](CRecordList& l) { return l.SwapItem(1, 2); }, true, "0213", 2},
        {"swap with the selected as second", 2, [](CRecordList& l) { return l.SwapItem(1, 2); }, true, "0213", 1},
        {"swap of others", 0, [](CRecordList& l) { return l.SwapItem(3, 2); }, true, "0132", 0},
        {"swap out of range", 1, [](CRecordList& l) { return l.SwapItem(1, 4); }, false, "0123", 1},
        {"delete before the selection", 2, [](CRecordList& l) { return l.DeleteItem(0); }, true, "123", 1},
        {"delete after the selection", 1, [](CRecordList& l) { return l.DeleteItem(3); }, true, "012", 1},
        {"delete the selection", 1, [](CRecordList& l) { return l.DeleteItem(1); }, true, "023", -1},
        {"delete out of range", 1, [](CRecordList& l) { return l.DeleteItem(-1); }, false, "0123", 1},
        {"insert before the selection", 1,
         [](CRecordList& l) {
             l.InsertItem(0, {QStringLiteral("K9"), kPress, 1, 5});
             return true;
         },
         true, "90123", 2},
        {"insert past the end appends", 3,
         [](CRecordList& l) {
             l.InsertItem(40, {QStringLiteral("K9"), kPress, 1, 5});
             return true;
         },
         true, "01239", 3},
    };
    // The list is built once and reused; DeleteAllItems at the start of each case resets its rows.
    ListFixture f(4);
    ASSERT_NE(f.list, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.list->DeleteAllItems();
        for (int i = 0; i < 4; ++i) {
            f.list->AddString(QStringLiteral("K%1").arg(i), kPress, 65 + i, i);
        }
        f.list->SetCurSel(c.selected);
        EXPECT_EQ(c.op(*f.list), c.result);
        QStringList expected;
        // Each digit becomes one label, so "0213" expects K0, K2, K1, K3.
        for (QChar digit : QString::fromLatin1(c.labels)) expected << QStringLiteral("K") + digit;
        EXPECT_EQ(f.Labels(), expected);
        EXPECT_EQ(f.list->GetCurSel(), c.selectedAfter);
    }
    // The loop uses only program calls, so not one note may have been collected.
    EXPECT_TRUE(f.dialog.notes.empty()) << "program calls do not notify";
}

// UpdateDelayTime sets the delay of the last row and does nothing on an empty list. SetItemDelay
// sets a given row and ignores an index past the end. GetItem past the end returns a default
// RecordItem.
TEST(CRecordList, DelaysAreSetOnTheLastOrAGivenRow) {
    ListFixture f(0);
    ASSERT_NE(f.list, nullptr);
    f.list->UpdateDelayTime(99);  // nothing to update
    EXPECT_EQ(f.list->GetCount(), 0);
    // AddString returns the index of the new row, here 0 and then 1.
    EXPECT_EQ(f.list->AddString(QStringLiteral("A"), kPress, 65, 0), 0);
    EXPECT_EQ(f.list->AddString(QStringLiteral("A"), kRelease, 65, 0), 1);
    f.list->UpdateDelayTime(120);
    f.list->SetItemDelay(0, 35);
    f.list->SetItemDelay(5, 1);  // ignored
    const std::vector<RecordItem> expected = {{QStringLiteral("A"), kPress, 65, 35},
                                              {QStringLiteral("A"), kRelease, 65, 120}};
    EXPECT_EQ(f.list->GetRecordItems(), expected);
    EXPECT_EQ(f.list->GetItem(1), expected[1]);
    // Only rows 0 and 1 exist, so row 2 is expected to come back as a value-initialised
    // RecordItem.
    EXPECT_EQ(f.list->GetItem(2), RecordItem{});
}

// Eight rows with five in view allow paging and scrolling. Each key case starts from a set
// selection and clears the notes first, so a kSelChange with the new row is expected only when the
// row changes.
TEST(CRecordList, ClicksAndKeysSelectAndNotify) {
    ListFixture f(8);
    ASSERT_NE(f.list, nullptr);
    QTest::mouseClick(f.list, Qt::LeftButton, {}, f.KeyPoint(1));
    QTest::mouseClick(f.list, Qt::LeftButton, {}, f.KeyPoint(1));  // no change, no news
    EXPECT_EQ(f.list->GetCurSel(), 1);
    EXPECT_EQ(QApplication::focusWidget(), f.list);
    // Only the first click changed the selection, so only one note is expected.
    EXPECT_EQ(f.dialog.notes, (std::vector<Note>{{kListId, ev::kSelChange, 1}}));

    struct Case {
        const char* name;
        int start;
        Qt::Key key;
        int expected;
    };
    const Case cases[] = {
        {"down", 1, Qt::Key_Down, 2},
        {"up", 1, Qt::Key_Up, 0},
        {"up at the top", 0, Qt::Key_Up, 0},
        {"down at the end", 7, Qt::Key_Down, 7},
        {"down from none", -1, Qt::Key_Down, 0},
        {"page down", 0, Qt::Key_PageDown, 5},
        {"page up", 7, Qt::Key_PageUp, 2},
        {"home", 4, Qt::Key_Home, 0},
        {"end", 2, Qt::Key_End, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.list->SetCurSel(c.start);
        f.dialog.notes.clear();
        QTest::keyClick(f.list, c.key);
        EXPECT_EQ(f.list->GetCurSel(), c.expected);
        // Keys that leave the selection where it is, at the top or at the end, must not notify.
        if (c.expected != c.start) {
            EXPECT_EQ(f.dialog.notes,
                      (std::vector<Note>{{kListId, ev::kSelChange, static_cast<unsigned>(c.expected)}}));
        } else {
            EXPECT_TRUE(f.dialog.notes.empty());
        }
        // After each move the selected row must lie within the list's height, so the list scrolled
        // it into view. For example, page down to row 5 needs a scroll, because rows 0..4 fill the
        // 150-pixel view.
        const QRect row = f.list->ItemRect(f.list->GetCurSel());
        EXPECT_TRUE(row.top() >= 0 && row.bottom() < f.list->height()) << "the selected row is in view";
    }

    // Delete asks the owner, and only with a selection.
    f.list->SetCurSel(-1);
    f.dialog.notes.clear();
    // With no selection Delete is expected to do nothing; the one expected note comes from the
    // second press, on row 3.
    QTest::keyClick(f.list, Qt::Key_Delete);
    f.list->SetCurSel(3);
    QTest::keyClick(f.list, Qt::Key_Delete);
    EXPECT_EQ(f.dialog.notes, (std::vector<Note>{{kListId, ev::kDeleteKey, 3}}));
    EXPECT_EQ(f.list->GetCount(), 8) << "the owner deletes";
}

// Each case builds a fresh fixture of three rows plus a second list to take the focus. It opens
// the delay editor on row 1 (delay 20, fully selected), clears it, types, and ends by a key or by
// a focus change. A typed value, even one with letters dropped ("1x2" gives 12), is stored and
// notified. Escape or empty text keeps 20 and sends nothing.
TEST(CRecordList, TheDelayEditorStoresATypedValueAndKeepsTheOldOneOtherwise) {
    struct Case {
        const char* name;
        const char* typed;
        Qt::Key end;  // Qt::Key_unknown: the focus moves away
        int delay;
        bool notifies;
    };
    const Case cases[] = {
        {"enter stores", "250", Qt::Key_Return, 250, true},
        {"letters are not typed", "1x2", Qt::Key_Enter, 12, true},
        {"focus loss stores", "7", Qt::Key_unknown, 7, true},
        {"escape restores", "250", Qt::Key_Escape, 20, false},
        {"empty keeps the old value", "", Qt::Key_Return, 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListFixture f(3);
        ASSERT_NE(f.list, nullptr);
        // The second list only serves as a focus target for the case where the editor loses focus.
        MControl* other = f.dialog.CreateControl(QStringLiteral("CRecordList"), 243, Rect(10, 200, 200, 260));
        ASSERT_NE(other, nullptr);
        ASSERT_TRUE(f.list->ShowDelayEdit(1));
        QLineEdit* editor = f.list->Editor();
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(editor->hasFocus());
        EXPECT_EQ(editor->selectedText(), QStringLiteral("20"));
        // Backspace clears the selected "20", so the typed text stands alone.
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClicks(editor, QString::fromLatin1(c.typed));
        if (c.end == Qt::Key_unknown) {
            other->setFocus(Qt::TabFocusReason);
        } else {
            QTest::keyClick(editor, c.end);
            // Enter and Escape must hand the focus back to the list.
            EXPECT_EQ(QApplication::focusWidget(), f.list);
        }
        EXPECT_FALSE(f.list->IsEditing());
        EXPECT_FALSE(editor->isVisible());
        EXPECT_EQ(f.list->GetItem(1).delay, c.delay);
        // Row 0 keeps its delay of 10 in every case, so the editor writes only its own row.
        EXPECT_EQ(f.list->GetItem(0).delay, 10);
        if (c.notifies) {
            EXPECT_EQ(f.dialog.notes, (std::vector<Note>{{kListId, ev::kEditEnd, 1}}));
        } else {
            EXPECT_TRUE(f.dialog.notes.empty());
        }
    }
}

// A double click in the key column only selects. One on the delay column selects and opens the
// editor with that row's delay. F2 and Return open it on the selected row, and nothing opens with
// no selection or for a row past the end.
TEST(CRecordList, DoubleClickOnTheDelayF2AndEnterOpenTheEditor) {
    ListFixture f(3);
    ASSERT_NE(f.list, nullptr);
    QTest::mouseDClick(f.list, Qt::LeftButton, {}, f.KeyPoint(2));  // the key column: selects only
    EXPECT_EQ(f.list->GetCurSel(), 2);
    EXPECT_FALSE(f.list->IsEditing());

    QTest::mouseDClick(f.list, Qt::LeftButton, {}, f.DelayPoint(1));
    EXPECT_TRUE(f.list->IsEditing());
    EXPECT_EQ(f.list->GetCurSel(), 1);
    EXPECT_EQ(f.list->Editor()->text(), QStringLiteral("20"));
    QTest::keyClick(f.list->Editor(), Qt::Key_Escape);

    for (Qt::Key key : {Qt::Key_F2, Qt::Key_Return}) {
        f.list->SetCurSel(0);
        QTest::keyClick(f.list, key);
        ASSERT_TRUE(f.list->IsEditing());
        EXPECT_EQ(f.list->Editor()->text(), QStringLiteral("10"));
        QTest::keyClick(f.list->Editor(), Qt::Key_Escape);
    }
    f.list->SetCurSel(-1);
    QTest::keyClick(f.list, Qt::Key_F2);
    EXPECT_FALSE(f.list->IsEditing());
    // Only rows 0..2 exist, so row 3 is refused.
    EXPECT_FALSE(f.list->ShowDelayEdit(3));
    // The only notes are the two selection changes from the double clicks; the editors closed with
    // Escape and the SetCurSel calls add none.
    EXPECT_EQ(f.dialog.notes, (std::vector<Note>{{kListId, ev::kSelChange, 2}, {kListId, ev::kSelChange, 1}}));
}

TEST(CRecordList, LongRecordingsScrollToNewRowsAndByWheelAndBar) {
    ListFixture f(0);
    ASSERT_NE(f.list, nullptr);
    constexpr int kRows = 5000;
    for (int i = 0; i < kRows; ++i) {
        f.list->AddString(QStringLiteral("K"), i % 2 ? kRelease : kPress, 65, i);
    }
    // With rows 30 high and 150 pixels in view, the largest top offset is 5000 * 30 - 150 =
    // 149850, which puts the last row at the bottom.
    const int maxOffset = kRows * 30 - 150;
    EXPECT_EQ(f.list->GetTopOffset(), maxOffset) << "the newest row is in view";
    // The last row's point is in view only because adding rows scrolled to the newest one.
    QTest::mouseClick(f.list, Qt::LeftButton, {}, f.KeyPoint(kRows - 1));
    EXPECT_EQ(f.list->GetCurSel(), kRows - 1);

    const QPoint inside(60, 60);
    // An angle delta of 240 is two notches of 120. Each notch scrolls one 30-pixel row, so the
    // offset drops by 60.
    QWheelEvent up(QPointF(inside), QPointF(f.list->mapToGlobal(inside)), QPoint(), QPoint(0, 240), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(f.list, &up);
    EXPECT_EQ(f.list->GetTopOffset(), maxOffset - 60);  // two notches, a row each

    // Dragging the thumb of the bar to the top shows the first row.
    const int barX = f.list->width() - 4;
    // The press lands near the bottom of the bar, on the thumb, since the view is near the end;
    // dragging to y = 0 moves the thumb to the top.
    QTest::mousePress(f.list, Qt::LeftButton, {}, QPoint(barX, f.list->height() - 8));
    QTest::mouseMove(f.list, QPoint(barX, 0));
    QTest::mouseRelease(f.list, Qt::LeftButton, {}, QPoint(barX, 0));
    EXPECT_EQ(f.list->GetTopOffset(), 0);
    QTest::mouseClick(f.list, Qt::LeftButton, {}, QPoint(barX, f.list->height() - 3));  // the track pages
    // A click on the track below the thumb moves the view down one page of 150 pixels, the list's
    // height.
    EXPECT_EQ(f.list->GetTopOffset(), 150);
    EXPECT_EQ(f.list->GetCurSel(), kRows - 1) << "the bar does not select";
}

// Ink of the list drawn on a transparent image, per half of a rectangle.
struct Ink {
    int top = 0;
    int bottom = 0;
};
// The list is rendered with no background, so only pixels it paints get alpha above 0. Rows above
// the area's centre row count as top, and the rest count as bottom.
Ink InkIn(CRecordList& list, const QRect& area) {
    QImage image(list.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    list.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    Ink ink;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0) {
                (y < area.center().y() ? ink.top : ink.bottom) += 1;
            }
        }
    }
    return ink;
}

TEST(CRecordList, AnEmptyListDrawsNothingAndArrowsPointTheWayOfTheAction) {
    ListFixture f(0);
    ASSERT_NE(f.list, nullptr);
    const Ink empty = InkIn(*f.list, f.list->rect());
    // An empty list is expected to paint nothing at all, not even a background.
    EXPECT_EQ(empty.top + empty.bottom, 0);

    f.list->AddString(QStringLiteral("A"), kPress, 65, 10);
    f.list->AddString(QStringLiteral("A"), kRelease, 65, 10);
    // Type 7 is neither press nor release.
    f.list->AddString(QStringLiteral("A"), 7, 65, 10);
    // The arrow's head is on the side it points to: more ink there. Row 1 is shaded, so
    // compare against its plain background.
    auto actionCell = [&](int row) { return QRect(150, f.list->ItemRect(row).top() + 2, 20, 26); };
    // Row 0 is the press before the swap and the release after it, so both arrows are measured in
    // the same unshaded cell.
    const Ink press = InkIn(*f.list, actionCell(0));
    EXPECT_GT(press.bottom, press.top) << "press points down";
    f.list->SwapItem(0, 1);
    const Ink release = InkIn(*f.list, actionCell(0));
    EXPECT_GT(release.top, release.bottom) << "release points up";
    const Ink other = InkIn(*f.list, actionCell(2));
    // For a type that is not press or release, only some ink is required, in either half.
    EXPECT_GT(other.top + other.bottom, 0) << "other types show their number";
}

}  // namespace
}  // namespace kv::test

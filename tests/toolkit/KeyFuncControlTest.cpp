#include "TestDialog.h"

#include "toolkit/KeyFuncControl.h"

#include <QApplication>
#include <QHelpEvent>
#include <QSet>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <optional>

namespace kv::test {
namespace {

using Note = TestDialog::Note;

constexpr int kListId = 69;

// A dialog holding the function list; the default is a narrow list of one column, the
// page's own area is wide and low.
struct ListDialog {
    TestDialog d;
    KeyFuncControl* list = nullptr;

    explicit ListDialog(int height = 300, int width = 240) {
        d.build = [height, width](TestDialog& self) {
            auto* l = dynamic_cast<KeyFuncControl*>(
                self.CreateControl(QStringLiteral("KeyFuncControl"), kListId, Rect(10, 10, 10 + width, 10 + height)));
            ASSERT_NE(l, nullptr);
            l->SetSkin(QStringLiteral("img_customkey.png"), 4);
            l->InitItemInfo();
        };
        d.Make(std::max(400, width + 20), height + 20);
        list = d.GetControlAs<KeyFuncControl>(kListId);
    }
};

constexpr int kPageWidth = 920;
constexpr int kPageHeight = 320;

TEST(KeyFuncControl, BuiltInItemsSitInTheirGroups) {
    ListDialog w;
    struct Case {
        int value;
        int group;
        const char* desc;
    };
    const Case cases[] = {
        {4, KeyFuncControl::kLetters, "A"},
        {29, KeyFuncControl::kLetters, "Z"},
        {30, KeyFuncControl::kDigits, "1"},
        {39, KeyFuncControl::kDigits, "0"},
        {58, KeyFuncControl::kFunctionKeys, "F1"},
        {69, KeyFuncControl::kFunctionKeys, "F12"},
        {104, KeyFuncControl::kFunctionKeys, "F13"},
        {115, KeyFuncControl::kFunctionKeys, "F24"},
        {40, KeyFuncControl::kEditing, "Enter"},
        {76, KeyFuncControl::kEditing, "Delete"},
        {82, KeyFuncControl::kNavigation, "Up"},
        {78, KeyFuncControl::kNavigation, "Page Down"},
        {89, KeyFuncControl::kKeypad, "Keypad 1"},
        {88, KeyFuncControl::kKeypad, "Keypad Enter"},
        {224, KeyFuncControl::kModifiers, "Left Ctrl"},
        {231, KeyFuncControl::kModifiers, "Right Win"},
        {53, KeyFuncControl::kOtherKeys, "` ~"},
        {70, KeyFuncControl::kOtherKeys, "Print Screen"},
        {235, KeyFuncControl::kMedia, "Mute"},
        {247, KeyFuncControl::kBrowser, "Search"},
        {500, KeyFuncControl::kKeyboardFunctions, "Windows key lock"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const KeyFuncItem* it = w.list->GetItem(w.list->FindItem(c.value));
        ASSERT_NE(it, nullptr);
        EXPECT_EQ(it->group, c.group);
        EXPECT_EQ(it->desc, QString::fromUtf8(c.desc));
    }
    // Every code appears once, and the codes keep to their ranges: keys below 232, media
    // and browser 232..249, keyboard functions from 500.
    QSet<int> seen;
    for (int i = 0; i < w.list->GetItemCount(); ++i) {
        const KeyFuncItem* it = w.list->GetItem(i);
        SCOPED_TRACE(it->value);
        EXPECT_FALSE(seen.contains(it->value));
        seen.insert(it->value);
        EXPECT_FALSE(it->desc.isEmpty());
        if (it->group == KeyFuncControl::kMedia || it->group == KeyFuncControl::kBrowser) {
            EXPECT_TRUE(it->value >= 232 && it->value <= 249);
        } else if (it->group == KeyFuncControl::kKeyboardFunctions) {
            EXPECT_GE(it->value, 500);
        } else {
            EXPECT_TRUE(it->value >= 4 && it->value < 232);
        }
    }
    for (int code = 232; code <= 249; ++code) {
        EXPECT_GE(w.list->FindItem(code), 0) << code;
    }
    // Letters A..Z and F1..F24 are complete.
    for (int code = 4; code <= 29; ++code) {
        EXPECT_GE(w.list->FindItem(code), 0) << code;
    }
    for (int code : {58, 69, 104, 115}) {
        EXPECT_GE(w.list->FindItem(code), 0) << code;
    }
    // Headers come before their items: the letters group starts the list below its header.
    EXPECT_GT(w.list->ItemRect(w.list->FindItem(4)).top(), 0);
}

TEST(KeyFuncControl, CheckByItemDataMarksScrollsAndClears) {
    ListDialog w;
    KeyFuncControl* l = w.list;
    EXPECT_EQ(l->GetCheckedItem(), -1);
    // The last item lies far below the visible part; marking it scrolls it in.
    EXPECT_EQ(l->GetScrollPos(), 0);
    ASSERT_TRUE(l->SetItemCheckByItemData(249, 0, 0));
    const int i = l->FindItem(249);
    EXPECT_EQ(l->GetCheckedItem(), i);
    EXPECT_GT(l->GetScrollPos(), 0);
    const QRect r = l->ItemRect(i);
    EXPECT_GE(r.top(), 0);
    EXPECT_LE(r.bottom(), l->height());
    // Data of no item and all zero both clear the mark.
    EXPECT_FALSE(l->SetItemCheckByItemData(249, 1, 0));
    EXPECT_EQ(l->GetCheckedItem(), -1);
    ASSERT_TRUE(l->SetItemCheckByItemData(4, 0, 0));
    EXPECT_FALSE(l->SetItemCheckByItemData(0, 0, 0));
    EXPECT_EQ(l->GetCheckedItem(), -1);
    // Items with further values are told apart by them.
    const int a = l->AddItem(KeyFuncControl::kKeyboardFunctions, 600, 1, 0, QStringLiteral("a"));
    const int b = l->AddItem(KeyFuncControl::kKeyboardFunctions, 600, 2, 7, QStringLiteral("b"));
    EXPECT_TRUE(l->SetItemCheckByItemData(600, 2, 7));
    EXPECT_EQ(l->GetCheckedItem(), b);
    EXPECT_TRUE(l->SetItemCheckByItemData(600, 1, 0));
    EXPECT_EQ(l->GetCheckedItem(), a);
    // Marking sends nothing: only a choice does.
    EXPECT_TRUE(w.d.notes.empty());
}

TEST(KeyFuncControl, AClickChoosesTheItemAndNotifies) {
    ListDialog w;
    KeyFuncControl* l = w.list;
    int group = -1, value = -1, value2 = -1, value3 = -1;
    QString desc;
    EXPECT_FALSE(l->GetCurItemData(group, value, value2, value3, desc));

    const int b = l->FindItem(5);
    QTest::mouseClick(l, Qt::LeftButton, {}, l->ItemRect(b).center());
    ASSERT_EQ(w.d.notes.size(), 1u);
    EXPECT_EQ(w.d.notes[0], (Note{kListId, KeyFuncControl::kChooseEvent, 5}));
    EXPECT_EQ(KeyFuncControl::kChooseEvent, ev::kMenuCommand);
    ASSERT_TRUE(l->GetCurItemData(group, value, value2, value3, desc));
    EXPECT_EQ(group, KeyFuncControl::kLetters);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(value2, 0);
    EXPECT_EQ(value3, 0);
    EXPECT_EQ(desc, QStringLiteral("B"));
    EXPECT_TRUE(l->hasFocus());

    // A header is no item: clicking it chooses nothing.
    const QRect first = l->ItemRect(l->FindItem(4));
    QTest::mouseClick(l, Qt::LeftButton, {}, QPoint(first.center().x(), first.top() - 5));
    EXPECT_EQ(w.d.notes.size(), 1u);
    EXPECT_EQ(l->GetCurSel(), b);
}

TEST(KeyFuncControl, KeysMoveTheCurrentItemOverHeadersAndEnterChooses) {
    ListDialog w;
    KeyFuncControl* l = w.list;
    l->setFocus();
    // The first Down takes the first item; End the last.
    QTest::keyClick(l, Qt::Key_Down);
    EXPECT_EQ(l->GetCurSel(), l->FindItem(4));
    QTest::keyClick(l, Qt::Key_End);
    EXPECT_EQ(l->GetCurSel(), l->FindItem(506));
    EXPECT_GT(l->GetScrollPos(), 0);
    QTest::keyClick(l, Qt::Key_Home);
    EXPECT_EQ(l->GetCurSel(), l->FindItem(4));
    EXPECT_EQ(l->GetScrollPos(), 0);
    QTest::keyClick(l, Qt::Key_Up);  // stays on the first
    EXPECT_EQ(l->GetCurSel(), l->FindItem(4));

    // From Z, Down crosses the digits' header to 1; Up goes back.
    l->SetCurSel(l->FindItem(29));
    QTest::keyClick(l, Qt::Key_Down);
    EXPECT_EQ(l->GetCurSel(), l->FindItem(30));
    QTest::keyClick(l, Qt::Key_Up);
    EXPECT_EQ(l->GetCurSel(), l->FindItem(29));

    // A page moves by as many items as fit, and back.
    l->SetCurSel(l->FindItem(4));
    QTest::keyClick(l, Qt::Key_PageDown);
    const int paged = l->GetCurSel();
    EXPECT_GT(paged, l->FindItem(5));
    const QRect r = l->ItemRect(paged);
    EXPECT_GE(r.top(), 0);
    EXPECT_LE(r.bottom(), l->height());
    QTest::keyClick(l, Qt::Key_PageUp);
    EXPECT_EQ(l->GetCurSel(), l->FindItem(4));

    // Moving notifies nothing; Enter chooses the current item.
    EXPECT_TRUE(w.d.notes.empty());
    QTest::keyClick(l, Qt::Key_Down);
    QTest::keyClick(l, Qt::Key_Return);
    ASSERT_EQ(w.d.notes.size(), 1u);
    EXPECT_EQ(w.d.notes[0], (Note{kListId, KeyFuncControl::kChooseEvent, 5}));
    int group = 0, value = 0, value2 = 0, value3 = 0;
    QString desc;
    ASSERT_TRUE(l->GetCurItemData(group, value, value2, value3, desc));
    EXPECT_EQ(value, 5);
    QTest::keyClick(l, Qt::Key_Enter);
    EXPECT_EQ(w.d.notes.size(), 2u);
}

TEST(KeyFuncControl, EnterWithoutACurrentItemSendsNothing) {
    ListDialog w;
    w.list->setFocus();
    QTest::keyClick(w.list, Qt::Key_Return);
    EXPECT_TRUE(w.d.notes.empty());
}

TEST(KeyFuncControl, ArrowsContinueFromTheMarkedItem) {
    ListDialog w;
    KeyFuncControl* l = w.list;
    l->setFocus();
    ASSERT_TRUE(l->SetItemCheckByItemData(238, 0, 0));
    QTest::keyClick(l, Qt::Key_Down);
    EXPECT_EQ(l->GetCurSel(), l->FindItem(239));
    // The mark stays where the owner put it.
    EXPECT_EQ(l->GetCheckedItem(), l->FindItem(238));
}

TEST(KeyFuncControl, SetItemDescChangesTheShownText) {
    ListDialog w;
    KeyFuncControl* l = w.list;
    EXPECT_TRUE(l->SetItemDesc(233, QStringLiteral("Leiser")));
    EXPECT_EQ(l->GetItemDesc(233), QStringLiteral("Leiser"));
    EXPECT_FALSE(l->SetItemDesc(250, QStringLiteral("none")));

    // The text is what the row shows: a long and a short text paint differently.
    l->SetItemCheckByItemData(233, 0, 0);
    const QRect r = l->ItemRect(l->FindItem(233));
    const QImage before = l->grab().toImage().copy(r);
    l->SetItemDesc(233, QStringLiteral("Volume down, much quieter"));
    const QImage after = l->grab().toImage().copy(r);
    EXPECT_NE(before, after);

    // The chosen item reports the new text.
    QTest::mouseClick(l, Qt::LeftButton, {}, r.center());
    int group = 0, value = 0, value2 = 0, value3 = 0;
    QString desc;
    ASSERT_TRUE(l->GetCurItemData(group, value, value2, value3, desc));
    EXPECT_EQ(value, 233);
    EXPECT_EQ(desc, QStringLiteral("Volume down, much quieter"));
}

TEST(KeyFuncControl, TheWheelScrollsWithinTheList) {
    ListDialog w;
    KeyFuncControl* l = w.list;
    const QPointF at(50, 50);
    auto wheel = [&](int notches) {
        QWheelEvent e(at, l->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(l, &e);
    };
    wheel(-1);
    const int one = l->GetScrollPos();
    EXPECT_GT(one, 0);
    wheel(-100);
    EXPECT_EQ(l->GetScrollPos(), l->ContentHeight() - l->height());
    wheel(100);
    EXPECT_EQ(l->GetScrollPos(), 0);
    // A click after scrolling hits the item drawn there.
    wheel(-2);
    const int i = l->HitTest(QPoint(50, 100));
    ASSERT_GE(i, 0);
    QTest::mouseClick(l, Qt::LeftButton, {}, QPoint(50, 100));
    ASSERT_EQ(w.d.notes.size(), 1u);
    EXPECT_EQ(w.d.notes[0].param, static_cast<unsigned>(l->GetItem(i)->value));
    EXPECT_TRUE(l->ItemRect(i).contains(QPoint(50, 100)));
}

// Each group's items in display order (the built-in list is stored group by group).
std::vector<std::vector<int>> ItemsByGroup(const KeyFuncControl& l) {
    std::vector<std::vector<int>> groups;
    for (int i = 0; i < l.GetItemCount(); ++i) {
        if (groups.empty() || l.GetItem(groups.back().front())->group != l.GetItem(i)->group) {
            groups.emplace_back();
        }
        groups.back().push_back(i);
    }
    return groups;
}

// Tiles of one size flow left to right and wrap; each group starts a new line under its
// header; nothing leaves the control's width.
void ExpectGrid(const KeyFuncControl& l) {
    const QRect a = l.ItemRect(0);
    std::optional<int> previousBottom;
    for (const std::vector<int>& group : ItemsByGroup(l)) {
        SCOPED_TRACE(l.GetItem(group.front())->group);
        const QRect first = l.ItemRect(group.front());
        EXPECT_EQ(first.left(), a.left());
        EXPECT_GE(first.left(), 0);
        EXPECT_LE(first.right(), l.width() - 1);
        // Room for the header between groups.
        if (previousBottom) {
            EXPECT_GE(first.top() - *previousBottom, 20);
        }
        int inLine = 1;
        for (size_t k = 1; k < group.size(); ++k) {
            const QRect prev = l.ItemRect(group[k - 1]);
            const QRect r = l.ItemRect(group[k]);
            EXPECT_EQ(r.size(), a.size());
            EXPECT_LE(r.right(), l.width() - 1);
            if (inLine < l.ColumnCount()) {
                EXPECT_EQ(r.top(), prev.top()) << k;
                EXPECT_GT(r.left(), prev.right()) << k;
                ++inLine;
            } else {
                EXPECT_GT(r.top(), prev.bottom()) << k;
                EXPECT_EQ(r.left(), a.left()) << k;
                inLine = 1;
            }
        }
        previousBottom = l.ItemRect(group.back()).bottom();
    }
}

TEST(KeyFuncControl, ItemsFlowAsTilesWhoseColumnsFollowTheWidth) {
    ListDialog w(kPageHeight, kPageWidth);
    KeyFuncControl* l = w.list;
    // The page's area holds several columns; A and B share a line.
    EXPECT_GE(l->ColumnCount(), 6);
    EXPECT_EQ(l->ItemRect(l->FindItem(4)).top(), l->ItemRect(l->FindItem(5)).top());
    ExpectGrid(*l);
    // Headers sit between groups: a point between Z's line and 1's line hits no item.
    const QRect z = l->ItemRect(l->FindItem(29));
    const QRect one = l->ItemRect(l->FindItem(30));
    EXPECT_EQ(l->HitTest(QPoint(one.center().x(), (z.bottom() + one.top()) / 2)), -1);

    // Resizing recomputes the columns: narrower gives fewer, never fewer than one.
    const int wide = l->ColumnCount();
    l->SetItemCheckByItemData(247, 0, 0);
    for (int width : {500, 60, kPageWidth}) {
        SCOPED_TRACE(width);
        l->SetRect(Rect(10, 10, 10 + width, 10 + kPageHeight));
        EXPECT_EQ(l->width(), width);
        EXPECT_GE(l->ColumnCount(), 1);
        EXPECT_LE(l->ColumnCount(), wide);
        ExpectGrid(*l);
        // The current item stays in view through the change.
        const QRect r = l->ItemRect(l->GetCurSel());
        EXPECT_GE(r.top(), 0);
        EXPECT_LE(r.bottom(), l->height());
    }
    EXPECT_EQ(l->ColumnCount(), wide);
}

TEST(KeyFuncControl, ArrowsMoveOverTheGridAndSendNothing) {
    ListDialog w(kPageHeight, kPageWidth);
    KeyFuncControl* l = w.list;
    // The cases below are written for eight columns: lines A-H, I-P, Q-X, Y Z; 1-8, 9 0; F1...
    ASSERT_EQ(l->ColumnCount(), 8);
    l->setFocus();
    struct Case {
        int from;
        Qt::Key key;
        int to;
    };
    const Case cases[] = {
        {4, Qt::Key_Right, 5},      // A -> B
        {5, Qt::Key_Left, 4},       // B -> A
        {11, Qt::Key_Right, 12},    // H wraps to I on the next line
        {12, Qt::Key_Left, 11},     // and back
        {29, Qt::Key_Right, 30},    // Z -> 1 across the header
        {30, Qt::Key_Left, 29},     // 1 -> Z
        {4, Qt::Key_Left, 4},       // the first item stays
        {506, Qt::Key_Right, 506},  // the last item stays
        {4, Qt::Key_Up, 4},         // the first line stays
        {506, Qt::Key_Down, 506},   // the last line stays
        {4, Qt::Key_Down, 12},      // A -> I, same column
        {19, Qt::Key_Down, 27},     // P -> X
        {23, Qt::Key_Down, 29},     // T -> Z: the shorter line's nearest item
        {27, Qt::Key_Down, 29},     // X -> Z
        {29, Qt::Key_Up, 21},       // Z -> R
        {28, Qt::Key_Down, 30},     // Y -> 1 across the header
        {29, Qt::Key_Down, 31},     // Z -> 2
        {31, Qt::Key_Up, 29},       // 2 -> Z
        {37, Qt::Key_Down, 39},     // 8 -> 0
        {39, Qt::Key_Down, 59},     // 0 -> F2
        {59, Qt::Key_Up, 39},       // F2 -> 0
        {40, Qt::Key_Home, 4},      // Home: first item
        {40, Qt::Key_End, 506},     // End: last item
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " key " << c.key);
        l->SetCurSel(l->FindItem(c.from));
        QTest::keyClick(l, c.key);
        const KeyFuncItem* it = l->GetItem(l->GetCurSel());
        ASSERT_NE(it, nullptr);
        EXPECT_EQ(it->value, c.to);
        const QRect r = l->ItemRect(l->GetCurSel());
        EXPECT_GE(r.top(), 0);
        EXPECT_LE(r.bottom(), l->height());
    }
    // Up and Down keep to the column they started in past a shorter line: T, Z, then 4.
    l->SetCurSel(l->FindItem(23));
    QTest::keyClick(l, Qt::Key_Down);
    QTest::keyClick(l, Qt::Key_Down);
    EXPECT_EQ(l->GetItem(l->GetCurSel())->value, 33);
    // A sideways move sets a new column: Z, Left to Y, Down to 1.
    l->SetCurSel(l->FindItem(23));
    QTest::keyClick(l, Qt::Key_Down);
    QTest::keyClick(l, Qt::Key_Left);
    QTest::keyClick(l, Qt::Key_Down);
    EXPECT_EQ(l->GetItem(l->GetCurSel())->value, 30);
    EXPECT_TRUE(w.d.notes.empty());
    // Space chooses as Enter does.
    l->SetCurSel(l->FindItem(8));
    QTest::keyClick(l, Qt::Key_Space);
    ASSERT_EQ(w.d.notes.size(), 1u);
    EXPECT_EQ(w.d.notes[0], (Note{kListId, KeyFuncControl::kChooseEvent, 8}));
}

TEST(KeyFuncControl, PagesMoveByTheVisibleHeightInTheSameColumn) {
    ListDialog w(kPageHeight, kPageWidth);
    KeyFuncControl* l = w.list;
    l->setFocus();
    const int c = l->FindItem(6);  // C, third column
    l->SetCurSel(c);
    const QRect from = l->ItemRect(c);
    QTest::keyClick(l, Qt::Key_PageDown);
    const int paged = l->GetCurSel();
    ASSERT_NE(paged, c);
    const QRect to = l->ItemRect(paged);
    EXPECT_EQ(to.left(), from.left());
    // More than a line, at most a page further down in the content.
    const int moved = (to.top() + l->GetScrollPos()) - from.top();
    EXPECT_GT(moved, 2 * to.height());
    EXPECT_LE(moved, l->height());
    EXPECT_GE(to.top(), 0);
    EXPECT_LE(to.bottom(), l->height());
    QTest::keyClick(l, Qt::Key_PageUp);
    EXPECT_EQ(l->GetCurSel(), c);
    // Paging on ends at the last line, in the nearest column.
    for (int i = 0; i < 20; ++i) {
        QTest::keyClick(l, Qt::Key_PageDown);
    }
    EXPECT_EQ(l->GetItem(l->GetCurSel())->value, 502);
    EXPECT_TRUE(w.d.notes.empty());
}

TEST(KeyFuncControl, AHoveredTileTipsItsWholeDescription) {
    ListDialog w(kPageHeight, kPageWidth);
    KeyFuncControl* l = w.list;
    const QString longText = QStringLiteral("Lighting speed down, one step per press");
    ASSERT_TRUE(l->SetItemDesc(506, longText));
    l->SetCurSel(l->FindItem(506));
    // Off the tiles there is no tip.
    const QPoint gap(l->width() - 2, 1);
    ASSERT_EQ(l->HitTest(gap), -1);
    QHelpEvent none(QEvent::ToolTip, gap, l->mapToGlobal(gap));
    QApplication::sendEvent(l, &none);
    EXPECT_FALSE(QToolTip::isVisible());
    const QPoint at = l->ItemRect(l->FindItem(506)).center();
    QHelpEvent help(QEvent::ToolTip, at, l->mapToGlobal(at));
    QApplication::sendEvent(l, &help);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), longText);
}

TEST(KeyFuncControl, FocusIsFramedOnTheCurrentTile) {
    ListDialog w(kPageHeight, kPageWidth);
    KeyFuncControl* l = w.list;
    // Tabbing in lands on the first item in view.
    l->SetScrollPos(l->ItemRect(l->FindItem(30)).top() + l->GetScrollPos());
    l->clearFocus();
    ASSERT_FALSE(l->hasFocus());
    l->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(l->hasFocus());
    EXPECT_EQ(l->GetCurSel(), l->FindItem(30));
    const QRect r = l->ItemRect(l->GetCurSel());
    const QImage focused = l->grab().toImage().copy(r);
    l->clearFocus();
    const QImage unfocused = l->grab().toImage().copy(r);
    EXPECT_NE(focused, unfocused);
}

}  // namespace
}  // namespace kv::test

/*
 * Exercises the toolkit's controls inside a TestDialog: each test sets the dialog's build
 * callback, calls Make, then finds controls by id through GetControl or GetControlAs. Input is
 * synthetic mouse and key events from QTest. Results are checked against the dialog's recorded
 * notes (id, event, param), its count of presses on free area, and the messages posted to it. User
 * input is expected to notify while program calls stay silent. Together the tests cover creation
 * by class name, button clicks, radio groups, visibility through pages, tab layout and selection,
 * device cards, the combo drop-down, menu tracking and gif ticks.
 */
#include "TestDialog.h"

#include "toolkit/BatteryCtrl.h"
#include "toolkit/CArea.h"
#include "toolkit/CCheckButton.h"
#include "toolkit/CColorButton.h"
#include "toolkit/CDeviceCtrl.h"
#include "toolkit/CGifPicture.h"
#include "toolkit/CImageButton.h"
#include "toolkit/CRadioButton.h"
#include "toolkit/CirclePalette.h"
#include "toolkit/ComboWnd.h"
#include "toolkit/ControlFactory.h"
#include "toolkit/DListBox.h"
#include "toolkit/KeyFuncControl.h"
#include "toolkit/KeyboardCtrl.h"
#include "toolkit/MButton.h"
#include "toolkit/MComboBox.h"
#include "toolkit/MPicture.h"
#include "toolkit/MSlider.h"
#include "toolkit/MTabCtrl.h"
#include "toolkit/MTabLayout.h"
#include "toolkit/MText.h"
#include "toolkit/Manager.h"
#include "toolkit/MenuWnd.h"
#include "toolkit/UpgradeButton.h"

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace kv::test {
namespace {

using Note = TestDialog::Note;

// A page-specific control as a page would register it.
class PageOwnCtrl : public MControl {
public:
    // Only forwards dialog, id and parent to MControl, so the factory test can show that a class
    // registered outside the toolkit's own list is also made by name.
    PageOwnCtrl(MDialog* d, int id, QWidget* p) : MControl(d, id, p) {}
};

// Each name below must give an object of that class, carrying the id and class name it was made
// with and findable by id; an unregistered name must give null.
TEST(ControlFactory, CreatesEveryToolkitClassByItsName) {
    struct Case {
        const char* name;
        // CreateControl hands back an MControl*, so each case checks the concrete class with
        // dynamic_cast.
        std::function<bool(MControl*)> isRightType;
    };
    const Case cases[] = {
        {"MPicture", [](MControl* c) { return dynamic_cast<MPicture*>(c) != nullptr; }},
        {"CArea", [](MControl* c) { return dynamic_cast<CArea*>(c) != nullptr; }},
        {"MText", [](MControl* c) { return dynamic_cast<MText*>(c) != nullptr; }},
        {"MButton", [](MControl* c) { return dynamic_cast<MButton*>(c) != nullptr; }},
        {"CImageButton", [](MControl* c) { return dynamic_cast<CImageButton*>(c) != nullptr; }},
        {"CRadioButton", [](MControl* c) { return dynamic_cast<CRadioButton*>(c) != nullptr; }},
        {"CCheckButton",
         [](MControl* c) {
             // An object that is also a CRadioButton fails here, so the name must give the plain
             // check box and not the radio class.
             return dynamic_cast<CCheckButton*>(c) != nullptr && dynamic_cast<CRadioButton*>(c) == nullptr;
         }},
        {"MComboBox", [](MControl* c) { return dynamic_cast<MComboBox*>(c) != nullptr; }},
        {"MTabLayout", [](MControl* c) { return dynamic_cast<MTabLayout*>(c) != nullptr && c->IsContainer(); }},
        {"MTabCtrl", [](MControl* c) { return dynamic_cast<MTabCtrl*>(c) != nullptr; }},
        {"CDeviceCtrl", [](MControl* c) { return dynamic_cast<CDeviceCtrl*>(c) != nullptr; }},
        {"BatteryCtrl", [](MControl* c) { return dynamic_cast<BatteryCtrl*>(c) != nullptr; }},
        {"UpgradeButton", [](MControl* c) { return dynamic_cast<UpgradeButton*>(c) != nullptr; }},
        {"CGifPicture", [](MControl* c) { return dynamic_cast<CGifPicture*>(c) != nullptr; }},
        {"KeyboardCtrl", [](MControl* c) { return dynamic_cast<KeyboardCtrl*>(c) != nullptr; }},
        {"DListBox", [](MControl* c) { return dynamic_cast<DListBox*>(c) != nullptr; }},
        {"KeyFuncControl", [](MControl* c) { return dynamic_cast<KeyFuncControl*>(c) != nullptr; }},
        {"MSlider", [](MControl* c) { return dynamic_cast<MSlider*>(c) != nullptr; }},
        {"CColorButton", [](MControl* c) { return dynamic_cast<CColorButton*>(c) != nullptr; }},
        {"CirclePalette", [](MControl* c) { return dynamic_cast<CirclePalette*>(c) != nullptr; }},
    };
    // Registered before the dialog exists, so the same factory that builds toolkit classes can
    // build this one from its name.
    ControlFactory::Register<PageOwnCtrl>(QStringLiteral("PageOwnCtrl"));
    TestDialog d;
    d.Make();
    // Ids run from 100 upward, one per case, so the 20 cases get 100 to 119 and none collides with
    // 67 or 999 below.
    int id = 100;
    for (const Case& c : cases) {
        // Failures inside the loop are tagged with the class name being created.
        SCOPED_TRACE(c.name);
        MControl* made = d.CreateControl(QString::fromLatin1(c.name), id, Rect(0, 0, 10, 10));
        // Stops this test on null, because the checks that follow dereference the control.
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(c.isRightType(made));
        EXPECT_EQ(made->GetID(), id);
        EXPECT_EQ(made->GetClassName(), QString::fromLatin1(c.name));
        // The dialog must have registered the new control under the id it was given.
        EXPECT_EQ(d.GetControl(id), made);
        ++id;
    }
    // Made without a rectangle, through the registration done above.
    MControl* page = d.CreateControl(QStringLiteral("PageOwnCtrl"), 67);
    EXPECT_NE(dynamic_cast<PageOwnCtrl*>(page), nullptr);
    // An unknown name yields null and must not leave anything registered under its id.
    EXPECT_EQ(d.CreateControl(QStringLiteral("NoSuchCtrl"), 999), nullptr);
    EXPECT_EQ(d.GetControl(999), nullptr);
    // An id never used also finds nothing.
    EXPECT_EQ(d.GetControl(12345), nullptr);
}

// A left click on an enabled button sends one kClick with the button's id; right clicks, disabled
// buttons and a press released elsewhere send nothing.
TEST(Notifications, ButtonClicksSendEventTwoWithTheControlId) {
    struct Kind {
        const char* kind;
        // Only the check box reports its new state, so its first click from unchecked carries 1.
        unsigned param;  // of the first click
    };
    // A check box's click carries its new state.
    const Kind kinds[] = {{"MButton", 0},      {"CImageButton", 0}, {"UpgradeButton", 0},
                          {"CCheckButton", 1}, {"CRadioButton", 0}, {"CColorButton", 0}};
    for (const auto& [kind, param] : kinds) {
        SCOPED_TRACE(kind);
        // A fresh dialog per kind keeps the notes empty at the start and lets ids 33 and 34 be
        // reused.
        TestDialog d;
        d.build = [&](TestDialog& self) {
            self.CreateControl(QString::fromLatin1(kind), 33, Rect(10, 10, 110, 40), QStringLiteral("OK"));
            // The trailing false creates 34 disabled, as the silent click below expects.
            self.CreateControl(QString::fromLatin1(kind), 34, Rect(10, 50, 110, 80), QStringLiteral("Off"), true,
                               false);
        };
        d.Make();
        QTest::mouseClick(d.GetControl(33), Qt::LeftButton);
        QTest::mouseClick(d.GetControl(33), Qt::RightButton);
        QTest::mouseClick(d.GetControl(34), Qt::LeftButton);  // disabled: silent
        // Exactly one note: the left click on 33.
        ASSERT_EQ(d.notes.size(), 1u);
        EXPECT_EQ(d.notes[0], (Note{33, ev::kClick, param}));
        // A press that leaves the button before release is no click.
        QTest::mousePress(d.GetControl(33), Qt::LeftButton);
        // The release lands at (500, 500), outside the 100 x 30 button.
        QTest::mouseRelease(d.GetControl(33), Qt::LeftButton, {}, QPoint(500, 500));
        EXPECT_EQ(d.notes.size(), 1u);
    }
}

// Presses on text and picture controls are counted by the dialog as free-area presses for
// dragging, while a press on a button is not and notifies instead.
TEST(Notifications, PressesOnPassiveControlsCountAsFreeAreaForDragging) {
    TestDialog d;
    d.build = [](TestDialog& self) {
        self.CreateControl(QStringLiteral("MText"), 1, Rect(0, 0, 100, 30), QStringLiteral("Title"));
        self.CreateControl(QStringLiteral("MPicture"), 2, Rect(0, 40, 100, 70));
        self.CreateControl(QStringLiteral("MButton"), 3, Rect(0, 80, 100, 110), QStringLiteral("Go"));
    };
    d.Make();
    QTest::mouseClick(d.GetControl(1), Qt::LeftButton);
    QTest::mouseClick(d.GetControl(2), Qt::LeftButton);
    // The MText and the MPicture each add one.
    EXPECT_EQ(d.freePresses, 2);
    QTest::mouseClick(d.GetControl(3), Qt::LeftButton);
    // The button press does not add to the count.
    EXPECT_EQ(d.freePresses, 2);
    // The button's click is the only note.
    EXPECT_EQ(d.notes.size(), 1u);
}

// Checking a radio unchecks only the radios that share its group name in the same dialog; other
// groups, check boxes and other dialogs keep their state.
TEST(RadioGroups, CheckingOneUnchecksOnlyTheOthersOfItsGroupInItsDialog) {
    // One build is shared by both dialogs so that they hold the same ids and group names; only the
    // dialog differs.
    auto build = [](TestDialog& self) {
        const struct {
            int id;
            const char* group;
        } radios[] = {{31, "exit_mode"}, {32, "exit_mode"}, {35, "other"}};
        // Rows are 30 high and 35 apart: 31 spans y 0 to 30, 32 spans 35 to 65, 35 spans 70 to 100
        // and the check box 105 to 135.
        int y = 0;
        for (const auto& r : radios) {
            MControl* c =
                self.CreateControl(QStringLiteral("CRadioButton"), r.id, Rect(0, y, 200, y + 30), QStringLiteral("x"));
            c->SetGroup(QString::fromLatin1(r.group));
            c->SetSkin(QStringLiteral("btn_radiobox.png"), 8);
            y += 35;
        }
        self.CreateControl(QStringLiteral("CCheckButton"), 40, Rect(0, y, 200, y + 30), QStringLiteral("box"));
    };
    TestDialog d;
    d.build = build;
    d.Make();
    // A second dialog with identical groups shows that a group never reaches across dialogs.
    TestDialog other;
    other.build = build;
    other.Make();
    // Starting state: 31 and 35 checked in d, and 31 checked in the other dialog.
    d.GetControl(31)->SetCheck(true);
    d.GetControl(35)->SetCheck(true);
    other.GetControl(31)->SetCheck(true);

    // Clicking 32 must uncheck 31 (same group) but not 35 (group "other") or the other dialog's
    // 31.
    QTest::mouseClick(d.GetControl(32), Qt::LeftButton);
    EXPECT_FALSE(d.GetControl(31)->GetCheck());
    EXPECT_TRUE(d.GetControl(32)->GetCheck());
    EXPECT_TRUE(d.GetControl(35)->GetCheck());
    EXPECT_TRUE(other.GetControl(31)->GetCheck());

    // A click on the checked radio keeps it checked and still notifies.
    QTest::mouseClick(d.GetControl(32), Qt::LeftButton);
    EXPECT_TRUE(d.GetControl(32)->GetCheck());
    // Both clicks notify with param 0; a radio's click does not carry its state as a check box's
    // does.
    EXPECT_EQ(d.notes, (std::vector<Note>{{32, 2, 0}, {32, 2, 0}}));

    // Checking from the program follows the same rule.
    d.GetControl(31)->SetCheck(true);
    // A program SetCheck on 31 unchecks 32, the same rule a click follows.
    EXPECT_FALSE(d.GetControl(32)->GetCheck());

    // A check box toggles.
    QTest::mouseClick(d.GetControl(40), Qt::LeftButton);
    // Unlike a radio, a second click on the check box clears it.
    EXPECT_TRUE(d.GetControl(40)->GetCheck());
    QTest::mouseClick(d.GetControl(40), Qt::LeftButton);
    EXPECT_FALSE(d.GetControl(40)->GetCheck());
}

// Space toggles a focused check box, each toggle by key or click notifies its new state, SetCheck
// stays silent, and the title is painted beside the box.
TEST(CheckButton, SpaceTogglesItAndEveryToggleSendsTheNewState) {
    TestDialog d;
    d.build = [](TestDialog& self) {
        self.CreateControl(QStringLiteral("CCheckButton"), 113, Rect(10, 10, 210, 40), QStringLiteral("Multicolour"));
    };
    // The window is 240 x 60, enough for the 200 x 30 check box at (10, 10).
    d.Make(240, 60);
    QWidget* window = d.GetSafeHwnd();
    window->activateWindow();
    // The window must be active for focus and key events to reach the control.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    auto* check = d.GetControlAs<CCheckButton>(113);
    check->clearFocus();  // the window gave it the focus, not the keyboard
    // Baseline image without focus, compared below with the keyboard-focused look.
    const QImage unfocused = check->grab().toImage();
    // Tab focus is the kind of focus expected to draw a visible indicator.
    check->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(check->hasFocus());
    EXPECT_NE(check->grab().toImage(), unfocused) << "the keyboard's focus shows";

    QTest::keyClick(check, Qt::Key_Space);
    EXPECT_TRUE(check->GetCheck());
    QTest::keyClick(check, Qt::Key_Space);
    EXPECT_FALSE(check->GetCheck());
    QTest::mouseClick(check, Qt::LeftButton);
    EXPECT_TRUE(check->GetCheck());
    check->SetCheck(false);  // silent
    // Three notes, one per user toggle: 1 after the first Space, 0 after the second, 1 after the
    // click.
    EXPECT_EQ(d.notes, (std::vector<Note>{{113, ev::kClick, 1}, {113, ev::kClick, 0}, {113, ev::kClick, 1}}));

    // The title is drawn to the right of the box, not over it.
    check->clearFocus();
    // Focus is cleared first so only the title change separates the two images.
    const QImage titled = check->grab().toImage();
    check->SetTitle(QStringLiteral("Other"));
    const QImage other = check->grab().toImage();
    // The leftmost 26 of the 30 pixel columns hold the box and must not change with the title.
    EXPECT_EQ(titled.copy(0, 0, 26, 30), other.copy(0, 0, 26, 30));
    // From x 30 onward the title is drawn, so a new title must change these pixels.
    EXPECT_NE(titled.copy(30, 0, 150, 30), other.copy(30, 0, 150, 30));
}

// A control with an empty rectangle or inside a hidden page is not shown, yet keeps its own
// visible flag; placing it later or showing the page shows it again.
TEST(Visibility, EmptyRectanglesAndHiddenPagesHideControls) {
    TestDialog d;
    d.build = [](TestDialog& self) {
        // Page 50 is passed as the parent of 55 and 58, so its visibility and enabled state reach
        // them.
        MControl* page = self.CreateControl(QStringLiteral("MTabLayout"), 50, Rect(80, 50, 400, 300));
        self.CreateControl(QStringLiteral("MText"), 55, Rect(100, 100, 300, 130), QStringLiteral("on page"), true, true,
                           page);
        self.CreateControl(QStringLiteral("MText"), 58, Rect(100, 140, 300, 170), QStringLiteral("hidden"), true, true,
                           page)
            ->SetVisible(false);
        // Rect() is empty, so 39 is expected to start hidden.
        self.CreateControl(QStringLiteral("MText"), 39, Rect(), QStringLiteral("not placed"));
    };
    d.Make();
    MControl* page = d.GetControl(50);
    MControl* child = d.GetControl(55);
    EXPECT_TRUE(child->isVisible());
    EXPECT_FALSE(d.GetControl(39)->isVisible());
    EXPECT_FALSE(d.GetControl(58)->isVisible());

    page->SetVisible(false);
    EXPECT_FALSE(child->isVisible());
    // Qt's isVisible follows the page, while the control's IsVisible reports only its own flag,
    // which stays true.
    EXPECT_TRUE(child->IsVisible());  // its own flag is kept
    page->SetVisible(true);
    EXPECT_TRUE(child->isVisible());
    // Showing the page again does not show 58, whose own flag is false.
    EXPECT_FALSE(d.GetControl(58)->isVisible());

    // Placing a control later shows it.
    d.GetControl(39)->SetRect(Rect(0, 0, 50, 20));
    EXPECT_TRUE(d.GetControl(39)->isVisible());
    // Disabling a page disables its children.
    page->SetEnabled(false);
    EXPECT_FALSE(child->IsEnabled());
}

// Tab items stack 80 high from the control's top, hidden items leave no gap, a click selects an
// item and shows only its page, and program selection is silent.
TEST(TabCtrl, ItemsAreLaidOutSelectedByClickAndShowTheirPages) {
    constexpr int H = 720;
    TestDialog d;
    d.build = [](TestDialog& self) {
        // Five pages, 50 to 54, share one area to the right of the tabs.
        for (int page = 50; page <= 54; ++page) {
            self.CreateControl(QStringLiteral("MTabLayout"), page, Rect(80, 50, 1279, H - 1));
        }
        auto* tabs =
            dynamic_cast<MTabCtrl*>(self.CreateControl(QStringLiteral("MTabCtrl"), 49, Rect(1, 60, 79, H - 10)));
        tabs->SetTabSize(80, 80);
        const struct {
            int id;
            int page;
        } items[] = {{0, 50}, {1, 51}, {2, 53}, {3, 52}, {5, 54}};
        for (const auto& it : items) {
            tabs->InsertItem(it.id, QStringLiteral("t"), QStringLiteral("icon\\tab_home.png"),
                             self.GetControl(it.page));
        }
        // Item 5 gets a fixed place at the foot, y 604 to 674; its zero left and right are
        // expected to widen to the column's 1 to 79.
        tabs->SetItemRect(5, Rect(0, H - 116, 0, H - 46));
    };
    d.Make(1280, H);
    auto* tabs = d.GetControlAs<MTabCtrl>(49);
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->GetItemCount(), 5);
    EXPECT_EQ(tabs->GetItemID(4), 5);
    // Index 5 is past the five items, so there is no id.
    EXPECT_EQ(tabs->GetItemID(5), -1);
    // The first item starts current, so only its page 50 shows.
    EXPECT_EQ(tabs->GetCurItemID(), 0);
    EXPECT_TRUE(d.GetControl(50)->isVisible());
    EXPECT_FALSE(d.GetControl(51)->isVisible());

    TabItemInfo info;
    ASSERT_TRUE(tabs->GetItemInfo(1, &info));
    // From y 60, item 0 takes 60 to 140 and item 1 takes 140 to 220.
    EXPECT_EQ(info.rect, Rect(1, 140, 79, 220));
    ASSERT_TRUE(tabs->GetItemInfo(5, &info));
    EXPECT_EQ(info.rect, Rect(1, H - 116, 79, H - 46));

    // A hidden item leaves no gap.
    tabs->SetItemVisible(2, false);
    ASSERT_TRUE(tabs->GetItemInfo(2, &info));
    EXPECT_TRUE(info.rect.IsEmpty());
    ASSERT_TRUE(tabs->GetItemInfo(3, &info));
    // With item 2 hidden, item 3 moves up into its slot, 220 to 300.
    EXPECT_EQ(info.rect, Rect(1, 220, 79, 300));

    // Click the lighting item (index 3): event 2 with the index, its page alone shows.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, QPoint(40, (220 + 300) / 2 - 60));
    ASSERT_EQ(d.notes.size(), 1u);
    EXPECT_EQ(d.notes[0], (Note{49, ev::kClick, 3}));
    EXPECT_EQ(tabs->GetCurItemID(), 3);
    EXPECT_TRUE(d.GetControl(52)->isVisible());
    EXPECT_FALSE(d.GetControl(50)->isVisible());

    // Selecting from the program sends nothing.
    tabs->SelectItem(5);
    EXPECT_EQ(d.notes.size(), 1u);
    EXPECT_TRUE(d.GetControl(54)->isVisible());
    EXPECT_FALSE(d.GetControl(52)->isVisible());

    // The gap between the last column item and the foot item is free area.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, QPoint(40, 400));
    EXPECT_EQ(d.notes.size(), 1u);
    EXPECT_EQ(d.freePresses, 1);
    // No item has id 4, so selecting it fails.
    EXPECT_FALSE(tabs->SelectItem(4));
}

// Clicking a device card notifies kSelChange with the card's index and makes that device's type
// current; an empty area or removing all devices leaves type 0.
TEST(DeviceCtrl, ChoosingAModelSendsEventOneAndGivesItsType) {
    TestDialog d;
    d.build = [](TestDialog& self) {
        auto* dev =
            dynamic_cast<CDeviceCtrl*>(self.CreateControl(QStringLiteral("CDeviceCtrl"), 56, Rect(10, 10, 382, 272)));
        dev->SetSkin(QStringLiteral("img_device_state.png"), 2);
        // The last argument is the type GetCurDeviceType returns once the device is chosen: 201
        // here, 100 for the second device.
        dev->AddDevice(QStringLiteral("K7"), 0x3151, 0x4002, 201);
        dev->AddDevice(QStringLiteral("K3"), 0x3151, 0x2001, 100);
    };
    d.Make(400, 300);
    auto* dev = d.GetControlAs<CDeviceCtrl>(56);
    // Nothing is chosen yet, so the type is 0.
    EXPECT_EQ(dev->GetCurDeviceType(), 0);
    // The centre of the second card, at index 1.
    QTest::mouseClick(dev, Qt::LeftButton, {}, dev->CardRect(1).center());
    ASSERT_EQ(d.notes.size(), 1u);
    EXPECT_EQ(d.notes[0], (Note{56, ev::kSelChange, 1}));
    // Index 1 is the second device added, whose type is 100.
    EXPECT_EQ(dev->GetCurDeviceType(), 100);
    // Below the last card nothing is chosen.
    QTest::mouseClick(dev, Qt::LeftButton, {}, QPoint(20, 250));
    EXPECT_EQ(d.notes.size(), 1u);
    dev->DeleteAllDevices();
    // With no devices left, the type returns to 0.
    EXPECT_EQ(dev->GetCurDeviceType(), 0);
}

// The combo starts with no selection, chooses by data from the program silently, and a row picked
// in its drop-down window notifies kClick with the row index.
TEST(ComboBox, AChoiceFromTheDropDownSendsEventTwoWithTheIndex) {
    TestDialog d;
    d.build = [](TestDialog& self) {
        auto* combo =
            dynamic_cast<MComboBox*>(self.CreateControl(QStringLiteral("MComboBox"), 246, Rect(20, 20, 220, 58)));
        combo->SetSkin(QStringLiteral("img_combobox.png"), 4);
        // Each entry pairs its text with a data value that SetCurData and GetCurData work with.
        combo->AddString(QStringLiteral("English"), 1033);
        combo->AddString(QStringLiteral("Português brasileiro"), 1046);
    };
    d.Make();
    auto* combo = d.GetControlAs<MComboBox>(246);
    // With no selection the index is -1 and the data 0.
    EXPECT_EQ(combo->GetCurSel(), -1);
    EXPECT_EQ(combo->GetCurData(), 0);
    EXPECT_TRUE(combo->SetCurData(1046));
    EXPECT_EQ(combo->GetCurSel(), 1);
    // No entry holds data 7, so the call fails.
    EXPECT_FALSE(combo->SetCurData(7));
    // The program calls above notify nothing.
    EXPECT_TRUE(d.notes.empty());

    QTest::mouseClick(combo, Qt::LeftButton);
    // The click opens the drop-down as a separate window, which the Manager finds by its name.
    MWindow* popup = Manager::FindWindow(QStringLiteral("ComboWnd"));
    ASSERT_NE(popup, nullptr);
    // The popup shows asynchronously, so the test spins until it is visible.
    ASSERT_TRUE(SpinUntil([&] { return popup->GetSafeHwnd()->isVisible(); }));
    QTest::mouseClick(popup->GetSafeHwnd(), Qt::LeftButton, {}, QPoint(20, 4 + 16));  // first row
    ASSERT_EQ(d.notes.size(), 1u);
    EXPECT_EQ(d.notes[0], (Note{246, ev::kClick, 0}));
    EXPECT_EQ(combo->GetCurData(), 1033);
    // Picking a row also closes the popup.
    EXPECT_FALSE(popup->GetSafeHwnd()->isVisible());

    EXPECT_TRUE(combo->SetItemText(1, QStringLiteral("Portuguese")));
    EXPECT_EQ(combo->GetItemText(1), QStringLiteral("Portuguese"));
    // Only indices 0 and 1 exist.
    EXPECT_FALSE(combo->SetItemText(2, QStringLiteral("none")));
}

// Track returns the chosen item's id and posts the menu's message to the owner with that id in
// lParam; clicking outside returns 0 and posts nothing.
TEST(MenuWnd, TheChosenCommandIsPostedToTheOwnerAndADismissalPostsNothing) {
    TestDialog owner;
    owner.Make();
    for (bool choose : {true, false}) {
        SCOPED_TRACE(choose ? "choose" : "dismiss");
        // One owner serves both passes, so its messages are cleared each time.
        owner.messages.clear();
        MenuWnd menu;
        ASSERT_TRUE(menu.Create(&owner, QPoint(150, 150), ev::kMenuCommand, {}, 30, 200));
        menu.AddItem(606, QStringLiteral("Restore"));
        menu.AddItem(608, QStringLiteral("Macro"));
        menu.AddItem(607, QStringLiteral("Disable"));
        // The Manager finds the open menu by its window name.
        EXPECT_EQ(Manager::FindWindow(QStringLiteral("Menu Window")), &menu);
        // Track does not return until the menu ends, so the click is queued to run from the event
        // loop while it tracks.
        QTimer::singleShot(0, [&] {
            QWidget* w = menu.GetSafeHwnd();
            // y = 6 + 2 * 30 + 15 = 81 falls in the third row, whose id is 607; (-30, -30) is
            // outside the menu.
            const QPoint where = choose ? QPoint(50, 6 + 2 * 30 + 15) : QPoint(-30, -30);
            QTest::mouseClick(w, Qt::LeftButton, {}, where);
        });
        const unsigned chosen = menu.Track();
        // The post arrives later, so the test waits up to 2000 ms for a choice but only 100 ms
        // when nothing should come.
        SpinUntil([&] { return !owner.messages.empty(); }, choose ? 2000 : 100);
        if (choose) {
            EXPECT_EQ(chosen, 607u);
            ASSERT_EQ(owner.messages.size(), 1u);
            EXPECT_EQ(owner.messages[0].message, ev::kMenuCommand);
            EXPECT_EQ(owner.messages[0].lParam, 607);
        } else {
            EXPECT_EQ(chosen, 0u);
            EXPECT_TRUE(owner.messages.empty());
        }
    }
}

// A loaded gif advances frames on the dialog's timer ticks once registered, stops on a given
// frame, and a missing file loads nothing.
TEST(GifPicture, PlaysTheGeneratedAnimationWithTheDialogTicks) {
    TestDialog d;
    d.build = [](TestDialog& self) {
        self.CreateControl(QStringLiteral("CGifPicture"), 30, Rect(1, 1, 101, 101));
        // A second control with the same rectangle serves the missing-file case.
        self.CreateControl(QStringLiteral("CGifPicture"), 31, Rect(1, 1, 101, 101));
    };
    d.Make(102, 102);
    auto* gif = d.GetControlAs<CGifPicture>(30);
    ASSERT_TRUE(gif->SetGifFile(QStringLiteral("loading.gif")));
    EXPECT_EQ(gif->GetFrameCount(), 18);
    // (1, 0) starts playback; (0, 3) below is expected to halt it on frame 3.
    gif->SetRunState(1, 0);
    // The gif joins the dialog's ticks, which SetMTimer(10) then starts.
    gif->AddMTimer();
    d.SetMTimer(10);
    EXPECT_TRUE(SpinUntil([&] { return gif->GetCurrentFrame() >= 2; }, 2000));
    gif->SetRunState(0, 3);
    // Time for several ticks, so a gif still playing would have moved past frame 3.
    QTest::qWait(150);
    EXPECT_EQ(gif->GetCurrentFrame(), 3);
    EXPECT_FALSE(d.GetControlAs<CGifPicture>(31)->SetGifFile(QStringLiteral("missing.gif")));
    // A failed load leaves no frames.
    EXPECT_EQ(d.GetControlAs<CGifPicture>(31)->GetFrameCount(), 0);
}

}  // namespace
}  // namespace kv::test

/*
 * Tests the toolkit's window layer through TestDialog: how a modal loop ends and what ShowModal
 * returns, how posted and sent messages cross from worker threads, the caption registry,
 * disabling, dragging, timers and placement. Each test makes its own dialog, optionally filling it
 * through build before Make, and then reads back the notes, messages, texts and timers that the
 * dialog recorded. Cross-thread cases start a std::thread and wait with SpinUntil. The recorded
 * thread ids must match the test thread, so the queued messages are handled there during the wait.
 * Modal tests also arm a 3000 ms timer that ends the loop with -99, so a hang shows up as a wrong
 * value.
 */
#include "TestDialog.h"

#include "toolkit/MButton.h"
#include "toolkit/Manager.h"

#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kv::test {
namespace {

// Each case ends a fresh dialog in a different way. The end is queued with a zero timer, so it
// runs only once ShowModal's loop is processing events.
TEST(Modal, ShowModalReturnsWhatEndedIt) {
    struct Case {
        const char* what;
        std::function<void(TestDialog&)> end;
        int expected;
    };
    // Expected results: DoOK gives 1, DoCancel 2, a close message its wParam, and EndModal its
    // argument. The same holds when a worker thread makes the call and is joined before the loop
    // reaches it.
    const Case cases[] = {
        {"DoOK", [](TestDialog& d) { d.DoOK(); }, 1},
        {"DoCancel", [](TestDialog& d) { d.DoCancel(); }, 2},
        {"close message with the cancel result", [](TestDialog& d) { d.PostMessage(msg::kClose, 2, 0); }, 2},
        {"close message with 0", [](TestDialog& d) { d.PostMessage(msg::kClose, 0, 0); }, 0},
        {"button whose handler confirms", [](TestDialog& d) { QTest::mouseClick(d.GetControl(33), Qt::LeftButton); },
         1},
        {"EndModal from another thread", [](TestDialog& d) { std::thread([&d] { d.EndModal(7); }).join(); }, 7},
        {"DoOK from another thread", [](TestDialog& d) { std::thread([&d] { d.DoOK(); }).join(); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestDialog d;
        // Button 33 is the control that the click case presses. Its note reaches onNote, which
        // ends the dialog with DoOK.
        d.build = [](TestDialog& self) { self.CreateControl(QStringLiteral("MButton"), 33, Rect(10, 10, 110, 40)); };
        d.onNote = [](TestDialog& self, const TestDialog::Note& n) {
            if (n.id == 33) {
                self.DoOK();
            }
            return 1;
        };
        d.Make();
        // Both timers capture by reference. They fire inside ShowModal, while d and c are still
        // alive.
        QTimer::singleShot(0, [&] { c.end(d); });
        QTimer::singleShot(3000, [&] { d.EndModal(-99); });  // guard against a hang
        EXPECT_EQ(d.ShowModal(sw::kShow), c.expected);
        // Once the loop has ended, the dialog must have left modal state and hidden its host
        // widget.
        EXPECT_FALSE(d.IsModal());
        EXPECT_FALSE(d.GetSafeHwnd()->isVisible());
    }
}

// The worker's DoOK happens before any loop exists. The test expects it to be kept and returned by
// the first ShowModal, and the second loop must then wait for its own DoCancel.
TEST(Modal, ADismissalBeforeTheLoopStartsIsNotLost) {
    TestDialog d;
    d.Make();
    std::thread([&d] { d.DoOK(); }).join();  // the job ended before the dialog came up
    QTimer::singleShot(3000, [&] { d.EndModal(-99); });
    EXPECT_EQ(d.ShowModal(sw::kShow), 1);
    // The early result is used once only.
    QTimer::singleShot(0, [&] { d.DoCancel(); });
    EXPECT_EQ(d.ShowModal(sw::kShow), 2);
}

// The inner dialog runs its own modal loop inside the owner's loop. Its DoCancel must end only
// that loop, with 2, and the owner is ended afterwards with 1.
TEST(Modal, ANestedDialogEndsWithoutEndingItsOwner) {
    TestDialog owner;
    owner.Make(600, 400, QStringLiteral("Owner"));
    TestDialog inner;
    int innerResult = -1;
    // This timer fires only after owner.ShowModal has started, which makes the inner loop a nested
    // one.
    QTimer::singleShot(0, [&] {
        inner.Make(200, 100, QStringLiteral("MessageBox"), &owner);
        QTimer::singleShot(0, [&] { inner.DoCancel(); });
        innerResult = inner.ShowModal(sw::kShow);
        owner.DoOK();
    });
    QTimer::singleShot(3000, [&] { owner.EndModal(-99); });
    EXPECT_EQ(owner.ShowModal(sw::kShow), 1);
    EXPECT_EQ(innerResult, 2);
}

// Each post carries i and -i, so a reordered or lost message shows in wParam or lParam. kTestDone
// marks the end, which gives a total of kCount + 1 = 2001.
TEST(Messages, PostedFromAnotherThreadTheyArriveOnTheUiThreadInOrder) {
    TestDialog d;
    d.Make();
    constexpr int kCount = 2000;
    std::thread poster([&d] {
        for (int i = 0; i < kCount; ++i) {
            d.PostMessage(kTestPost, static_cast<WParam>(i), -i);
        }
        d.PostMessage(kTestDone, 0, 0);
    });
    // The poster is joined only after the wait. This keeps the test thread handling messages while
    // posting is still going on.
    const bool done = SpinUntil([&] { return !d.messages.empty() && d.messages.back().message == kTestDone; }, 10000);
    poster.join();
    ASSERT_TRUE(done);
    ASSERT_EQ(d.messages.size(), static_cast<size_t>(kCount + 1));
    // Every message must have run on the test thread, not on the poster's.
    const Qt::HANDLE ui = QThread::currentThreadId();
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(d.messages[i].message, kTestPost);
        ASSERT_EQ(d.messages[i].wParam, static_cast<WParam>(i)) << "out of order at " << i;
        ASSERT_EQ(d.messages[i].lParam, -i);
        ASSERT_EQ(d.messages[i].thread, ui);
    }
}

// The string form of PostMessage must deliver each text with its own message. Text i is recorded
// by TestDialog's kTestText branch and must pair with wParam i.
TEST(Messages, APostedTextTravelsWithItsOwnMessage) {
    TestDialog d;
    d.Make();
    constexpr int kCount = 300;
    std::thread poster([&d] {
        for (int i = 0; i < kCount; ++i)
            d.PostMessage(kTestText, static_cast<WParam>(i), "/dev/hidraw" + std::to_string(i));
        d.PostMessage(kTestDone, 0, 0);
    });
    const bool done = SpinUntil([&] { return !d.messages.empty() && d.messages.back().message == kTestDone; }, 10000);
    poster.join();
    ASSERT_TRUE(done);
    ASSERT_EQ(d.texts.size(), static_cast<size_t>(kCount));
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(d.messages[i].wParam, static_cast<WParam>(i));
        ASSERT_EQ(d.texts[i], "/dev/hidraw" + std::to_string(i));
    }
}

// The sender blocks in SendMessage until the test thread, waiting in SpinUntil, runs
// OnWindowMessage. That call answers kTestDouble with 2 * 21 = 42.
TEST(Messages, SendFromAnotherThreadWaitsForTheUiThreadsAnswer) {
    TestDialog d;
    d.Make();
    // finished is atomic because it is written on the sender thread and read in the spin loop.
    // answer is read only after join.
    std::atomic<bool> finished{false};
    LResult answer = 0;
    std::thread sender([&] {
        answer = d.SendMessage(kTestDouble, 21, 0);
        finished = true;
    });
    ASSERT_TRUE(SpinUntil([&] { return finished.load(); }, 5000));
    sender.join();
    EXPECT_EQ(answer, 42);
    // The cross-thread send must be recorded exactly once, on the test thread.
    ASSERT_EQ(d.messages.size(), 1u);
    EXPECT_EQ(d.messages[0].thread, QThread::currentThreadId());
    // On the UI thread it is a direct call.
    EXPECT_EQ(d.SendMessage(kTestDouble, 5, 0), 10);
}

// After DestroyWindow, posting must return false and ShowModal must return -1. A TestDialog that
// was never made must also refuse posts.
TEST(Messages, ADestroyedWindowTakesNoMoreMessages) {
    TestDialog d;
    d.Make();
    EXPECT_TRUE(d.PostMessage(kTestPost, 1, 0));
    d.DestroyWindow();
    QCoreApplication::processEvents();
    EXPECT_FALSE(d.IsWindow());
    EXPECT_FALSE(d.PostMessage(kTestPost, 2, 0));
    EXPECT_EQ(d.ShowModal(sw::kShow), -1);
    TestDialog never;
    EXPECT_FALSE(never.PostMessage(kTestPost, 3, 0));
}

// Two windows share a caption. FindWindow must return the one made first and null once none is
// left. Destroying the window or the object removes its entry.
TEST(Registry, FindsTopLevelWindowsByCaptionWhileTheyExist) {
    auto first = std::make_unique<TestDialog>();
    first->Make(200, 100, QStringLiteral("MessageBox"));
    auto wait = std::make_unique<TestDialog>();
    wait->Make(102, 102, QStringLiteral("WaitDlg"));
    auto second = std::make_unique<TestDialog>();
    second->Make(200, 100, QStringLiteral("MessageBox"));

    EXPECT_EQ(Manager::FindWindow(QStringLiteral("MessageBox")), first.get());
    EXPECT_EQ(Manager::FindWindow(QStringLiteral("WaitDlg")), wait.get());
    EXPECT_EQ(Manager::FindWindow(QStringLiteral("CustomKeyDlg")), nullptr);

    first->DestroyWindow();
    EXPECT_EQ(Manager::FindWindow(QStringLiteral("MessageBox")), second.get());
    second.reset();
    EXPECT_EQ(Manager::FindWindow(QStringLiteral("MessageBox")), nullptr);
    wait.reset();
    EXPECT_EQ(Manager::FindWindow(QStringLiteral("WaitDlg")), nullptr);
}

// EnableWindow(false) is called from a worker thread and is read back after processEvents. A click
// on the button must then produce no note, while the button still reports itself enabled.
TEST(Window, ADisabledWindowTakesNoClicksUntilEnabledAgain) {
    TestDialog d;
    d.build = [](TestDialog& self) { self.CreateControl(QStringLiteral("MButton"), 33, Rect(10, 10, 110, 40)); };
    d.Make();
    QWidget* host = d.GetSafeHwnd();
    // Centre of the button's rect (10,10)-(110,40): ((10+110)/2, (10+40)/2) = (60,25).
    const QPoint centre(60, 25);
    std::thread([&d] { d.EnableWindow(false); }).join();  // the device worker does this
    QCoreApplication::processEvents();
    EXPECT_FALSE(d.IsWindowEnabled());
    // childAt takes host coordinates, and mapFrom converts the point to the child's own
    // coordinates for the click.
    QWidget* target = host->childAt(centre);
    ASSERT_NE(target, nullptr);
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(host, centre));
    EXPECT_TRUE(d.notes.empty());
    // The controls keep their look while the window waits.
    EXPECT_TRUE(d.GetControl(33)->IsEnabled());

    // The child is looked up again after re-enabling, and the same click must now give one note.
    EXPECT_TRUE(d.EnableWindow(true));
    target = host->childAt(centre);
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(host, centre));
    EXPECT_EQ(d.notes.size(), 1u);
}

// Pressing on the text control and moving the mouse must drag the window only when drag is
// enabled. A press on the button must never move it.
TEST(Window, DraggingByAFreeAreaMovesTheWindowAndAButtonDoesNot) {
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "drag enabled" : "drag disabled");
        TestDialog d;
        d.build = [](TestDialog& self) {
            self.CreateControl(QStringLiteral("MText"), 1, Rect(0, 0, 200, 40), QStringLiteral("caption"));
            self.CreateControl(QStringLiteral("MButton"), 2, Rect(0, 100, 100, 130), QStringLiteral("button"));
        };
        d.Make(300, 200);
        d.EnableWndDrag(enabled);
        QWidget* host = d.GetSafeHwnd();
        const QPoint start = host->pos();
        QTest::mousePress(d.GetControl(1), Qt::LeftButton, {}, QPoint(50, 20));
        QTest::mouseMove(host, QPoint(90, 60));
        QTest::mouseRelease(host, Qt::LeftButton, {}, QPoint(90, 60));
        // Control 1 starts at 0,0, so its point (50,20) is host (50,20). Moving to (90,60) is a
        // shift of (40,40).
        EXPECT_EQ(host->pos(), enabled ? start + QPoint(40, 40) : start);

        // This button half runs with both drag settings and must leave the position unchanged.
        const QPoint before = host->pos();
        QTest::mousePress(d.GetControl(2), Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseMove(host, QPoint(80, 160));
        QTest::mouseRelease(d.GetControl(2), Qt::LeftButton, {}, QPoint(10, 10));
        EXPECT_EQ(host->pos(), before);
    }
}

// A 5 ms timer with id 7 must tick at least three times into OnTimer. After KillTimer, a 60 ms
// wait must add no tick.
TEST(Window, TimersTickOnTheUiThreadUntilKilled) {
    TestDialog d;
    d.Make();
    d.SetTimer(7, 5);
    ASSERT_TRUE(SpinUntil([&] { return d.timers.size() >= 3; }, 2000));
    d.KillTimer(7);
    const size_t seen = d.timers.size();
    // qWait processes events, so any tick still pending would be recorded here.
    QTest::qWait(60);
    EXPECT_EQ(d.timers.size(), seen);
    for (unsigned id : d.timers) {
        EXPECT_EQ(id, 7u);
    }
}

// A z-order change with kNoMove|kNoSize must keep Make's size and its left edge of 100. With
// kNoZOrder, the call takes x, y, width, height: (40,30,320,240) gives the rect (40,30,360,270)
// and a client rect of 0,0,320,240.
TEST(Window, PlacementOperations) {
    TestDialog d;
    d.Make(300, 200);
    d.SetWindowPos(swp::kTopMost, 0, 0, 0, 0, swp::kNoMove | swp::kNoSize);
    EXPECT_EQ(d.GetWindowRect().Width(), 300);
    EXPECT_EQ(d.GetWindowRect().left, 100);
    d.SetWindowPos(swp::kTop, 40, 30, 320, 240, swp::kNoZOrder);
    EXPECT_EQ(d.GetWindowRect(), Rect(40, 30, 360, 270));
    EXPECT_EQ(d.GetClientRect(), Rect(0, 0, 320, 240));
    d.CenterWindow();
    const QRect screen = d.GetSafeHwnd()->screen()->availableGeometry();
    // Only the horizontal centre is compared, with one pixel of slack for rounding.
    EXPECT_NEAR(d.GetSafeHwnd()->geometry().center().x(), screen.center().x(), 1);
    // Larger than the screen: the caption corner stays on it.
    d.SetWindowPos(swp::kTop, 0, 0, screen.width() + 400, screen.height() + 200, swp::kNoZOrder | swp::kNoMove);
    d.CenterWindow();
    EXPECT_EQ(d.GetSafeHwnd()->geometry().topLeft(), screen.topLeft());
    // Hiding and showing through ShowWindow are read back with IsWindowVisible.
    d.ShowWindow(sw::kHide);
    EXPECT_FALSE(d.IsWindowVisible());
    d.ShowWindow(sw::kShowNormal);
    EXPECT_TRUE(d.IsWindowVisible());
}

}  // namespace
}  // namespace kv::test

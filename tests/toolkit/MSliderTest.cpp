/*
 * Tests MSlider's position rules, its key, mouse and wheel handling, and its drawing. The fixture
 * builds two sliders in an active 400 by 200 dialog: one ranging 1..4 with thumb and track images,
 * the other 0..255. A change made by the user leaves one kEditChange note whose parameter is the
 * new position. SetPos and SetRange stay silent. The helpers build move and wheel events that
 * QTest does not supply. Clear empties the notes and lParams before a sequence under test.
 */
#include "TestDialog.h"

#include "toolkit/MSlider.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace kv::test {
namespace {

using Note = TestDialog::Note;

// The same ids and ranges the lighting page gives its brightness slider and its red slider.
constexpr int kBrightness = 75;  // range 1..4
constexpr int kRed = 120;        // range 0..255

class MSliderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An ASSERT in the build lambda only leaves the lambda; the null checks after Make catch a
        // failed creation.
        d.build = [](TestDialog& self) {
            auto* a = self.CreateControlAs<MSlider>(QStringLiteral("MSlider"), kBrightness, Rect(20, 20, 220, 44));
            ASSERT_NE(a, nullptr);
            a->SetRange(1, 4);
            a->SetThumbImage(QStringLiteral("img_thumb.png"));
            a->SetBkImage(QStringLiteral("img_slider_back.png"));
            auto* b = self.CreateControlAs<MSlider>(QStringLiteral("MSlider"), kRed, Rect(20, 60, 296, 84));
            ASSERT_NE(b, nullptr);
            b->SetRange(0, 255);
        };
        d.Make(400, 200);
        QWidget* window = d.GetSafeHwnd();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        four = d.GetControlAs<MSlider>(kBrightness);
        byte = d.GetControlAs<MSlider>(kRed);
        ASSERT_NE(four, nullptr);
        ASSERT_NE(byte, nullptr);
    }
    void Clear() {
        d.notes.clear();
        d.lParams.clear();
    }
    // Point over a position: the x of its centre, rounded, and y 12, half the 24-pixel height of
    // both slider rects.
    static QPoint At(MSlider* s, int pos) { return QPoint(static_cast<int>(std::lround(s->XOfPos(pos))), 12); }
    // The event's own button is NoButton, but the left button is reported as held, so the slider
    // sees a drag move rather than a hover.
    static void Move(MSlider* s, QPoint to) {
        QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(s->mapToGlobal(to)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(s, &move);
    }
    // The angle delta is in eighths of a degree, so 120 is one ordinary wheel notch, sent at (50,
    // 12).
    static void Wheel(MSlider* s, int angle) {
        QWheelEvent wheel(QPointF(50, 12), QPointF(s->mapToGlobal(QPoint(50, 12))), QPoint(), QPoint(0, angle),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(s, &wheel);
    }

    TestDialog d;
    MSlider* four = nullptr;
    MSlider* byte = nullptr;
};

// Every SetPos is clamped into the range, and a reversed range is swapped. With 1..4, 0 gives 1
// and 9 gives 4; with 5..5, anything gives 5.
TEST_F(MSliderTest, SetPosAndSetRangeClampAndStaySilent) {
    struct Case {
        int min, max, set, expected;
    };
    const Case cases[] = {
        {1, 4, 3, 3},       {1, 4, 0, 1},       {1, 4, 9, 4},
        {1, 4, -5, 1},      {4, 1, 2, 2},  // a reversed range is swapped
        {0, 255, 255, 255}, {0, 255, 256, 255}, {5, 5, 9, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " set " << c.set);
        four->SetRange(c.min, c.max);
        four->SetPos(c.set);
        EXPECT_EQ(four->GetPos(), c.expected);
        EXPECT_LE(four->GetRangeMin(), four->GetRangeMax());
    }
    four->SetRange(0, 255);
    four->SetPos(200);
    // Narrowing the range from 0..255 to 1..4 clamps position 200 to 4, still without a note.
    four->SetRange(1, 4);
    EXPECT_EQ(four->GetPos(), 4) << "a narrower range pulls the position in";
    EXPECT_TRUE(d.notes.empty());
}

TEST_F(MSliderTest, KeysStepWhenFocusedAndEachChangeNotifiesOnce) {
    struct Step {
        Qt::Key key;
        int pos;  // after the key
    };
    struct Table {
        MSlider* slider;
        int id;
        int start;
        std::vector<Step> steps;
    };
    // Arrows move by 1, Home and End go to the range ends, and a page is a tenth of the span
    // rounded down, with a minimum of 1. So 0..255 pages by 25, and 1..4 by 1.
    const Table tables[] = {
        {four,
         kBrightness,
         2,
         {{Qt::Key_Right, 3},
          {Qt::Key_Up, 4},
          {Qt::Key_Up, 4},  // at the end: no change, no note
          {Qt::Key_Left, 3},
          {Qt::Key_Down, 2},
          {Qt::Key_PageUp, 3},  // a page of 1..4 is 1
          {Qt::Key_PageDown, 2},
          {Qt::Key_End, 4},
          {Qt::Key_Home, 1},
          {Qt::Key_Down, 1},
          {Qt::Key_A, 1}}},
        {byte,
         kRed,
         0,
         {{Qt::Key_PageUp, 25},  // a tenth of 0..255
          {Qt::Key_PageUp, 50},
          {Qt::Key_Right, 51},
          {Qt::Key_PageDown, 26},
          {Qt::Key_PageDown, 1},
          {Qt::Key_PageDown, 0},  // a page past the start stops there
          {Qt::Key_End, 255},
          {Qt::Key_PageUp, 255}}},
    };
    for (const Table& t : tables) {
        SCOPED_TRACE(t.id);
        t.slider->SetPos(t.start);
        t.slider->setFocus();
        ASSERT_TRUE(t.slider->hasFocus());
        Clear();
        std::vector<Note> expected;
        int pos = t.start;
        for (const Step& s : t.steps) {
            SCOPED_TRACE(testing::Message() << "key 0x" << std::hex << int(s.key));
            QTest::keyClick(t.slider, s.key);
            EXPECT_EQ(t.slider->GetPos(), s.pos);
            // A note is expected only when the position actually moved, carrying the new position.
            // Keys at an end, or keys such as A, add none.
            if (s.pos != pos) expected.push_back({static_cast<unsigned>(t.id), ev::kEditChange, unsigned(s.pos)});
            pos = s.pos;
        }
        EXPECT_EQ(d.notes, expected);
    }
}

TEST_F(MSliderTest, APressOnTheTrackJumpsThereAndADragFollows) {
    four->SetPos(1);
    // Pressing on the track at position 3's x jumps there at once and also takes the keyboard
    // focus.
    const QPoint third = At(four, 3);
    QTest::mousePress(four, Qt::LeftButton, {}, third);
    EXPECT_EQ(four->GetPos(), 3);
    EXPECT_TRUE(four->hasFocus()) << "a click gives the keys to the slider";
    Move(four, At(four, 4) + QPoint(30, 0));  // past the end
    EXPECT_EQ(four->GetPos(), 4);
    Move(four, QPoint(-50, 12));  // past the start
    EXPECT_EQ(four->GetPos(), 1);
    Move(four, At(four, 2) + QPoint(3, 5));
    EXPECT_EQ(four->GetPos(), 2);
    QTest::mouseRelease(four, Qt::LeftButton, {}, At(four, 2));
    // Move still reports the left button as held, so the slider must go by its own press state,
    // which the release ended.
    Move(four, At(four, 4));  // no button: nothing
    EXPECT_EQ(four->GetPos(), 2);
    EXPECT_EQ(d.notes, (std::vector<Note>{
                           {kBrightness, ev::kEditChange, 3},
                           {kBrightness, ev::kEditChange, 4},
                           {kBrightness, ev::kEditChange, 1},
                           {kBrightness, ev::kEditChange, 2},
                       }));
    // The dialog's press counter stays at 0: the slider keeps its presses.
    EXPECT_EQ(d.freePresses, 0) << "presses on the slider never drag the window";
}

// A press on the thumb away from its centre keeps the position. A later drag moves by the offset
// from that grab point, not to the pointer.
TEST_F(MSliderTest, TakingTheThumbOffCentreDoesNotMoveIt) {
    byte->SetPos(100);
    const QRectF thumb = byte->ThumbRect();
    const QPoint edge(static_cast<int>(thumb.right()) - 2, 12);
    QTest::mousePress(byte, Qt::LeftButton, {}, edge);
    EXPECT_EQ(byte->GetPos(), 100);
    EXPECT_TRUE(d.notes.empty());
    // Dragged by one position's width, it moves one.
    const double unit = byte->XOfPos(101) - byte->XOfPos(100);
    Move(byte, edge + QPoint(static_cast<int>(std::lround(unit * 10)), 0));
    EXPECT_EQ(byte->GetPos(), 110);
    QTest::mouseRelease(byte, Qt::LeftButton);
}

TEST_F(MSliderTest, TheWheelStepsOnePositionANotch) {
    four->SetPos(2);
    Wheel(four, 120);
    EXPECT_EQ(four->GetPos(), 3);
    Wheel(four, -240);
    EXPECT_EQ(four->GetPos(), 1);
    // Deltas build up between calls: 60 alone moves nothing, and the next 60 completes a notch.
    // Likewise -240 steps two positions, from 3 to 1.
    Wheel(four, 60);  // half a notch from a touchpad: not yet
    EXPECT_EQ(four->GetPos(), 1);
    Wheel(four, 60);
    EXPECT_EQ(four->GetPos(), 2);
    EXPECT_EQ(d.notes, (std::vector<Note>{
                           {kBrightness, ev::kEditChange, 3},
                           {kBrightness, ev::kEditChange, 1},
                           {kBrightness, ev::kEditChange, 2},
                       }));
}

// A disabled slider ignores clicks, keys and the wheel alike, and leaves no note.
TEST_F(MSliderTest, ADisabledSliderIgnoresTheUser) {
    four->SetPos(2);
    four->SetEnabled(false);
    QTest::mouseClick(four, Qt::LeftButton, {}, At(four, 4));
    QTest::keyClick(four, Qt::Key_End);
    Wheel(four, 120);
    EXPECT_EQ(four->GetPos(), 2);
    EXPECT_TRUE(d.notes.empty());
}

TEST_F(MSliderTest, DrawsTheFilledTrackUpToTheThumbAndARingWhenFocused) {
    four->SetPos(1);
    // The focus is cleared first so the low and high images differ only by position, not by a
    // focus ring.
    four->clearFocus();
    const QImage low = four->grab().toImage();
    four->SetPos(4);
    const QImage high = four->grab().toImage();
    // Half way along the track: empty at 1, filled at 4.
    const QPoint middle(100, 12);
    EXPECT_NE(low.pixelColor(middle), high.pixelColor(middle));
    // The thumb is where the position says.
    EXPECT_NE(low.copy(four->ThumbRect().toRect()), high.copy(four->ThumbRect().toRect()));

    four->setFocus();
    ASSERT_TRUE(four->hasFocus());
    const QImage focused = four->grab().toImage();
    // With focus, the thumb area differs from the unfocused image at the same position.
    EXPECT_NE(focused.copy(four->ThumbRect().toRect()), high.copy(four->ThumbRect().toRect()));
}

}  // namespace
}  // namespace kv::test

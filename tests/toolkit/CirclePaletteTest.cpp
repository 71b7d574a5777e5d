#include "TestDialog.h"

#include "toolkit/CirclePalette.h"
#include "toolkit/ColorWheel.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace kv::test {
namespace {

constexpr int kPalette = 116;

std::string Hex(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%06X", v);
    return text;
}

class CirclePaletteTest : public ::testing::Test {
protected:
    void SetUp() override {
        d.build = [](TestDialog& self) {
            ASSERT_NE(self.CreateControl(QStringLiteral("CirclePalette"), kPalette, Rect(10, 10, 250, 210)), nullptr);
        };
        d.Make(300, 240);
        QWidget* window = d.GetSafeHwnd();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        pal = d.GetControlAs<CirclePalette>(kPalette);
        ASSERT_NE(pal, nullptr);
    }
    // A point at an angle (degrees, counter-clockwise from the right) and a share of the radius.
    QPoint Polar(double degrees, double share) const {
        const WheelPoint at = ColorWheel::PositionOf(degrees, share, pal->WheelRadius());
        return (pal->WheelCentre() + QPointF(at.x, at.y)).toPoint();
    }
    void Move(QPoint to) {
        QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(pal->mapToGlobal(to)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(pal, &move);
    }
    // The colour of the last note, checked to be a palette change carrying it twice.
    std::uint32_t Last() const {
        EXPECT_FALSE(d.notes.empty());
        if (d.notes.empty()) return 0xFFFFFFFF;
        EXPECT_EQ(d.notes.back().id, unsigned(kPalette));
        EXPECT_EQ(d.notes.back().event, ev::kPaletteChange);
        EXPECT_EQ(static_cast<std::uint32_t>(d.lParams.back()), d.notes.back().param);
        return static_cast<std::uint32_t>(d.lParams.back());
    }

    TestDialog d;
    CirclePalette* pal = nullptr;
};

TEST_F(CirclePaletteTest, AClickInTheWheelPicksHueAndSaturationThere) {
    ASSERT_GT(pal->WheelRadius(), 80);
    ASSERT_FALSE(pal->ValueBarRect().isEmpty());
    struct Case {
        double degrees, share;
        std::uint32_t colour;
        int tolerance;  // per byte: a click lands on a whole pixel
    };
    const Case cases[] = {
        {0, 1, 0x0000FF, 0},     {120, 1, 0x00FF00, 6}, {240, 1, 0xFF0000, 6},
        {60, 1, 0x00FFFF, 6},    {0, 0, 0xFFFFFF, 3},   {180, 0.5, ColorWheel::Rgb(128, 255, 255), 6},
        {300, 1.3, 0xFF00FF, 6},  // just outside the rim (still in the control): the rim
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.degrees << " deg, " << c.share);
        const size_t before = d.notes.size();
        QTest::mouseClick(pal, Qt::LeftButton, {}, Polar(c.degrees, std::min(c.share, 1.02)));
        ASSERT_EQ(d.notes.size(), before + 1);
        const std::uint32_t got = Last();
        EXPECT_NEAR(ColorWheel::Red(got), ColorWheel::Red(c.colour), c.tolerance) << Hex(got);
        EXPECT_NEAR(ColorWheel::Green(got), ColorWheel::Green(c.colour), c.tolerance) << Hex(got);
        EXPECT_NEAR(ColorWheel::Blue(got), ColorWheel::Blue(c.colour), c.tolerance) << Hex(got);
        EXPECT_EQ(pal->GetColor(), got);
    }
    EXPECT_EQ(d.freePresses, 0);
    // The corner outside the wheel is free area.
    QTest::mouseClick(pal, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(d.freePresses, 1);
}

TEST_F(CirclePaletteTest, ADragKeepsPickingAndTheBarSetsTheValue) {
    QTest::mousePress(pal, Qt::LeftButton, {}, Polar(0, 1));
    Move(Polar(120, 1));
    Move((pal->WheelCentre() + QPointF(-200, 200)).toPoint());  // far outside: the rim in that direction
    QTest::mouseRelease(pal, Qt::LeftButton, {}, Polar(240, 1));
    ASSERT_EQ(d.notes.size(), 3u);
    EXPECT_EQ(ColorWheel::Green(static_cast<std::uint32_t>(d.lParams[1])), 255);
    const Hsv dragged = pal->GetHsv();
    EXPECT_NEAR(dragged.h, 225, 1) << "down-left of the centre";
    EXPECT_EQ(dragged.s, 1);
    Move(Polar(0, 1));  // released: nothing
    EXPECT_EQ(d.notes.size(), 3u);

    // The value bar: top full brightness, middle half, bottom black; the hue stays.
    pal->SetColor(0x0000FF);
    const QRectF bar = pal->ValueBarRect();
    const int x = static_cast<int>(bar.center().x());
    QTest::mouseClick(pal, Qt::LeftButton, {}, QPoint(x, static_cast<int>(bar.center().y())));
    EXPECT_NEAR(ColorWheel::Red(Last()), 128, 2);
    EXPECT_EQ(ColorWheel::Green(Last()) + ColorWheel::Blue(Last()), 0);
    QTest::mousePress(pal, Qt::LeftButton, {}, QPoint(x, static_cast<int>(bar.top())));
    EXPECT_EQ(Last(), 0x0000FFu);
    Move(QPoint(x, static_cast<int>(bar.bottom()) + 40));
    EXPECT_EQ(Last(), 0u);
    QTest::mouseRelease(pal, Qt::LeftButton);
    // A pick in the wheel after black lights the colour up again.
    QTest::mouseClick(pal, Qt::LeftButton, {}, Polar(120, 1));
    EXPECT_EQ(ColorWheel::Green(Last()), 255);
}

TEST_F(CirclePaletteTest, SetColorPlacesTheMarkerSilently) {
    struct Case {
        std::uint32_t colour;
        double degrees, share;
    };
    const Case cases[] = {
        {0x0000FF, 0, 1}, {0x00FF00, 120, 1}, {0xFF0000, 240, 1}, {0xFFFFFF, 0, 0}, {0x8080FF, 0, 127 / 255.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.colour));
        pal->SetColor(c.colour);
        EXPECT_EQ(pal->GetColor(), c.colour);
        const QPointF expected = QPointF(Polar(c.degrees, c.share));
        EXPECT_LT(QLineF(pal->MarkerPoint(), expected).length(), 1.5);
    }
    // A dark colour keeps its brightness.
    pal->SetColor(0x000080);
    EXPECT_EQ(pal->GetColor(), 0x000080u);
    EXPECT_TRUE(d.notes.empty());

    // The marker is drawn where it says: white ring over the wheel there.
    pal->SetColor(0x00FF00);
    const QImage shot = pal->grab().toImage();
    const QPoint ringTop = (pal->MarkerPoint() + QPointF(0, -6)).toPoint();
    EXPECT_GT(shot.pixelColor(ringTop).lightness(), 200);
}

TEST_F(CirclePaletteTest, KeysMoveTheMarkerAndStepTheValueWhenFocused) {
    pal->SetColor(0xFFFFFF);  // the centre
    pal->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(pal->hasFocus());
    for (int i = 0; i < 100; ++i) QTest::keyClick(pal, Qt::Key_Right);
    EXPECT_EQ(Last(), 0x0000FFu) << "walked right to the red rim";
    // 4 px a key over a radius of 96; keys against the rim change nothing and say nothing.
    EXPECT_GE(d.notes.size(), 24u);
    EXPECT_LE(d.notes.size(), 25u);
    QTest::keyClick(pal, Qt::Key_Up);
    EXPECT_GT(pal->GetHsv().h, 0);
    EXPECT_LT(pal->GetHsv().h, 10);
    QTest::keyClick(pal, Qt::Key_PageDown);
    EXPECT_NEAR(pal->GetHsv().v, 0.9, 1e-9);
    QTest::keyClick(pal, Qt::Key_PageUp);
    const size_t notes = d.notes.size();
    QTest::keyClick(pal, Qt::Key_PageUp);  // already full: nothing
    EXPECT_EQ(d.notes.size(), notes);
    const QImage focused = pal->grab().toImage();
    pal->clearFocus();
    EXPECT_NE(pal->grab().toImage(), focused) << "the focus shows";
}

}  // namespace
}  // namespace kv::test

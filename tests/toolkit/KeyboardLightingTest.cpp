// The keyboard picture's lighting modes: preview (102), painting (103) and live colours (104).
#include "SampleKeyboard.h"
#include "TestDialog.h"

#include "toolkit/KeyboardCtrl.h"
#include "toolkit/LightPreview.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace kv::test {
namespace {

using Note = TestDialog::Note;

constexpr int kPictureId = 72;
QPoint Centre(int code) {
    for (const KeySpec& k : kKeys) {
        if (k.code == code) return k.rect.ToQRect().center() + kOrigin;
    }
    return {};
}

class KeyboardLightingTest : public ::testing::Test {
protected:
    void SetUp() override {
        d.build = [](TestDialog& self) { ASSERT_NE(AddSampleKeyboard(self, kPictureId), nullptr); };
        d.Make(400, 300);
        QWidget* window = d.GetSafeHwnd();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        kb = d.GetControlAs<KeyboardCtrl>(kPictureId);
        ASSERT_NE(kb, nullptr);
    }
    QColor Pixel(int code) { return kb->grab().toImage().pixelColor(Centre(code)); }
    void Move(QPoint to, Qt::MouseButtons buttons = Qt::LeftButton) {
        QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(kb->mapToGlobal(to)), Qt::NoButton, buttons,
                         Qt::NoModifier);
        QApplication::sendEvent(kb, &move);
    }
    std::map<int, std::uint32_t> Colours() const {
        std::map<int, std::uint32_t> out;
        for (const KeyboardKey& k : kb->GetKeyItems()) out[k.code] = k.color;
        return out;
    }

    TestDialog d;
    KeyboardCtrl* kb = nullptr;
};

// The light over the cap shows its colour: the lit channel stands well above the others.
::testing::AssertionResult LitIn(QColor pixel, char channel) {
    const int r = pixel.red(), g = pixel.green(), b = pixel.blue();
    const bool ok = channel == 'r'   ? r > g + 80 && r > b + 80
                    : channel == 'g' ? g > r + 80 && g > b + 80
                                     : b > r + 80 && b > g + 80;
    if (ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << r << "," << g << "," << b << " is not lit " << channel;
}

TEST_F(KeyboardLightingTest, APreviewInOneColourLightsEveryKeyAndRunsNoTimer) {
    kb->SetKeyboardCtrlMode(KeyboardCtrl::kModePreview);
    kb->SetLightModeColor(0, 0x00FF00);
    EXPECT_FALSE(kb->IsAnimating()) << "nothing moves";
    for (const KeySpec& k : kKeys) {
        SCOPED_TRACE(k.name);
        EXPECT_TRUE(LitIn(Pixel(k.code), 'g'));
    }
    kb->SetLightModeColor(0, 0xFF0000);  // blue, red in the low byte
    EXPECT_TRUE(LitIn(Pixel(4), 'b'));
    // The picture takes no clicks in the preview: they go to the dialog as free area.
    QTest::mouseClick(kb, Qt::LeftButton, {}, Centre(4));
    EXPECT_TRUE(d.notes.empty());
    EXPECT_EQ(d.freePresses, 1);
}

TEST_F(KeyboardLightingTest, TheRainbowMovesOnlyWhileThePictureIsShown) {
    const QPoint plate = kOrigin + QPoint(150, 70);  // on the picture, between the keys
    const QColor still = kb->grab().toImage().pixelColor(plate);
    kb->SetKeyboardCtrlMode(KeyboardCtrl::kModePreview);
    kb->SetLightSpeed(4);
    EXPECT_EQ(kb->GetLightSpeed(), 4);
    kb->SetLightModeColor(1, 0);
    ASSERT_TRUE(kb->IsAnimating());
    // A moving picture is drawn from a copy of another kind: it must look the same.
    const QColor moving = kb->grab().toImage().pixelColor(plate);
    for (const auto& [a, b] : {std::pair{still.red(), moving.red()}, std::pair{still.green(), moving.green()},
                               std::pair{still.blue(), moving.blue()}})
        EXPECT_NEAR(a, b, 2) << "the plate as it was before the picture moved";
    // Keys across the picture show different parts of the rainbow.
    EXPECT_NE(kb->PreviewColorOf(0), kb->PreviewColorOf(2));
    const QColor before = Pixel(4);
    EXPECT_TRUE(QTest::qWaitFor([&] { return kb->AnimationFrames() >= 3; }, 3000)) << "25 frames a second";
    QTest::qWait(100);
    EXPECT_NE(Pixel(4), before) << "a tenth of a cycle later or more, the key has another colour";

    // Hidden control, then hidden window: no timer, no frames.
    struct Hide {
        const char* what;
        std::function<void()> hide, show;
    };
    const Hide hides[] = {
        {"control", [&] { kb->SetVisible(false); }, [&] { kb->SetVisible(true); }},
        {"window", [&] { d.ShowWindow(sw::kHide); }, [&] { d.ShowWindow(sw::kShow); }},
        {"page", [&] { kb->SetRect(Rect()); }, [&] { kb->SetRect(Rect(20, 20, 320, 220)); }},
    };
    for (const Hide& h : hides) {
        SCOPED_TRACE(h.what);
        h.hide();
        QCoreApplication::processEvents();
        EXPECT_FALSE(kb->isVisible());
        EXPECT_FALSE(kb->IsAnimating());
        const int frames = kb->AnimationFrames();
        QTest::qWait(200);
        EXPECT_EQ(kb->AnimationFrames(), frames) << "a hidden picture costs no frames";
        h.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(kb->IsAnimating());
    }

    // The preview takes no keys, even with the focus it had before.
    kb->setFocus();
    QTest::keyClick(kb, Qt::Key_Space);
    EXPECT_TRUE(d.notes.empty());

    // Leaving the preview, or a still colour, stops it too.
    kb->SetKeyboardCtrlMode(KeyboardCtrl::kModePaint);
    EXPECT_FALSE(kb->IsAnimating());
    kb->SetKeyboardCtrlMode(KeyboardCtrl::kModePreview);
    EXPECT_TRUE(kb->IsAnimating());
    kb->SetLightModeColor(0, 0xFF);
    EXPECT_FALSE(kb->IsAnimating());
    // Speeds are clamped to the four the keyboard has.
    kb->SetLightSpeed(0);
    EXPECT_EQ(kb->GetLightSpeed(), 1);
    kb->SetLightSpeed(7);
    EXPECT_EQ(kb->GetLightSpeed(), 4);
}

TEST_F(KeyboardLightingTest, PaintingAClickColoursOneKeyAndADragEveryKeyItCrosses) {
    kb->SetKeyboardCtrlMode(KeyboardCtrl::kModePaint);
    kb->SetCustomColor(0xFF0000);
    QTest::mouseClick(kb, Qt::LeftButton, {}, Centre(4));
    EXPECT_EQ(Colours(), (std::map<int, std::uint32_t>{{41, 0}, {4, 0xFF0000}, {5, 0}, {255, 0}}));
    EXPECT_EQ(d.notes, (std::vector<Note>{{kPictureId, ev::kClick, 4}}));
    EXPECT_TRUE(LitIn(Pixel(4), 'b'));

    // One move from Esc straight to B passes over the gap and A: all three, in one note.
    kb->SetCustomColor(0x00FF00);
    d.notes.clear();
    QTest::mousePress(kb, Qt::LeftButton, {}, Centre(41));
    EXPECT_EQ(kb->GetKeyColor(41), 0x00FF00u) << "painted on the press";
    EXPECT_TRUE(d.notes.empty()) << "the stroke is reported when it ends";
    Move(Centre(5));
    QTest::mouseRelease(kb, Qt::LeftButton, {}, Centre(5));
    EXPECT_EQ(Colours(), (std::map<int, std::uint32_t>{{41, 0x00FF00}, {4, 0x00FF00}, {5, 0x00FF00}, {255, 0}}));
    EXPECT_EQ(d.notes, (std::vector<Note>{{kPictureId, ev::kClick, 41}}));

    // A stroke from the picture's empty part that crosses Fn paints it; one over nothing says nothing.
    d.notes.clear();
    kb->SetCustomColor(0xFF);
    QTest::mousePress(kb, Qt::LeftButton, {}, kOrigin + QPoint(150, 75));
    Move(kOrigin + QPoint(5, 75));
    QTest::mouseRelease(kb, Qt::LeftButton, {}, kOrigin + QPoint(5, 75));
    EXPECT_EQ(kb->GetKeyColor(255), 0xFFu);
    EXPECT_EQ(d.notes, (std::vector<Note>{{kPictureId, ev::kClick, 255}}));
    QTest::mouseClick(kb, Qt::LeftButton, {}, kOrigin + QPoint(150, 75));
    QTest::mouseClick(kb, Qt::RightButton, {}, Centre(4));
    EXPECT_EQ(d.notes.size(), 1u);
    EXPECT_EQ(kb->GetKeyColor(4), 0x00FF00u);

    // Moving without the button paints nothing.
    Move(Centre(4), Qt::NoButton);
    EXPECT_EQ(kb->GetKeyColor(4), 0x00FF00u);
}

TEST_F(KeyboardLightingTest, PaintingByKeyboardPaintsTheFramedKey) {
    kb->SetKeyboardCtrlMode(KeyboardCtrl::kModePaint);
    kb->SetCustomColor(0xFFFF);
    kb->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(kb->hasFocus());
    QTest::keyClick(kb, Qt::Key_Right);  // Esc -> A
    EXPECT_TRUE(d.notes.empty());
    QTest::keyClick(kb, Qt::Key_Space);
    QTest::keyClick(kb, Qt::Key_Right);
    QTest::keyClick(kb, Qt::Key_Return);
    QTest::keyClick(kb, Qt::Key_Menu);  // no right click while painting
    EXPECT_EQ(Colours(), (std::map<int, std::uint32_t>{{41, 0}, {4, 0xFFFF}, {5, 0xFFFF}, {255, 0}}));
    EXPECT_EQ(d.notes, (std::vector<Note>{{kPictureId, ev::kClick, 4}, {kPictureId, ev::kClick, 5}}));
}

TEST_F(KeyboardLightingTest, LiveColoursComeFromOutsideAtAnyRateAndShowOnTheNextPaint) {
    kb->SetKeyboardCtrlMode(KeyboardCtrl::kModeLive);
    for (int i = 0; i < 2000; ++i) {
        kb->SetKeyColor(kKeys[i % 4].code, i % 2 ? 0x0000FF : 0xFF0000);
    }
    kb->SetKeyColor(41, 0x00FF00);
    kb->SetKeyColor(99, 0xFFFFFF);  // no such key: nothing
    EXPECT_FALSE(kb->IsAnimating());
    EXPECT_TRUE(d.notes.empty());
    EXPECT_EQ(kb->GetKeyColor(41), 0x00FF00u);
    EXPECT_EQ(kb->GetKeyColor(4), 0x0000FFu);
    EXPECT_EQ(kb->GetKeyColor(99), 0u);
    EXPECT_TRUE(LitIn(Pixel(41), 'g'));
    EXPECT_TRUE(LitIn(Pixel(4), 'r'));
    EXPECT_TRUE(LitIn(Pixel(5), 'b'));
    QTest::mouseClick(kb, Qt::LeftButton, {}, Centre(4));
    EXPECT_TRUE(d.notes.empty());
    EXPECT_EQ(kb->GetKeyColor(4), 0x0000FFu) << "no painting outside mode 103";
}

}  // namespace
}  // namespace kv::test

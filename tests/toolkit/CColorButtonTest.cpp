#include "TestDialog.h"

#include "toolkit/CColorButton.h"

#include <QTest>

#include <gtest/gtest.h>

namespace kv::test {
namespace {

using Note = TestDialog::Note;

// A preset row as the lighting page makes it: a "no colour" swatch, then seven colours;
// a second group beside it.
constexpr int kNone = 84;
constexpr std::uint32_t kRow[] = {0xFF, 0xFF00, 0xFF0000, 0xFFFF, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
constexpr int kOther = 112;

class CColorButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        d.build = [](TestDialog& self) {
            int x = 10;
            for (int id = kNone; id <= kNone + 7; ++id, x += 32) {
                auto* b =
                    self.CreateControlAs<CColorButton>(QStringLiteral("CColorButton"), id, Rect(x, 10, x + 28, 38));
                ASSERT_NE(b, nullptr);
                b->SetGroup(QStringLiteral("IDC_LIGHT_STC_COLORS"));
                if (id == kNone) {
                    b->SetNoColor(true);
                } else {
                    b->SetColor(kRow[id - kNone - 1]);
                }
            }
            auto* single =
                self.CreateControlAs<CColorButton>(QStringLiteral("CColorButton"), kOther, Rect(10, 50, 38, 78));
            single->SetGroup(QStringLiteral("IDC_CUSTOMLIGHT_STC_LIGHTCOLOR"));
            single->SetColor(0xFF);
            single->SetCheck(true);
        };
        d.Make(320, 100);
        QWidget* window = d.GetSafeHwnd();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    CColorButton* Button(int id) { return d.GetControlAs<CColorButton>(id); }
    std::vector<int> Checked() {
        std::vector<int> ids;
        for (int id = kNone; id <= kNone + 7; ++id) {
            if (Button(id)->GetCheck()) ids.push_back(id);
        }
        return ids;
    }

    TestDialog d;
};

TEST_F(CColorButtonTest, KeepsColoursWithRedInTheLowByte) {
    EXPECT_EQ(Button(85)->GetColor(), 0xFFu);
    EXPECT_EQ(Button(87)->GetColor(), 0xFF0000u);
    // The base class's colour is the same colour read the ARGB way.
    EXPECT_EQ(static_cast<MControl*>(Button(85))->GetColor(), QColor(255, 0, 0));
    EXPECT_EQ(static_cast<MControl*>(Button(87))->GetColor(), QColor(0, 0, 255));
    Button(85)->SetColor(0xAA123456);
    EXPECT_EQ(Button(85)->GetColor(), 0x123456u) << "no alpha byte is kept";
    EXPECT_TRUE(Button(kNone)->IsNoColor());
    EXPECT_FALSE(Button(85)->IsNoColor());
}

TEST_F(CColorButtonTest, ClicksAndKeysCheckOnePerGroupAndNotifyTwo) {
    QTest::mouseClick(Button(86), Qt::LeftButton);
    EXPECT_EQ(Checked(), std::vector<int>{86});
    EXPECT_TRUE(Button(kOther)->GetCheck()) << "another group keeps its choice";

    Button(89)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(Button(89), Qt::Key_Space);
    EXPECT_EQ(Checked(), std::vector<int>{89});
    QTest::keyClick(Button(89), Qt::Key_Return);  // already checked: still a click
    EXPECT_EQ(Checked(), std::vector<int>{89});
    QTest::mouseClick(Button(kNone), Qt::LeftButton);
    EXPECT_EQ(Checked(), std::vector<int>{kNone});
    QTest::mouseClick(Button(87), Qt::RightButton);  // not a click
    QTest::keyClick(Button(89), Qt::Key_A);
    EXPECT_EQ(d.notes, (std::vector<Note>{
                           {86, ev::kClick, 0}, {89, ev::kClick, 0}, {89, ev::kClick, 0}, {kNone, ev::kClick, 0}}));

    // Checking from the program is silent and follows the same rule.
    Button(91)->SetCheck(true);
    EXPECT_EQ(Checked(), std::vector<int>{91});
    EXPECT_EQ(d.notes.size(), 4u);

    // A press that leaves before the release is no click; a disabled swatch takes none.
    QTest::mousePress(Button(85), Qt::LeftButton);
    QTest::mouseRelease(Button(85), Qt::LeftButton, {}, QPoint(200, 200));
    Button(86)->SetEnabled(false);
    QTest::mouseClick(Button(86), Qt::LeftButton);
    EXPECT_EQ(Checked(), std::vector<int>{91});
    EXPECT_EQ(d.notes.size(), 4u);
}

TEST_F(CColorButtonTest, DrawsItsColourTheCheckRingTheCrossAndTheFocus) {
    CColorButton* red = Button(85);
    const QImage plain = red->grab().toImage();
    const QPoint centre = red->SwatchRect().center().toPoint();
    EXPECT_EQ(plain.pixelColor(centre), QColor(255, 0, 0)) << "0xFF is red on screen";
    EXPECT_EQ(Button(87)->grab().toImage().pixelColor(centre), QColor(0, 0, 255));

    // The ring of the checked state lies outside the swatch.
    red->SetCheck(true);
    const QImage checked = red->grab().toImage();
    const QPoint ring(centre.x(), static_cast<int>(red->SwatchRect().top()) - 3);
    EXPECT_NE(plain.pixelColor(ring), checked.pixelColor(ring));
    EXPECT_EQ(checked.pixelColor(centre), QColor(255, 0, 0));

    // "No colour" is crossed: its centre is the stroke, not the panel.
    CColorButton* none = Button(kNone);
    const QImage crossed = none->grab().toImage();
    none->SetNoColor(false);
    none->SetColor(0x3B302A);  // near the panel's own colour, unlike the red stroke
    const QImage swatch = none->grab().toImage();
    EXPECT_NE(crossed.pixelColor(centre), swatch.pixelColor(centre));
    EXPECT_GT(crossed.pixelColor(centre).red(), 150);

    Button(90)->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(Button(90)->hasFocus());
    const QImage focused = Button(90)->grab().toImage();
    Button(90)->clearFocus();
    EXPECT_NE(focused, Button(90)->grab().toImage());
}

}  // namespace
}  // namespace kv::test

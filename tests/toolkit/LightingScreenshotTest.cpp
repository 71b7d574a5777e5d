// A lighting page's controls on one dialog, photographed for looking at them together.
#include "TestDialog.h"

#include "model/LayoutDescription.h"
#include "toolkit/CColorButton.h"
#include "toolkit/CirclePalette.h"
#include "toolkit/ColorWheel.h"
#include "toolkit/KeyboardCtrl.h"
#include "toolkit/LightPreview.h"
#include "toolkit/MEdit.h"
#include "toolkit/MSlider.h"
#include "toolkit/MText.h"
#include "tools/skingen/KeyboardPicture.h"

#include <QDir>
#include <QPixmap>
#include <QTest>

#include <gtest/gtest.h>

namespace kv::test {
namespace {

constexpr std::uint32_t kPresets[] = {0xFF, 0xFF00, 0xFF0000, 0xFFFF, 0xFF00FF, 0xFFFF00, 0xFFFFFF};

MText* Label(TestDialog& d, int id, const Rect& r, const char* text) {
    auto* t = d.CreateControlAs<MText>(QStringLiteral("MText"), id, r, QString::fromLatin1(text));
    t->SetFontSize(13);
    t->SetTextColor(0xFF8B97A3);
    t->SetVAlignment(VAlign::Center);
    return t;
}

MSlider* Slider(TestDialog& d, int id, const Rect& r, int min, int max, int pos) {
    auto* s = d.CreateControlAs<MSlider>(QStringLiteral("MSlider"), id, r);
    s->SetRange(min, max);
    s->SetPos(pos);
    s->SetThumbImage(QStringLiteral("img_thumb.png"));
    s->SetBkImage(QStringLiteral("img_slider_back.png"));
    return s;
}

void BuildPage(TestDialog& d, const LayoutPicture& picture) {
    d.SetBackColor(0xFF191E25, 0xFF12151A);
    auto* kb = d.CreateControlAs<KeyboardCtrl>(QStringLiteral("KeyboardCtrl"), 72, Rect(40, 16, 960, 300));
    kb->SetKeyboardImage(skin::KeyboardImageName(picture.image));
    kb->SetWidthAndHeight(picture.width, picture.height);
    kb->SetKeyboardCtrlMode(KeyboardCtrl::kModePaint);
    for (const KeyItem& k : picture.keys) {
        kb->AddKeyItem(QString::fromStdString(k.name), QString::fromStdString(k.desc), k.code,
                       Rect(k.rect.left, k.rect.top, k.rect.right, k.rect.bottom));
        // A painted rainbow, as a user's brush would leave it.
        const double across = (k.rect.left + k.rect.right) / 2.0 / picture.width;
        kb->SetKeyColor(k.code, LightPreview::KeyColour(across, 0, 1, true, 0));
    }

    // Left column: brightness, speed, direction.
    Label(d, 74, Rect(40, 320, 300, 344), "Brightness");
    Slider(d, 75, Rect(40, 346, 300, 370), 1, 4, 3)->setFocus(Qt::TabFocusReason);
    Label(d, 76, Rect(40, 384, 300, 408), "Speed");
    Slider(d, 77, Rect(40, 410, 300, 434), 1, 4, 2);
    Label(d, 78, Rect(40, 448, 300, 472), "Direction");
    const char* arrows[] = {"btn_direction_left.png", "btn_direction_right.png", "btn_direction_top.png",
                            "btn_direction_bottom.png"};
    for (int i = 0; i < 4; ++i) {
        const int x = 40 + i * 44 + (i >= 2 ? 16 : 0);
        MControl* r = d.CreateControl(QStringLiteral("CRadioButton"), 79 + i, Rect(x, 476, x + 36, 512));
        r->SetSkin(QString::fromLatin1(arrows[i]), 8);
        r->SetGroup(QString::fromLatin1(i < 2 ? "IDC_LIGHT_STC_DIRECTION1" : "IDC_LIGHT_STC_DIRECTION2"));
    }
    d.GetControl(80)->SetCheck(true);
    d.GetControl(81)->SetCheck(true);

    // Middle column: a preset row, the mode's colour and the multicolour check.
    Label(d, 83, Rect(340, 320, 620, 344), "Preset colour");
    for (int i = 0; i < 8; ++i) {
        const int x = 336 + i * 34;
        auto* b = d.CreateControlAs<CColorButton>(QStringLiteral("CColorButton"), 84 + i, Rect(x, 346, x + 32, 378));
        b->SetGroup(QStringLiteral("IDC_LIGHT_STC_COLORS"));
        if (i == 0) {
            b->SetNoColor(true);
        } else {
            b->SetColor(kPresets[i - 1]);
        }
    }
    d.GetControl(86)->SetCheck(true);
    Label(d, 114, Rect(340, 384, 620, 408), "Colour");
    auto* single = d.CreateControlAs<CColorButton>(QStringLiteral("CColorButton"), 112, Rect(336, 410, 368, 442));
    single->SetGroup(QStringLiteral("IDC_CUSTOMLIGHT_STC_LIGHTCOLOR"));
    single->SetColor(0x9F2DD4);
    single->SetCheck(true);
    d.CreateControl(QStringLiteral("CCheckButton"), 113, Rect(384, 412, 600, 440), QStringLiteral("Multicolour"))
        ->SetCheck(true);
    Label(d, 101, Rect(340, 448, 620, 472), "Default colours");
    for (int i = 0; i < 8; ++i) {
        const int x = 336 + i * 34;
        auto* b = d.CreateControlAs<CColorButton>(QStringLiteral("CColorButton"), 126 + i, Rect(x, 476, x + 32, 508));
        b->SetGroup(QStringLiteral("IDC_LIGHT_STC_DEFAULTCOLOR"));
        b->SetColor(i == 0 ? 0 : kPresets[i - 1]);
    }
    auto* apply = d.CreateControl(QStringLiteral("MButton"), 111, Rect(340, 530, 460, 566), QStringLiteral("Apply"));
    apply->SetSkin(QStringLiteral("btn_apply.png"), 4);

    // Right column: the wheel and the red, green and blue sliders with their fields.
    auto* wheel = d.CreateControlAs<CirclePalette>(QStringLiteral("CirclePalette"), 116, Rect(660, 320, 884, 520));
    const std::uint32_t colour = 0x9F2DD4;
    wheel->SetColor(colour);
    const char* names[] = {"R", "G", "B"};
    const int bytes[] = {ColorWheel::Red(colour), ColorWheel::Green(colour), ColorWheel::Blue(colour)};
    for (int i = 0; i < 3; ++i) {
        const int y = 534 + i * 34;
        Label(d, 117 + i, Rect(660, y, 676, y + 30), names[i]);
        Slider(d, 120 + i, Rect(680, y + 3, 884, y + 27), 0, 255, bytes[i]);
        auto* edit = d.CreateControlAs<MEdit>(QStringLiteral("MEdit"), 123 + i, Rect(896, y, 956, y + 30));
        edit->SetText(QString::number(bytes[i]));
        edit->SetAlignment(HAlign::Center);
    }
}

TEST(Screenshot, TheLightingControlsTogether) {
    const auto layout = LoadLayoutFile(KEYVANE_SOURCE_DIR "/data/layouts/kv201.xml");
    ASSERT_TRUE(layout && layout->keyboard);
    TestDialog d;
    d.build = [&](TestDialog& self) { BuildPage(self, *layout->keyboard); };
    d.Make(1000, 640, QStringLiteral("Lighting controls"));
    QWidget* window = d.GetSafeHwnd();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    d.GetControl(75)->setFocus(Qt::TabFocusReason);

    const QString dir = QStringLiteral(KEYVANE_BIN_DIR "/../screenshots");
    QDir().mkpath(dir);
    // At twice the size too, for looking at the small parts closely.
    QPixmap twice(window->size() * 2);
    twice.setDevicePixelRatio(2);
    twice.fill(Qt::black);
    window->render(&twice);
    ASSERT_TRUE(twice.save(dir + QStringLiteral("/lighting-controls@2x.png"), "PNG"));
    QPixmap shot(window->size());
    shot.fill(Qt::black);
    window->render(&shot);
    ASSERT_TRUE(shot.save(dir + QStringLiteral("/lighting-controls.png"), "PNG"));

    const QImage image = shot.toImage();
    ASSERT_EQ(image.size(), QSize(1000, 640));
    // The red preset swatch (85) is red on screen: red in the low byte.
    auto* red = d.GetControlAs<CColorButton>(85);
    const QPoint swatch = red->mapTo(window, red->SwatchRect().center().toPoint());
    EXPECT_EQ(image.pixelColor(swatch), QColor(255, 0, 0));
    // The wheel's right rim is red, its left rim cyan.
    auto* wheel = d.GetControlAs<CirclePalette>(116);
    const QPoint centre = wheel->mapTo(window, wheel->WheelCentre().toPoint());
    const int r = static_cast<int>(wheel->WheelRadius()) - 4;
    const QColor right = image.pixelColor(centre + QPoint(r, 0));
    const QColor left = image.pixelColor(centre - QPoint(r, 0));
    EXPECT_GT(right.red(), 200);
    EXPECT_LT(right.blue(), 60);
    EXPECT_LT(left.red(), 60);
    EXPECT_GT(left.blue(), 200);
}

}  // namespace
}  // namespace kv::test

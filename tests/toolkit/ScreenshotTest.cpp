#include "TestDialog.h"

#include "toolkit/MTabCtrl.h"
#include "toolkit/Theme.h"
#include "tools/skingen/DemoDialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>

#include <gtest/gtest.h>

namespace kv::test {
namespace {

QImage Shoot(DemoDialog& d, int page, double scale, const QString& file) {
    if (auto* tabs = d.GetControlAs<MTabCtrl>(DemoDialog::kTabs)) {
        tabs->SetCurSel(page);
    }
    QWidget* w = d.GetSafeHwnd();
    QPixmap pm(w->size() * scale);
    pm.setDevicePixelRatio(scale);
    pm.fill(Qt::black);
    w->render(&pm);
    const QString dir = QStringLiteral(KEYVANE_BIN_DIR "/../screenshots");
    QDir().mkpath(dir);
    pm.save(dir + u'/' + file, "PNG");
    return pm.toImage();
}

int Distance(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

TEST(Screenshot, TheDemoWindowDrawsItsControlsOnTheSkin) {
    EnsureApp();
    DemoDialog d;
    ASSERT_TRUE(d.Create(nullptr, QStringLiteral("Keyvane toolkit"), ws::kDialogStyle, 0, Rect(0, 0, 1280, 720)));
    d.ShowWindow(sw::kShow);
    QCoreApplication::processEvents();

    const QImage home = Shoot(d, 0, 1.0, QStringLiteral("toolkit_home.png"));
    ASSERT_EQ(home.size(), QSize(1280, 720));
    // The selected tab carries the accent bar; the caption bar and the first model card are drawn.
    EXPECT_LT(Distance(home.pixelColor(2, 100), theme::Accent()), 60);
    EXPECT_LT(Distance(home.pixelColor(785, 290), theme::Accent()), 60);
    EXPECT_NE(home.pixelColor(640, 49), home.pixelColor(640, 60));

    const QImage controls = Shoot(d, 1, 1.0, QStringLiteral("toolkit_controls.png"));
    // The Apply button wears its skin (accent fill), the disabled one does not.
    EXPECT_LT(Distance(controls.pixelColor(130, 345), theme::AccentDeep()), 90);
    EXPECT_GT(Distance(controls.pixelColor(250, 345), theme::AccentDeep()), 90);

    const QImage twice = Shoot(d, 1, 2.0, QStringLiteral("toolkit_controls@2x.png"));
    ASSERT_EQ(twice.size(), QSize(2560, 1440));
    EXPECT_LT(Distance(twice.pixelColor(260, 690), theme::AccentDeep()), 90);

    // The key page's lists: the profile list and the function list, one item of each marked.
    const QImage lists = Shoot(d, 2, 1.0, QStringLiteral("toolkit_lists.png"));
    EXPECT_NE(lists, controls);

    // The lighting page: sliders, swatches and the colour wheel, whose right rim is red.
    const QImage lighting = Shoot(d, 3, 1.0, QStringLiteral("toolkit_lighting.png"));
    EXPECT_NE(lighting, lists);
    EXPECT_LT(Distance(lighting.pixelColor(460 + 4 + 2 * 116 - 3, 80 + 120), QColor(0xD4, 0x00, 0x00)), 90);
}

}  // namespace
}  // namespace kv::test

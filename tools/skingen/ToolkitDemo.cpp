// Shows a window with every toolkit control on the built skin.
//     keyvane-toolkit-demo [--page 0|1] [--screenshot FILE [--scale N]]
// With --screenshot it draws the window into FILE (PNG) and exits.
#include "toolkit/MTabCtrl.h"
#include "tools/skingen/DemoDialog.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>

#include <cstring>

int main(int argc, char** argv) {
    QString shot;
    int page = 0;
    double scale = 1.0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
            shot = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strcmp(argv[i], "--page") == 0 && i + 1 < argc) {
            page = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc) {
            scale = std::atof(argv[++i]);
        }
    }
    QApplication app(argc, argv);
    kv::DemoDialog dlg;
    dlg.Create(nullptr, QStringLiteral("Keyvane toolkit"), kv::ws::kDialogStyle, 0, kv::Rect(0, 0, 1280, 720));
    dlg.CenterWindow();
    if (auto* tabs = dlg.GetControlAs<kv::MTabCtrl>(kv::DemoDialog::kTabs)) {
        tabs->SetCurSel(page);
    }
    if (!shot.isEmpty()) {
        QWidget* w = dlg.GetSafeHwnd();
        QPixmap pm(w->size() * scale);
        pm.setDevicePixelRatio(scale);
        pm.fill(Qt::black);
        w->render(&pm);
        return pm.save(shot, "PNG") ? 0 : 1;
    }
    return dlg.ShowModal(kv::sw::kShow) == 2 ? 0 : 0;
}

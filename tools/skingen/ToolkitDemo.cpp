// Shows a window with every toolkit control on the built skin.
//     keyvane-toolkit-demo [--page 0|1|2|3] [--screenshot FILE [--scale N]]
// Pages: 0 home, 1 controls, 2 a prompt dialog, 3 the wait dialog.
// With --screenshot it draws the window into FILE (PNG) and exits.
#include "toolkit/CGifPicture.h"
#include "toolkit/MTabCtrl.h"
#include "toolkit/MText.h"
#include "tools/skingen/DemoDialog.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>

#include <cstring>
#include <memory>
#include <tuple>

namespace {

// The small layered dialogs: a prompt on its panel image, and the wait animation.
class SmallDemo : public kv::MDialog {
public:
    // true builds the wait-animation dialog, false builds the prompt.
    explicit SmallDemo(bool wait) : m_wait(wait) {}

protected:
    void InitUI(const kv::Rect& c) override {
        using kv::Rect;
        SetLayeredWindow(true);
        const int W = c.Width();
        const int H = c.Height();
        if (m_wait) {
            // The 1..101 rectangle inside the 102-pixel window made for page 3 matches the
            // 100-pixel frames that LoadingFrames draws for loading.gif.
            auto* gif =
                dynamic_cast<kv::CGifPicture*>(CreateControl(QStringLiteral("CGifPicture"), 30, Rect(1, 1, 101, 101)));
            gif->SetGifFile(QStringLiteral("loading.gif"));
            gif->SetRunState(1, 0);
            gif->AddMTimer();
            // 0xFF333333 is the same grey (51, 51, 51) as the GIF's frames and palette start, so
            // the animation's square blends into the window.
            SetBackColor(0xFF333333, 0xFF333333);
            return;
        }
        LoadBKImage(QStringLiteral("bk_prompt.png"));
        // 30 matches the corner size that bk_prompt.png is drawn for.
        SetBackMode(1, 30);
        auto* title = dynamic_cast<kv::MText*>(
            CreateControl(QStringLiteral("MText"), 31, Rect(20, 15, W - 20, 40), QStringLiteral("Delete profile")));
        title->SetFontSize(16);
        title->SetAlignment(kv::HAlign::Center);
        auto* body = dynamic_cast<kv::MText*>(
            CreateControl(QStringLiteral("MText"), 32, Rect(20, H / 2 - 30, W - 20, H / 2 + 30),
                          QStringLiteral("The profile and all its key assignments will be removed.")));
        body->SetFontSize(16);
        body->SetAlignment(kv::HAlign::Center);
        body->SetMultiLine(true);
        // Two 100-pixel buttons sit symmetrically about the centre with a 40-pixel gap; for W =
        // 380 they span 70..170 and 210..310. Both use the four-frame btn_apply strip.
        for (auto [id, text, left] : {std::tuple{33, "Confirm", W / 2 - 120}, std::tuple{34, "Cancel", W / 2 + 20}}) {
            auto* b = CreateControl(QStringLiteral("MButton"), id, Rect(left, H - 40, left + 100, H - 10),
                                    QString::fromLatin1(text));
            b->SetSkin(QStringLiteral("btn_apply.png"), 4);
        }
    }
    int OnMessage(unsigned id, unsigned event, unsigned, kv::LParam) override {
        if (event == kv::ev::kClick) {
            // Any click whose id is not 33 cancels the dialog.
            id == 33 ? DoOK() : DoCancel();
        }
        return 1;
    }

private:
    bool m_wait;
};

}  // namespace

int main(int argc, char** argv) {
    QString shot;
    int page = 0;
    double scale = 1.0;
    // Arguments are parsed before QApplication exists. A flag without its value and any unknown
    // argument are ignored, and non-numeric text reads as 0 through atoi and atof.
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
    std::unique_ptr<kv::MDialog> small;
    if (page == 2 || page == 3) {
        small = std::make_unique<SmallDemo>(page == 3);
        // Page 3 gets a 102-pixel square; page 2 gets the 380 x 200 size that bk_prompt.png is
        // drawn at.
        const int side = page == 3 ? 102 : 0;
        small->Create(nullptr, QStringLiteral(""), kv::ws::kDialogStyle, kv::ws::kExToolWindow,
                      side ? kv::Rect(0, 0, side, side) : kv::Rect(0, 0, 380, 200));
        small->CenterWindow();
        small->SetMTimer(10);
        if (shot.isEmpty()) {
            // Exits with 0 whichever value ShowModal returns.
            return small->ShowModal(kv::sw::kShow) == 1 ? 0 : 0;
        }
        QWidget* w = small->GetSafeHwnd();
        // The pixmap has scale times the window's pixels and that device pixel ratio, so render
        // draws at the chosen density. The fill gives the layered window's transparent parts a
        // fixed colour in the PNG.
        QPixmap pm(w->size() * scale);
        pm.setDevicePixelRatio(scale);
        pm.fill(QColor(0x12, 0x15, 0x1a));
        w->render(&pm);
        return pm.save(shot, "PNG") ? 0 : 1;
    }
    kv::DemoDialog dlg;
    dlg.Create(nullptr, QStringLiteral("Keyvane toolkit"), kv::ws::kDialogStyle, 0, kv::Rect(0, 0, 1280, 720));
    dlg.CenterWindow();
    // Pages 0 and 1 select their tab directly. The page number is passed on unchecked, and nothing
    // is selected if the lookup returns null.
    if (auto* tabs = dlg.GetControlAs<kv::MTabCtrl>(kv::DemoDialog::kTabs)) {
        tabs->SetCurSel(page);
    }
    if (!shot.isEmpty()) {
        QWidget* w = dlg.GetSafeHwnd();
        // The same capture as for the small dialogs, over black.
        QPixmap pm(w->size() * scale);
        pm.setDevicePixelRatio(scale);
        pm.fill(Qt::black);
        w->render(&pm);
        return pm.save(shot, "PNG") ? 0 : 1;
    }
    // Exits with 0 whichever value ShowModal returns.
    return dlg.ShowModal(kv::sw::kShow) == 2 ? 0 : 0;
}

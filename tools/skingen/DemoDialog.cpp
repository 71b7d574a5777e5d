/*
 * Builds a fixed window that shows the toolkit's controls filled with made-up content. InitUI
 * creates every control under a numeric id, hands the four page controls to the tab control, puts
 * each page's controls under that page, and ends by calling UISize. UISize then finds each control
 * again by id and gives it a rectangle worked out from the client size, so any id added or changed
 * in one method has to be matched in the other. OnInitDialog starts a timer and turns on window
 * dragging. OnMessage records every notification and turns clicks on the close and minimise
 * buttons into DoCancel and OnMinimize.
 */
#include "tools/skingen/DemoDialog.h"

#include "toolkit/DListBox.h"
#include "toolkit/KeyFuncControl.h"

#include "toolkit/BatteryCtrl.h"
#include "toolkit/CArea.h"
#include "toolkit/CCheckButton.h"
#include "toolkit/CColorButton.h"
#include "toolkit/CDeviceCtrl.h"
#include "toolkit/CGifPicture.h"
#include "toolkit/CImageButton.h"
#include "toolkit/CRadioButton.h"
#include "toolkit/CirclePalette.h"
#include "toolkit/MButton.h"
#include "toolkit/MComboBox.h"
#include "toolkit/MPicture.h"
#include "toolkit/MSlider.h"
#include "toolkit/MTabCtrl.h"
#include "toolkit/MTabLayout.h"
#include "toolkit/MText.h"
#include "toolkit/UpgradeButton.h"

namespace kv {

namespace {
// Creates the text under parent (null puts it on the dialog itself) and sets its size and
// alignment. It relies on CreateControl returning an MText for the class name "MText".
MText* Text(MDialog* d, int id, const QString& title, int size, MControl* parent, HAlign align = HAlign::Left) {
    auto* t = dynamic_cast<MText*>(d->CreateControl(QStringLiteral("MText"), id, {}, title, true, true, parent));
    t->SetFontSize(size);
    t->SetAlignment(align);
    return t;
}
}  // namespace

void DemoDialog::InitUI(const Rect&) {
    CreateControl(QStringLiteral("MPicture"), 30)->SetSkin(QStringLiteral("main_bkg.png"), 1);
    // These are the four one-pixel border lines. UISize places 31 on the left, 33 on the right, 32
    // on top and 34 at the bottom.
    for (int id : {31, 33, 32, 34}) {
        auto* line = CreateArea(id);
        line->SetBkColor(40, 80, 85);
        line->SetTransparent(50, 50);
    }
    CreateControl(QStringLiteral("MPicture"), 36)->SetSkin(QStringLiteral("pic_caption.png"), 1);
    CreateControl(QStringLiteral("MPicture"), 37)->SetSkin(QStringLiteral("logo\\logo.png"), 1);
    Text(this, 38, QStringLiteral("Keyvane K7 RGB Keyboard"), 14, nullptr, HAlign::Center);
    struct Sys {
        int id;
        const char* skin;
        const char* tip;
    };
    // The caption buttons use skins with 4 states. OnMessage acts only on 41 (close) and 42
    // (minimise); 44 only has its notifications recorded.
    for (const Sys& s : {Sys{41, "main_sysbtn_close.png", "Close"}, Sys{42, "main_sysbtn_min.png", "Minimise"},
                         Sys{44, "main_sysbtn_website.png", "Web site"}}) {
        auto* b = CreateControl(QStringLiteral("CImageButton"), s.id);
        b->SetSkin(QString::fromLatin1(s.skin), 4);
        b->SetTooltip(QString::fromLatin1(s.tip));
    }
    // The pages are created before the tab control so they can be passed to InsertItem, and each
    // page is the parent of the controls created on it.
    auto* home = CreateControl(QStringLiteral("MTabLayout"), kHomePage);
    auto* controls = CreateControl(QStringLiteral("MTabLayout"), kControlsPage);
    auto* lists = CreateControl(QStringLiteral("MTabLayout"), kListsPage);
    auto* lighting = CreateControl(QStringLiteral("MTabLayout"), kLightingPage);
    auto* column = CreateArea(48);
    column->SetBkColor(40, 80, 85);
    column->SetTransparent(70, 70);
    auto* tabs = dynamic_cast<MTabCtrl*>(CreateControl(QStringLiteral("MTabCtrl"), kTabs));
    tabs->SetTabSize(80, 80);
    tabs->SetColor(0xFFADADAD);
    tabs->InsertItem(0, QStringLiteral("Home"), QStringLiteral("icon\\tab_home.png"), home);
    tabs->InsertItem(1, QStringLiteral("Keys"), QStringLiteral("icon\\tab_customkey.png"), controls);
    tabs->InsertItem(2, QStringLiteral("Macros"), QStringLiteral("icon\\tab_macro.png"), lists);
    tabs->InsertItem(3, QStringLiteral("Lighting"), QStringLiteral("icon\\tab_light.png"), lighting);
    // Index 5 skips 4 and has no page. UISize gives it its own rectangle measured from the bottom:
    // with H = 700 it spans y 584..654.
    tabs->InsertItem(5, QStringLiteral("Settings"), QStringLiteral("icon\\tab_config.png"), nullptr);

    // Home page.
    auto* status = Text(this, 55, QStringLiteral("Keyboard connected"), 20, home, HAlign::Center);
    status->SetTextColor(0xFF2DD4BF);
    auto* devices =
        dynamic_cast<CDeviceCtrl*>(CreateControl(QStringLiteral("CDeviceCtrl"), 56, {}, {}, true, true, home));
    devices->SetSkin(QStringLiteral("img_device_state.png"), 2);
    devices->AddDevice(QStringLiteral("Keyvane K7 RGB"), 0x3151, 0x4002, 201, true);
    devices->AddDevice(QStringLiteral("Keyvane K7 RGB Wireless"), 0x3151, 0x4011, 202);
    devices->AddDevice(QStringLiteral("Keyvane K3 Classic"), 0x3151, 0x2001, 100);
    Text(this, 58, QStringLiteral("Version 1.0.4"), 12, home)->SetTextColor(0xFF969696);
    Text(this, 57, QStringLiteral("Choose your keyboard to configure keys, macros and lighting."), 12, home,
         HAlign::Center)
        ->SetTextColor(0xFF8B97A3);

    // Controls page.
    auto* panel = CreateArea(60, {}, controls);
    panel->SetBkColor(40, 80, 85);
    panel->SetTransparent(70, 70);
    Text(this, 61, QStringLiteral("Controls"), 22, controls);
    Text(this, 62, QStringLiteral("Exit behaviour"), 14, controls)->SetTextColor(0xFF8B97A3);
    auto* r1 = dynamic_cast<CRadioButton*>(CreateControl(
        QStringLiteral("CRadioButton"), 63, {}, QStringLiteral("Hide to the notification area"), true, true, controls));
    auto* r2 = dynamic_cast<CRadioButton*>(CreateControl(QStringLiteral("CRadioButton"), 64, {},
                                                         QStringLiteral("Quit the program"), true, true, controls));
    // Both radios share one group name, and r1 starts checked.
    for (auto* r : {r1, r2}) {
        r->SetSkin(QStringLiteral("btn_radiobox.png"), 8);
        r->SetGroup(QStringLiteral("exit_mode"));
    }
    r1->SetCheck(true);
    auto* check = dynamic_cast<CCheckButton*>(CreateControl(
        QStringLiteral("CCheckButton"), 65, {}, QStringLiteral("Start with the desktop"), true, true, controls));
    check->SetSkin(QStringLiteral("btn_checkbox.png"), 8);
    check->SetCheck(true);
    auto* combo =
        dynamic_cast<MComboBox*>(CreateControl(QStringLiteral("MComboBox"), 66, {}, {}, true, true, controls));
    combo->SetSkin(QStringLiteral("img_combobox.png"), 4);
    combo->AddString(QStringLiteral("English"), 1033);
    combo->AddString(QStringLiteral("Português brasileiro"), 1046);
    combo->SetCurData(1046);
    CreateControl(QStringLiteral("MButton"), 67, {}, QStringLiteral("Apply"), true, true, controls)
        ->SetSkin(QStringLiteral("btn_apply.png"), 4);
    auto* disabled =
        CreateControl(QStringLiteral("MButton"), 68, {}, QStringLiteral("Restore defaults"), true, false, controls);
    disabled->SetSkin(QStringLiteral("btn_apply.png"), 4);
    auto* upgrade = dynamic_cast<UpgradeButton*>(CreateControl(
        QStringLiteral("UpgradeButton"), 69, {}, QStringLiteral("Software update"), true, true, controls));
    upgrade->SetSkin(QStringLiteral("btn_apply.png"), 4);
    upgrade->SetUpgradeStatus(1);
    // The first loop uses ids 70..74 and the second uses 75 and 76, so 75 is the left direction
    // button checked below.
    int id = 70;
    for (const char* skin :
         {"imgbtn_add.png", "imgbtn_del.png", "imgbtn_edit.png", "imgbtn_import.png", "imgbtn_export.png"}) {
        CreateControl(QStringLiteral("CImageButton"), id++, {}, {}, true, true, controls)
            ->SetSkin(QString::fromLatin1(skin), 4);
    }
    for (const char* skin : {"btn_direction_left.png", "btn_direction_right.png"}) {
        auto* d = CreateControl(QStringLiteral("CRadioButton"), id++, {}, {}, true, true, controls);
        d->SetSkin(QString::fromLatin1(skin), 8);
        d->SetGroup(QStringLiteral("direction"));
    }
    GetControl(75)->SetCheck(true);
    auto* battery =
        dynamic_cast<BatteryCtrl*>(CreateControl(QStringLiteral("BatteryCtrl"), 80, {}, {}, true, true, controls));
    battery->SetBatteryIcon(QStringLiteral("icon\\icon_battery_bkg.png"), QStringLiteral("icon\\icon_batteryvalue.png"),
                            QStringLiteral("icon\\icon_charge.png"));
    battery->SetBatteryValue(70);
    battery->SetCharging(true);
    CreateControl(QStringLiteral("MPicture"), 81, {}, {}, true, true, controls)
        ->SetSkin(QStringLiteral("icon\\mode_usb.png"), 1);
    auto* gif =
        dynamic_cast<CGifPicture*>(CreateControl(QStringLiteral("CGifPicture"), 82, {}, {}, true, true, controls));
    gif->SetGifFile(QStringLiteral("loading.gif"));
    gif->SetRunState(1, 0);
    gif->AddMTimer();
    auto* keyboard =
        dynamic_cast<MPicture*>(CreateControl(QStringLiteral("MPicture"), 83, {}, {}, true, true, controls));
    keyboard->SetSkin(QStringLiteral("keyboard\\kv201.png"), 1);
    keyboard->SetFit(SkinFit::Centre);

    // Lists page: a profile list with its in-place editor, and the key function list.
    auto* profiles = dynamic_cast<DListBox*>(CreateControl(QStringLiteral("DListBox"), 90, {}, {}, true, true, lists));
    profiles->EnableEdit(true);
    profiles->SetEditImage(QStringLiteral("img_edit.png"));
    profiles->SetItemIcon(QStringLiteral("icon//icon_circle.png"));
    // The profiles are added with values 1..6, and SetCurData(2) refers to the value passed with
    // "Profile 2".
    for (int i = 1; i <= 5; ++i) profiles->AddString(QStringLiteral("Profile %1").arg(i), i);
    profiles->AddString(QStringLiteral("A profile with a rather long name that does not fit"), 6);
    profiles->SetCurData(2);
    auto* functions =
        dynamic_cast<KeyFuncControl*>(CreateControl(QStringLiteral("KeyFuncControl"), 91, {}, {}, true, true, lists));
    functions->SetSkin(QStringLiteral("img_customkey.png"), 4);
    functions->InitItemInfo();
    functions->SetItemCheckByItemData(0x04, 0, 0);

    // Lighting page: sliders, colour swatches (0x00BBGGRR), the multicolour check and the wheel.
    Text(this, 100, QStringLiteral("Brightness"), 14, lighting)->SetTextColor(0xFF8B97A3);
    Text(this, 102, QStringLiteral("Speed"), 14, lighting)->SetTextColor(0xFF8B97A3);
    for (int sliderId : {101, 103}) {
        auto* s =
            dynamic_cast<MSlider*>(CreateControl(QStringLiteral("MSlider"), sliderId, {}, {}, true, true, lighting));
        s->SetRange(1, 4);
        s->SetPos(sliderId == 101 ? 3 : 2);
    }
    // Seven colours for eight buttons. Button 0 (id 104) has no colour, and button i takes
    // presets[i - 1], so 105 gets 0xFF (red) and 106 gets 0xFF00 (green), the one checked below.
    const std::uint32_t presets[] = {0xFF, 0xFF00, 0xFF0000, 0xFFFF, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
    for (int i = 0; i < 8; ++i) {
        auto* b = dynamic_cast<CColorButton*>(
            CreateControl(QStringLiteral("CColorButton"), 104 + i, {}, {}, true, true, lighting));
        b->SetGroup(QStringLiteral("presets"));
        if (i == 0) {
            b->SetNoColor(true);
        } else {
            b->SetColor(presets[i - 1]);
        }
    }
    GetControl(106)->SetCheck(true);
    CreateControl(QStringLiteral("CCheckButton"), 112, {}, QStringLiteral("Multicolour"), true, true, lighting);
    dynamic_cast<CirclePalette*>(CreateControl(QStringLiteral("CirclePalette"), 113, {}, {}, true, true, lighting))
        ->SetColor(0x9F2DD4);
    // Called here so the controls get their rectangles as soon as they exist; every one was
    // created with an empty rect.
    UISize(GetClientRect());
}

// Every rectangle is computed from the client width W and height H. Controls on a page use the
// same frame as the pages themselves: panel 60 starts at the pages' own corner (80, 50).
void DemoDialog::UISize(const Rect& c) {
    const int W = c.Width();
    const int H = c.Height();
    // An id with no control is skipped, so a resize before InitUI, or an id that InitUI never
    // created, leaves nothing to place.
    auto place = [this](int id, Rect r) {
        if (MControl* m = GetControl(id)) {
            m->SetRect(r);
        }
    };
    place(30, {0, 0, W, H});
    place(31, {0, 0, 1, H});
    place(33, {W - 1, 0, W, H});
    place(32, {0, 0, W, 1});
    place(34, {0, H - 1, W, H});
    place(36, {1, 1, W - 1, 50});
    place(37, {14, 8, 50, 44});
    // The title is 300 wide, centred: with W = 1200 it spans x 450..750.
    place(38, {W / 2 - 150, 10, W / 2 + 150, 40});
    // The caption buttons are 30 square and 50 apart from the right edge: close at W-50, minimise
    // at W-100, web site at W-150.
    place(41, {W - 50, 12, W - 20, 42});
    place(42, {W - 100, 12, W - 70, 42});
    place(44, {W - 150, 12, W - 120, 42});
    place(48, {1, 50, 76, H - 1});
    place(kTabs, {1, 60, 79, H - 10});
    if (auto* tabs = GetControlAs<MTabCtrl>(kTabs)) {
        tabs->SetItemRect(5, {0, H - 116, 0, H - 46});
    }
    place(kHomePage, {80, 50, W - 1, H - 1});
    place(kControlsPage, {80, 50, W - 1, H - 1});
    // The home block is 372 wide and starts at (W-360)/2. With W = 1000, X is 320 and the status
    // text spans x 320..692.
    const int X = (W - 360) / 2;
    place(55, {X, 200, X + 372, 238});
    place(56, {X, 258, X + 372, 520});
    place(58, {90, H - 40, 250, H - 5});
    place(57, {W / 2 - 350, H - 40, W / 2 + 350, H - 5});

    place(60, {80, 50, 400, H - 1});
    place(61, {110, 70, 380, 110});
    place(62, {110, 120, 380, 145});
    place(63, {110, 150, 390, 180});
    place(64, {110, 185, 390, 215});
    place(65, {110, 230, 390, 260});
    place(66, {110, 280, 330, 318});
    place(67, {110, 340, 230, 376});
    place(68, {240, 340, 380, 376});
    place(69, {110, 395, 310, 431});
    for (int i = 0; i < 5; ++i) {
        // Five buttons 28 wide on a 36 pitch: 70 spans 110..138 and 74 spans 254..282.
        place(70 + i, {110 + i * 36, 455, 138 + i * 36, 483});
    }
    place(75, {110, 505, 146, 541});
    place(76, {156, 505, 192, 541});
    place(80, {110, 565, 144, 581});
    place(81, {160, 561, 184, 585});
    place(82, {260, 540, 360, 640});
    place(83, {430, 160, W - 20, 470});
    place(kListsPage, {80, 50, W - 1, H - 1});
    place(kLightingPage, {80, 50, W - 1, H - 1});
    place(100, {110, 80, 400, 104});
    place(101, {110, 106, 400, 130});
    place(102, {110, 150, 400, 174});
    place(103, {110, 176, 400, 200});
    for (int i = 0; i < 8; ++i) {
        // Eight swatches 32 wide on a 36 pitch: 104 spans 106..138 and 111 spans 358..390.
        place(104 + i, {106 + i * 36, 230, 138 + i * 36, 262});
    }
    place(112, {110, 280, 400, 310});
    place(113, {460, 80, 724, 320});
    place(90, {100, 70, 330, H - 20});
    // The function list gets the wide, low area it has under the keyboard on the key page.
    place(91, {W - 940, H - 340, W - 20, H - 20});
}

// Calls the base class setup first, then starts the timer and turns on dragging the window by its
// body.
int DemoDialog::OnInitDialog() {
    MDialog::OnInitDialog();
    SetMTimer(10);
    EnableWndDrag(true);
    return 1;
}

// Every notification is recorded in m_notes in arrival order before any action, including the
// clicks on 41 and 42 that close or minimise the window. Always returns 1.
int DemoDialog::OnMessage(unsigned id, unsigned event, unsigned param, LParam) {
    m_notes.push_back({id, event, param});
    if (id == 41 && event == ev::kClick) {
        DoCancel();
    } else if (id == 42 && event == ev::kClick) {
        OnMinimize();
    }
    return 1;
}

}  // namespace kv

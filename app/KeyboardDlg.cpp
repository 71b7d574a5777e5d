#include "app/KeyboardDlg.h"

#include <QCursor>
#include <QDesktopServices>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <cstdlib>

#include "app/DeviceLink.h"
#include "app/DriverSetup.h"
#include "app/HomePage.h"
#include "app/LanguageTexts.h"
#include "app/ModelChoice.h"
#include "app/ModelSwitch.h"
#include "app/NotifyIcon.h"
#include "device/HidKeyboard.h"
#include "execution/FilterMonitor.h"
#include "execution/VHidev.h"
#include "platform/DeviceNotifier.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "store/ProfileStore.h"
#include "toolkit/BatteryCtrl.h"
#include "toolkit/CArea.h"
#include "toolkit/CImageButton.h"
#include "toolkit/KeyboardCtrl.h"
#include "toolkit/MPicture.h"
#include "toolkit/MTabCtrl.h"
#include "toolkit/MText.h"
#include "toolkit/Manager.h"
#include "toolkit/MenuWnd.h"
#include "ui/CUIMessageBox.h"
#include "ui/CloseWindowTipDlg.h"
#include "ui/TextIds.h"
#include "ui/UiText.h"
#include "ui/WaitDlg.h"
#include "wire/FilterWire.h"

namespace kv {

namespace {
constexpr const char* kProductTitle = "Keyvane RGB Keyboard";
constexpr std::uint32_t kTabGrey = 0xFFADADADu;
constexpr int kAfterPaintLaterMs = 1000;

// Tab items: id, title text, icon, page.
struct TabItem {
    int id;
    int text;
    const char* icon;
    int page;
};
constexpr TabItem kTabItems[] = {
    {KeyboardDlg::kTabHome, text::kTabHome, "icon\\tab_home.png", KeyboardDlg::kHomePage},
    {KeyboardDlg::kTabKeys, text::kTabKeys, "icon\\tab_customkey.png", KeyboardDlg::kKeysPage},
    {KeyboardDlg::kTabMacros, text::kTabMacros, "icon\\tab_macro.png", KeyboardDlg::kMacrosPage},
    {KeyboardDlg::kTabLighting, text::kTabLighting, "icon\\tab_light.png", KeyboardDlg::kLightingPage},
    {KeyboardDlg::kTabSettings, text::kTabSettings, "icon\\tab_config.png", KeyboardDlg::kSettingsPage},
};

// The pages: route, tab item, container; in the order they hear of tab changes.
constexpr PageSet::Slot kPageSlots[] = {
    {Route::KeysPage, KeyboardDlg::kTabKeys, KeyboardDlg::kKeysPage},
    {Route::MacrosPage, KeyboardDlg::kTabMacros, KeyboardDlg::kMacrosPage},
    {Route::LightingPage, KeyboardDlg::kTabLighting, KeyboardDlg::kLightingPage},
    {Route::SettingsPage, KeyboardDlg::kTabSettings, KeyboardDlg::kSettingsPage},
};

// The picture control of each page and the page it sits on.
constexpr PageSet::Picture kPictures[] = {
    {kKeyPagePicture, 67, KeyboardDlg::kKeysPage},
    {kLightPagePicture, 72, KeyboardDlg::kLightingPage},
};

const char* PageIcon(int itemId) {
    switch (itemId) {
        case KeyboardDlg::kTabKeys: return "icon\\icon_keyboard.png";
        case KeyboardDlg::kTabMacros: return "icon\\icon_macro.png";
        case KeyboardDlg::kTabLighting: return "icon\\icon_lightmode.png";
        case KeyboardDlg::kTabSettings: return "icon\\icon_config.png";
        default: return "";
    }
}
}  // namespace

KeyboardDlg::KeyboardDlg(Settings& settings, std::string programDir, std::string dataRoot, std::string simulatorDir)
    : settings_(settings),
      program_dir_(std::move(programDir)),
      data_root_(std::move(dataRoot)),
      simulator_dir_(std::move(simulatorDir)),
      pages_(*this, model_, kPageSlots, kPictures) {
    home_ = std::make_unique<HomePage>(*this);
    choice_ = std::make_unique<ModelChoice>(settings_, *this, [this](int type) { SwitchModel(type); });
    device_ = std::make_unique<DeviceLink>(HidKeyboard::Instance(), ProfileStore::Instance(), model_, *this,
                                           [this](std::function<void()> task) { RunOnUi(std::move(task)); });
    device_->SetScreenCastSettings(settings_.FilePath());
    // A pressed key's program, web address, text or profile switch runs on the window, as the
    // keys page's stored action.
    device_->CreateBridge(vhid::ServiceSocketPath(!simulator_dir_.empty()),
                          [this](int id) { PostMessage(kMsgRunAssignment, 0, id); });
    // A user whose keys suddenly type as they are should know why, and when it is over.
    device_->Monitor()->SetConnectionHook([this](bool back) { RunOnUi([this, back] { ShowKeyFilterNotice(back); }); });
    // Likewise when another program holds the keyboard and the service cannot.
    device_->Monitor()->SetGrabHook([this](vhid::GrabState state) {
        if (state == vhid::GrabState::kBusy)
            RunOnUi(
                [this] { tray_->ShowMessage(Manager::GetDeviceName(), UiText(text::kKeyboardHeldElsewhere), true); });
    });
    tray_ = std::make_unique<NotifyIcon>(*this, kMsgNotifyIcon);
}

KeyboardDlg::~KeyboardDlg() {
    if (driver_check_.joinable()) driver_check_.join();
    // Stops the notifier and the worker, releases every virtual key and clears the key
    // filter's table before the window goes.
    device_.reset();
    if (ProfileStore::Instance().Opened()) ProfileStore::Instance().Close();
}

// ---- building and placing -------------------------------------------------------------

void KeyboardDlg::InitUI(const Rect&) {
    CreateControlAs<MPicture>("MPicture", kBackground)->SetImage("main_bkg.png");
    for (int id : {kBorderLeft, kBorderRight, kBorderTop, kBorderBottom}) {
        CArea* line = CreateArea(id);
        line->SetTransparent(50, 50);
        line->SetBkColor(40, 80, 85);
    }
    CArea* area = CreateArea(kTabArea);
    area->SetTransparent(70, 70);
    area->SetBkColor(40, 80, 85);
    CreateControlAs<MPicture>("MPicture", kCaption)->SetImage("pic_caption.png");
    CreateControlAs<MPicture>("MPicture", kLogo)->SetImage("logo\\logo.png");
    auto* title = CreateControlAs<MText>("MText", kTitle, {}, kProductTitle);
    title->SetFontSize(12);
    title->SetAlignment(HAlign::Center);
    CreateControlAs<MText>("MText", kPageTitle)->SetFontSize(22);
    CreateControlAs<MPicture>("MPicture", kPageIcon)->SetImage("logo\\logo.png");
    CreateControlAs<BatteryCtrl>("BatteryCtrl", kBattery)
        ->SetBatteryIcon("icon\\icon_battery_bkg.png", "icon\\icon_batteryvalue.png", "icon\\icon_charge.png");
    CreateControlAs<MPicture>("MPicture", kModeIcon)->SetImage("icon\\mode_usb.png");
    CreateControl("CImageButton", kClose)->SetSkin("main_sysbtn_close.png", 4);
    CreateControl("CImageButton", kMinimise)->SetSkin("main_sysbtn_min.png", 4);
    CreateControl("CImageButton", kWebsite)->SetSkin("main_sysbtn_website.png", 4);

    CreateControl("MTabLayout", kHomePage);
    for (int id : {kKeysPage, kLightingPage, kMacrosPage, kSettingsPage})
        CreateControl("MTabLayout", id, {}, {}, false);
    CreateArea(kTabBackground);
    auto* tabs = CreateControlAs<MTabCtrl>("MTabCtrl", kTabs);
    tabs->SetTabSize(80, 80);
    tabs->SetPadding(0, 80, 0, 400);
    tabs->SetColor(kTabGrey);
    for (const TabItem& item : kTabItems)
        tabs->InsertItem(item.id, UiText(item.text), item.icon, GetControl(item.page));
    tabs->SelectItem(kTabHome);

    home_->Build(*GetControl(kHomePage));
    SetTabColumnShown(false);
    // The other pages are built when first shown; they hear from the device side at once.
    pages_.ConnectAll();
}

void KeyboardDlg::UISize(const Rect& client) {
    const int w = client.Width(), h = client.Height();
    GetControl(kBackground)->SetRect(Rect(0, 0, w, h));
    GetControl(kBorderLeft)->SetRect(Rect(0, 0, 1, h));
    GetControl(kBorderRight)->SetRect(Rect(w - 1, 0, w, h));
    GetControl(kBorderTop)->SetRect(Rect(0, 0, w, 1));
    GetControl(kBorderBottom)->SetRect(Rect(0, h - 1, w, h));
    GetControl(kCaption)->SetRect(Rect(1, 1, w - 1, 50));
    GetControl(kTitle)->SetRect(Rect(w / 2 - 150, 10, w / 2 + 150, 40));
    const Rect close(w - 50, 20, w - 20, 50);
    GetControl(kClose)->SetRect(close);
    GetControl(kMinimise)->SetRect(Rect(close.left - 50, close.top, close.right - 50, close.bottom));
    GetControl(kWebsite)->SetRect(Rect(close.left - 100, close.top, close.right - 100, close.bottom));

    GetControl(kTabBackground)->SetRect(Rect(1, 50, 76, h - 1));
    auto* tabs = GetControlAs<MTabCtrl>(kTabs);
    tabs->SetRect(Rect(1, 60, 79, h - 10));
    tabs->SetItemRect(kTabSettings, Rect(1, h - 116, 79, h - 46));
    const Rect page(80, 50, w - 1, h - 1);
    for (int id : {kHomePage, kKeysPage, kLightingPage, kMacrosPage, kSettingsPage}) GetControl(id)->SetRect(page);
    home_->Layout(page);
    pages_.Layout(page);
}

int KeyboardDlg::OnInitDialog() {
    // Before the window shows: the tray icon connects to the desktop session here rather than
    // halfway through showing the window.
    tray_->Add(Manager::SkinPath("Keyvane.png"), Manager::GetDeviceName());
    SetIcon(107);
    config_.ReadFull(ConfigPath(program_dir_), *this);
    device_->Presence().SetModeList(config_.ModeList());
    UpdateCloseTooltip();
    ApplyLanguageTexts();
    SetMTimer(10);
    device_->Worker().Start();
    Push(1);
    // In case the window is never painted (the first paint starts them sooner).
    QTimer::singleShot(kAfterPaintLaterMs, GetSafeHwnd(), [this] { StartAfterFirstPaint(); });
    return 1;
}

void KeyboardDlg::StartAfterFirstPaint() {
    // The driver tool, the service it may start and the software check's download helper
    // compete with the first paint for the processor: they start once the page is on the
    // screen. The check only hands its work to the update thread, so its place in the queue
    // behind the detection changes nothing.
    if (started_after_paint_) return;
    started_after_paint_ = true;
    EnsureDriver();
    Push(12);
}

void KeyboardDlg::PaintWindow(QPainter& painter, const QRect& area) {
    MDialog::PaintWindow(painter, area);
    if (!painted_) {
        painted_ = true;
        QTimer::singleShot(0, GetSafeHwnd(), [this] { StartAfterFirstPaint(); });
        // Start-up measurements wait for this line.
        if (std::getenv("KEYVANE_STARTUP_MARK")) {
            std::fputs("painted\n", stdout);
            std::fflush(stdout);
        }
    }
}

void KeyboardDlg::OnShown() {
    MDialog::OnShown();
    visible_ = true;
    PublishWindowState();
}

void KeyboardDlg::PublishWindowState() {
    const bool visible = visible_.load();
    const int tab = current_tab_.load();
    device_->Pages().Board().Publish([&](Selections& s) {
        s.window_visible = visible;
        s.tab = tab;
    });
}

// ---- pages -------------------------------------------------------------------------------

void KeyboardDlg::AddPage(Route route, std::unique_ptr<IPage> page) { pages_.Add(route, std::move(page)); }

PageContext KeyboardDlg::Context() {
    return PageContext{*this,
                       *this,
                       ProfileStore::Instance(),
                       model_,
                       settings_,
                       device_->Worker().Table(),
                       device_->Pages(),
                       device_->Remap(),
                       [] { ClosePopupWindows(); },
                       [this](bool enabled) { GetControl(kTabs)->SetEnabled(enabled); },
                       vhid::ServiceSocketPath(!simulator_dir_.empty())};
}

// ---- catalogue and model ---------------------------------------------------------------

void KeyboardDlg::AddDevice(const std::string& name, int vendorId, int productId, int deviceType, bool selected) {
    home_->AddDevice(name, vendorId, productId, deviceType, selected);
}

void KeyboardDlg::AddSupportedDevice(int vendorId, int productId, const std::string& productName, int deviceType,
                                     int mode, const std::string& hidInterface) {
    device_->Keyboard().AddSupportedDevice(vendorId, productId, productName, deviceType, mode, hidInterface);
}

void KeyboardDlg::SetVersionLabel(const std::string& text) { home_->SetVersion(text); }

void KeyboardDlg::SetNoticeLabel(const std::string& text) { home_->SetNotice(text); }

void KeyboardDlg::SelectKeyboardModel(int deviceType) { choice_->Start(deviceType, config_.KeyboardList()); }

void KeyboardDlg::SwitchModel(int deviceType) {
    ModelSwitch(ProfileStore::Instance(), data_root_, program_dir_, model_, device_->Worker(), device_->Pages().Board())
        .Select(deviceType, config_.KeyboardList(), *this);
    home_->ShowChosen(deviceType);
}

void KeyboardDlg::RegisterDeviceNotifications() {
    // The path travels inside the message, so each event is handled with its own path.
    device_->WatchDevices(simulator_dir_, [this](int event, const std::string& path) {
        PostMessage(msg::kDeviceChange, static_cast<WParam>(event), path);
    });
}

namespace {
QString FromUtf8(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

void KeyboardDlg::ClearItem(PicturePage page) {
    if (KeyboardCtrl* picture = pages_.PictureOf(page)) picture->ClearItem();
}

void KeyboardDlg::SetRect(PicturePage page, const KeyRect& rect) {
    pages_.SetPicturePlace(page, rect);
    UISize(GetClientRect());
}

void KeyboardDlg::SetKeyboardImage(PicturePage page, const std::string& image) {
    if (KeyboardCtrl* picture = pages_.PictureOf(page)) picture->SetKeyboardImage(FromUtf8(image));
}

void KeyboardDlg::SetWidthAndHeight(PicturePage page, int width, int height) {
    if (KeyboardCtrl* picture = pages_.PictureOf(page)) picture->SetWidthAndHeight(width, height);
}

void KeyboardDlg::AddKeyItem(PicturePage page, const std::string& name, const std::string& desc, int code,
                             const KeyRect& rect, const std::string& icon) {
    if (KeyboardCtrl* picture = pages_.PictureOf(page))
        picture->AddKeyItem(FromUtf8(name), FromUtf8(desc), code, Rect(rect.left, rect.top, rect.right, rect.bottom),
                            FromUtf8(icon));
}

void KeyboardDlg::SetTabItemVisible(int item, bool visible) {
    GetControlAs<MTabCtrl>(kTabs)->SetItemVisible(item, visible);
}

// ---- jobs and the device state ---------------------------------------------------------

void KeyboardDlg::Push(int job) { device_->Jobs().Push(job); }

void KeyboardDlg::PushAndWait(int job) {
    if (serving_outside_) return Push(job);
    wait_slot_.Arm();
    device_->Jobs().Push(job);
    ShowWaitDialog(this, &wait_slot_);
}

void KeyboardDlg::PushUnlessQueued(int job) { device_->Jobs().PushUnlessQueued(job); }
bool KeyboardDlg::QueueEmpty() const { return device_->Jobs().Empty(); }
int KeyboardDlg::CountQueuedJobs() const { return static_cast<int>(device_->Jobs().Size()); }
uint64_t KeyboardDlg::JobsRun() const { return device_->Worker().JobsRun(); }
uint64_t KeyboardDlg::JobsDropped() const { return device_->Worker().JobsDropped(); }
const RemapTableSlot& KeyboardDlg::RemapSlot() const { return device_->Remap(); }
size_t KeyboardDlg::KeyFilterEntries() const { return device_->Monitor() ? device_->Monitor()->TableEntries() : 0; }
bool KeyboardDlg::KeyFilterConnected() const { return device_->Monitor() && device_->Monitor()->Connected(); }
bool KeyboardDlg::KeyFilterSettled() const { return device_->Settled(); }

void KeyboardDlg::MarkAllKeyboardsAbsent() {
    RunOnUi([this] { home_->MarkAllAbsent(); });
}

void KeyboardDlg::MarkKeyboardPresent(int deviceType) {
    RunOnUi([this, deviceType] { home_->MarkPresent(deviceType); });
}

void KeyboardDlg::ShowDeviceState(const DeviceState& state) {
    RunOnUi([this, state] { ShowDeviceStateNow(state); });
}

DeviceState KeyboardDlg::ShownDeviceState() const {
    std::lock_guard lock(state_mutex_);
    return shown_state_;
}

void KeyboardDlg::ShowDeviceStateNow(const DeviceState& state) {
    {
        std::lock_guard lock(state_mutex_);
        shown_state_ = state;
    }
    ClosePopupWindows();
    // The only keyboard plugged in becomes the current model first; its refresh follows.
    choice_->Follow(device_->Worker().CurrentDeviceType(), state.present_types);
    auto* tabs = GetControlAs<MTabCtrl>(kTabs);
    const int type = device_->Worker().CurrentDeviceType();
    if (home_->ShowState(state)) {
        if (type < 300)
            for (int item : {1, 2, 3, 4}) tabs->SetItemVisible(item, true);
        // The settings page's restore button (201..299) arrives with that page.
        SetTabColumnShown(true);
        SetPageTitle(kTabKeys);
        if (type < 300) SelectTab(kTabKeys);
        // The refresh that showed this has queued the firmware check and the pages' reload.
        return;
    }
    SelectTab(kTabHome);
    SetTabColumnShown(false);
}

void KeyboardDlg::ShowKeyFilterNotice(bool back) {
    tray_->ShowMessage(Manager::GetDeviceName(), UiText(back ? text::kKeyFilterBack : text::kKeyFilterGone), !back);
}

void KeyboardDlg::SetTabColumnShown(bool shown) {
    GetControl(kTabs)->SetVisible(shown);
    GetControl(kTabBackground)->SetVisible(shown);
    GetControl(kTabArea)->SetVisible(shown);
}

void KeyboardDlg::SetPageTitle(int itemId) {
    auto* title = GetControlAs<MText>(kPageTitle);
    auto* icon = GetControlAs<MPicture>(kPageIcon);
    if (itemId == kTabHome) {
        title->SetTitle({});
        icon->SetImage({});
        return;
    }
    if (itemId > 0 && itemId < static_cast<int>(text::kTabTitles.size()))
        title->SetTitle(UiText(text::kTabTitles[static_cast<size_t>(itemId)]));
    icon->SetImage(PageIcon(itemId));
}

void KeyboardDlg::SelectTab(int itemId) {
    auto* tabs = GetControlAs<MTabCtrl>(kTabs);
    if (tabs->GetCurItemID() != itemId) tabs->SelectItem(itemId);
    if (itemId == kTabHome) SetTabColumnShown(false);
    SetPageTitle(itemId);
    const int previous = current_tab_.exchange(itemId);
    if (previous != itemId) pages_.TabChanged(previous, itemId);
    PublishWindowState();  // the lighting tab may start the live colour step
}

int KeyboardDlg::OnDeviceChosen() {
    SetTabColumnShown(true);
    const int type = home_->ChosenDeviceType();
    if (type < 300) SelectTab(kTabKeys);
    if (type == 0) return 0;
    // The chosen model's store, layout and command set become the window's.
    choice_->Choose(device_->Worker().CurrentDeviceType(), type);
    return 1;
}

// ---- dispatch --------------------------------------------------------------------------

int KeyboardDlg::OnMessage(unsigned id, unsigned event, unsigned param, LParam lParam) {
    const ControlRoute* row = DispatchTable::FindControl(id, event);
    if (!row) return 0;
    switch (row->route) {
        case Route::Window: return RunWindowAction(row->action, param);
        case Route::Nothing: return row->fallback;
        default: {
            IPage* page = pages_.Ready(row->route);
            return page ? page->OnControl(id, event, param, lParam) : row->fallback;
        }
    }
}

int KeyboardDlg::RunWindowAction(WindowAction action, unsigned param) {
    switch (action) {
        case WindowAction::SelectTab:
            SelectTab(GetControlAs<MTabCtrl>(kTabs)->GetItemID(static_cast<int>(param)));
            return 1;
        case WindowAction::ChooseDevice: return OnDeviceChosen();
        case WindowAction::CloseButton: OnCloseButton(); return 1;
        case WindowAction::Minimise: OnMinimize(); return 1;
        case WindowAction::OpenWebsite:
            QDesktopServices::openUrl(QUrl(QString::fromStdString(config_.WebsiteUrl())));
            return 1;
        default: return 0;
    }
}

LResult KeyboardDlg::OnWindowMessage(unsigned message, WParam wParam, LParam lParam) {
    const MessageRoute* row = DispatchTable::FindMessage(message);
    if (!row) return MDialog::OnWindowMessage(message, wParam, lParam);
    LResult result = 0;
    if (row->route == Route::Window) {
        switch (row->action) {
            case WindowAction::DeviceChange:
                device_->Presence().OnDeviceChange(static_cast<int>(wParam), MessageText());
                break;
            case WindowAction::NotifyIcon: OnNotifyIcon(lParam); break;
            case WindowAction::QuitRequest:
                if (lParam == kQuitRequestCode) QuitProcess();
                break;
            case WindowAction::ApplyLanguage: ApplyLanguageTexts(); break;
            case WindowAction::TrayMenu:
                if (wParam == kMenuQuit) QuitProcess();
                if (wParam == kMenuShowCloseTip) ShowCloseTip();
                break;
            case WindowAction::CloseButton: OnCloseButton(); break;
            default: break;
        }
    } else if (IPage* page = pages_.Ready(row->route)) {
        result = page->OnWindowMessage(message, wParam, lParam);
    } else {
        result = row->fallback;
    }
    return row->then_default ? MDialog::OnWindowMessage(message, wParam, lParam) : result;
}

int KeyboardDlg::OnLButtonDown(unsigned, QPoint point) {
    ReleaseCapture();
    PostMessage(msg::kNcLButtonDown, msg::kHtCaption, (static_cast<LParam>(point.y()) << 16) | point.x());
    return 0;
}

// ---- language ----------------------------------------------------------------------------

void KeyboardDlg::ApplyLanguageTexts() {
    GetControl(kMinimise)->SetTooltip(UiText(text::kMinimiseTip));
    GetControl(kWebsite)->SetTooltip(UiText(text::kWebsiteTip));
    UpdateCloseTooltip();
    home_->ApplyTexts();
    if (current_tab_ != kTabHome) SetPageTitle(current_tab_);
    pages_.ApplyTexts();
    auto* tabs = GetControlAs<MTabCtrl>(kTabs);
    for (int i = 0; i < tabs->GetItemCount(); ++i) {
        const int item = tabs->GetItemID(i);
        if (item >= 0 && item < static_cast<int>(text::kTabTitles.size()))
            tabs->SetItemText(item, UiText(text::kTabTitles[static_cast<size_t>(item)]));
    }
    tabs->UpdateControl();
}

// ---- closing, the tray and exits -----------------------------------------------------

void KeyboardDlg::UpdateCloseTooltip() {
    GetControl(kClose)->SetTooltip(
        UiText(settings_.ReadExitMode() == 2 ? text::kCloseTipMinimise : text::kCloseTipExit));
}

void KeyboardDlg::OnCloseButton() {
    int mode = settings_.ReadExitMode();
    if (mode == 0) {
        ShowCloseWindowTip(this, settings_);
        mode = settings_.ReadExitMode();
        UpdateCloseTooltip();
    }
    if (mode == 1) {
        // Without a tray to come back from, hiding would leave no way back but a second start.
        if (tray_->IsAdded() && tray_->TrayAvailable()) {
            ShowWindow(sw::kHide);
            visible_ = false;
            PublishWindowState();
        } else {
            OnMinimize();
        }
        return;
    }
    QuitProcess();
}

void KeyboardDlg::ShowCloseTip() {
    ClosePopupWindows();
    ShowCloseWindowTip(this, settings_);
    UpdateCloseTooltip();
}

void KeyboardDlg::RestoreWindow() {
    ShowWindow(sw::kShowNormal);
    SetWindowPos(swp::kTop, 0, 0, 0, 0, swp::kNoMove | swp::kNoSize);
    visible_ = true;
    PublishWindowState();
}

void KeyboardDlg::OnNotifyIcon(LParam mouseMessage) {
    if (mouseMessage == msg::kLButtonDown || mouseMessage == msg::kLButtonDblClk) {
        RestoreWindow();
    } else if (mouseMessage == msg::kRButtonUp) {
        MenuWnd menu;
        if (!menu.Create(this, QCursor::pos(), msg::kCommand)) return;
        menu.AddItem(kMenuShowCloseTip, UiText(text::kTrayMenuShow));
        menu.AddItem(kMenuQuit, UiText(text::kTrayMenuExit));
        menu.Track();
        menu.DestroyWindow();
    }
}

void KeyboardDlg::ClosePopupWindows() {
    for (const char* caption : {"CloseWindowTipDlg", "CustomKeyDlg", "MessageBox", "WaitDlg", "Menu Window"}) {
        if (MWindow* w = Manager::FindWindow(caption))
            w->PostMessage(msg::kClose, std::string_view(caption) == "MessageBox" ? 2 : 0, 0);
    }
    for (const char* caption : {"KeyboardTip Window", "ComboWnd"}) {
        if (MWindow* w = Manager::FindWindow(caption)) w->ShowWindow(sw::kHide);
    }
}

void KeyboardDlg::EnsureDriver() {
    // Installing the driver pair runs a tool and waits for the service: off the UI thread, so
    // the window paints at once. Key assignments start once it is there.
    driver_check_ = std::thread([this] {
        // The driver tool sits beside the program, which need not be where its data is.
        DriverSetup setup(*device_->VirtualDevice(), Paths::ExecutableDir());
        const bool ok = setup.Ensure();
        QString said = QString::fromStdString(setup.InstallOutput()).trimmed();
        said.replace(QLatin1String("vhidctl: "), QString());
        if (!said.isEmpty()) said[0] = said[0].toUpper();
        RunOnUi([this, ok, said] {
            if (!ok) {
                // What is missing and how to install it, as the tool said it: a user who
                // starts the program from a menu never sees its stderr.
                ShowMessageBox(this, QStringLiteral("Install Driver"), QStringLiteral("InstallDriver Error!"), 0, said);
                QuitProcess();
            }
            device_->BridgeReady();
        });
    });
}

void KeyboardDlg::QuitProcess() {
    // Nothing stays held or intercepted after the program. A service that does not answer
    // in time lets go of everything itself when the connections close at exit.
    device_->Halt(std::chrono::milliseconds(300));
    for (const auto& hook : before_exit_) hook();
    tray_->Remove();
    // Closing the last connection moves the write-ahead log into the database file: whoever
    // copies or backs up the .db alone must find the profiles and macros in it.
    ProfileStore::Instance().Close();
    std::_Exit(0);
}

}  // namespace kv

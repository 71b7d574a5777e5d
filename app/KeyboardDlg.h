#pragma once
// The main window: the fixed furniture (background, caption bar, tab column, home page),
// close, tray and quit, and the routing of every control notification and window message
// to its own handlers or to a page (DispatchTable). The pages are their own classes.
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/DispatchTable.h"
#include "app/ICatalogueSink.h"
#include "app/PageSet.h"
#include "app/SoftwareConfig.h"
#include "device/IDeviceWindow.h"
#include "model/CurrentModel.h"
#include "model/IModelView.h"
#include "toolkit/MDialog.h"
#include "ui/IJobQueue.h"
#include "ui/IPage.h"
#include "ui/PageContext.h"
#include "ui/WaitDialogSlot.h"

namespace kv {

class DeviceLink;
class HomePage;
class ModelChoice;
class RemapTableSlot;
class NotifyIcon;
class Settings;

class KeyboardDlg : public MDialog, public ICatalogueSink, public IModelView, public IDeviceWindow, public IJobQueue {
public:
    // Control ids of the window's own furniture.
    enum Id {
        // clang-format off
        kBackground = 30, kBorderLeft = 31, kBorderTop = 32, kBorderRight = 33, kBorderBottom = 34, kTabArea = 35,
        kCaption = 36, kLogo = 37, kTitle = 38, kPageTitle = 39, kPageIcon = 40, kClose = 41, kMinimise = 42,
        kWebsite = 44, kBattery = 46, kModeIcon = 47, kTabBackground = 48, kTabs = 49, kHomePage = 50,
        kKeysPage = 51, kLightingPage = 52, kMacrosPage = 53, kSettingsPage = 54,
        // clang-format on
    };
    // Tab item ids.
    enum Tab { kTabHome = 0, kTabKeys = 1, kTabMacros = 2, kTabLighting = 3, kTabSettings = 5 };
    // Window messages of the program.
    static constexpr unsigned kMsgNotifyIcon = 0x069A;
    static constexpr unsigned kMsgQuitRequest = 0x069B;
    static constexpr unsigned kMsgApplyLanguage = 0x07E6;
    static constexpr unsigned kMsgRunAssignment = 0x0444;
    static constexpr unsigned kMsgRecorderKey = 0x0676;
    static constexpr int kQuitRequestCode = 610;
    static constexpr int kMenuShowCloseTip = 200;
    static constexpr int kMenuQuit = 100;

    // programDir holds config.xml and layouts/ (DataFolder::Find); dataRoot the user's db/.
    KeyboardDlg(Settings& settings, std::string programDir, std::string dataRoot, std::string simulatorDir);
    ~KeyboardDlg() override;

    // IJobQueue
    void Push(int job) override;
    void PushAndWait(int job) override;
    // While a keyvanectl request is served no wait dialog shows: a command from a terminal
    // must not pop one up over whatever the user has in front, nor take the focus from it.
    void ServeFromOutside(bool serving) { serving_outside_ = serving; }
    void PushUnlessQueued(int job) override;
    bool QueueEmpty() const override;
    // A page of the window; added before the window is created. Its rows of the dispatch
    // tables reach it from then on; its controls are built when it is first needed.
    void AddPage(Route route, std::unique_ptr<IPage> page);
    PageContext Context();
    // A page for the control channel: built first when `build`; null when there is none.
    IPage* ControlPage(Route route, bool build) { return build ? pages_.Ready(route) : pages_.Existing(route); }
    // The texts of the current language on every control.
    void ApplyLanguageTexts();
    // Closes or hides the secondary windows.
    static void ClosePopupWindows();
    // Ends the process at once (the tray icon is removed first).
    [[noreturn]] void QuitProcess();
    DeviceLink& Device() { return *device_; }
    // Runs just before the process ends (a paste in progress lets go of its keys).
    void AddBeforeExit(std::function<void()> hook) { before_exit_.push_back(std::move(hook)); }

    // State shown to tests and the tray.
    int CurrentTabId() const { return current_tab_.load(); }
    DeviceState ShownDeviceState() const;
    const SoftwareConfig& Config() const { return config_; }
    std::shared_ptr<const KeyboardModel> Model() const { return model_.Get(); }
    int CountQueuedJobs() const;
    uint64_t JobsRun() const;
    uint64_t JobsDropped() const;
    NotifyIcon* Tray() const { return tray_.get(); }
    const RemapTableSlot& RemapSlot() const;
    // Keys in the key filter's table at the last apply; whether its service answers.
    size_t KeyFilterEntries() const;
    bool KeyFilterConnected() const;
    // Every apply so far reached the service and nothing plays or waits to be written.
    bool KeyFilterSettled() const;

    // ICatalogueSink
    void AddDevice(const std::string& name, int vendorId, int productId, int deviceType, bool selected) override;
    void AddSupportedDevice(int vendorId, int productId, const std::string& productName, int deviceType, int mode,
                            const std::string& hidInterface) override;
    void SetVersionLabel(const std::string& text) override;
    void SetNoticeLabel(const std::string& text) override;
    void SelectKeyboardModel(int deviceType) override;
    // Makes a model current at once (its store, layout and pictures), queueing nothing.
    void SwitchModel(int deviceType);
    void RegisterDeviceNotifications() override;

    // IModelView: the keyboard pictures of the pages built so far (a page built later gets the
    // model's set-up then); a picture's place is given in its page's coordinates.
    void SetTabItemVisible(int item, bool visible) override;
    void SetFirmwareButtonVisible(bool) override {}
    void SetBrightnessMax(int) override {}
    void SetSpeedMax(int) override {}
    void ClearItem(PicturePage page) override;
    void SetRect(PicturePage page, const KeyRect& rect) override;
    void SetKeyboardImage(PicturePage page, const std::string& image) override;
    void SetWidthAndHeight(PicturePage page, int width, int height) override;
    void AddKeyItem(PicturePage page, const std::string& name, const std::string& desc, int code, const KeyRect& rect,
                    const std::string& icon) override;

    // IDeviceWindow (called from the device worker; nothing here waits for the UI thread)
    void MarkAllKeyboardsAbsent() override;
    void MarkKeyboardPresent(int deviceType) override;
    void ShowDeviceState(const DeviceState& state) override;
    void EnableWindow(bool enable) override { MWindow::EnableWindow(enable); }
    void CloseWaitDialog() override { wait_slot_.JobEnded(); }

protected:
    void InitUI(const Rect& client) override;
    void UISize(const Rect& client) override;
    int OnInitDialog() override;
    int OnMessage(unsigned id, unsigned event, unsigned param, LParam lParam) override;
    LResult OnWindowMessage(unsigned message, WParam wParam, LParam lParam) override;
    int OnLButtonDown(unsigned flags, QPoint point) override;
    void OnShown() override;
    void PaintWindow(QPainter& painter, const QRect& area) override;

private:
    int RunWindowAction(WindowAction action, unsigned param);
    // Finds or installs the driver pair's virtual device; ends the program when it cannot.
    void EnsureDriver();
    // The driver check and the software check, once: after the first paint.
    void StartAfterFirstPaint();
    void PublishWindowState();
    void SelectTab(int itemId);
    int OnDeviceChosen();
    void ShowDeviceStateNow(const DeviceState& state);
    void ShowKeyFilterNotice(bool back);
    void SetTabColumnShown(bool shown);
    void SetPageTitle(int itemId);
    void OnCloseButton();
    void ShowCloseTip();
    void UpdateCloseTooltip();
    void OnNotifyIcon(LParam mouseMessage);
    void RestoreWindow();

    Settings& settings_;
    std::string program_dir_;
    std::string data_root_;
    std::string simulator_dir_;
    SoftwareConfig config_;
    CurrentModel model_;
    WaitDialogSlot wait_slot_;
    std::unique_ptr<HomePage> home_;
    std::unique_ptr<ModelChoice> choice_;
    std::unique_ptr<DeviceLink> device_;
    std::vector<std::function<void()>> before_exit_;
    std::unique_ptr<NotifyIcon> tray_;
    PageSet pages_;
    std::atomic<int> current_tab_{0};
    std::atomic<bool> visible_{false};
    bool painted_ = false;
    bool started_after_paint_ = false;
    bool serving_outside_ = false;
    mutable std::mutex state_mutex_;
    DeviceState shown_state_;
    std::thread driver_check_;
};

}  // namespace kv

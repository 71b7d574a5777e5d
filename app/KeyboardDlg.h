#pragma once
// The main window: the fixed furniture (background, caption bar, tab column, home page),
// the dispatch of every control notification and window message, and the hand-over to
// the device worker.
#include <QString>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/ICatalogueSink.h"
#include "app/SoftwareConfig.h"
#include "device/IDeviceWindow.h"
#include "model/IModelView.h"
#include "model/KeyboardModel.h"
#include "toolkit/MDialog.h"

namespace kv {

class DeviceLink;
class NotifyIcon;
class Settings;

class KeyboardDlg : public MDialog, public ICatalogueSink, public IModelView, public IDeviceWindow {
public:
    // Control ids of the window's own furniture.
    enum Id {
        // clang-format off
        kBackground = 30, kBorderLeft = 31, kBorderTop = 32, kBorderRight = 33, kBorderBottom = 34, kTabArea = 35,
        kCaption = 36, kLogo = 37, kTitle = 38, kPageTitle = 39, kPageIcon = 40, kClose = 41, kMinimise = 42,
        kWebsite = 44, kBattery = 46, kModeIcon = 47, kTabBackground = 48, kTabs = 49, kHomePage = 50,
        kKeysPage = 51, kLightingPage = 52, kMacrosPage = 53, kSettingsPage = 54, kStatus = 55, kDevices = 56,
        kNotice = 57, kVersion = 58, kMacroDelayEdit = 223, kMacroEventList = 242,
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

    KeyboardDlg(Settings& settings, std::string programDir, std::string dataRoot, std::string simulatorDir);
    ~KeyboardDlg() override;

    // Queues a device job; with `wait`, shows the wait dialog until the worker is done.
    void PushJob(int job, bool wait = false);
    // The texts of the current language on every control.
    void ApplyLanguageTexts();
    // Closes or hides the secondary windows.
    static void ClosePopupWindows();
    // Ends the process at once (the tray icon is removed first).
    [[noreturn]] void QuitProcess();

    // State shown to tests and the tray.
    int CurrentTabId() const { return current_tab_.load(); }
    DeviceState ShownDeviceState() const;
    const SoftwareConfig& Config() const { return config_; }
    const KeyboardModel& Model() const { return model_; }
    int CountQueuedJobs() const;
    uint64_t JobsRun() const;
    uint64_t JobsDropped() const;
    NotifyIcon* Tray() const { return tray_.get(); }

    // ICatalogueSink
    void AddDevice(const std::string& name, int vendorId, int productId, int deviceType, bool selected) override;
    void AddSupportedDevice(int vendorId, int productId, const std::string& productName, int deviceType, int mode,
                            const std::string& hidInterface) override;
    void SetVersionLabel(const std::string& text) override;
    void SetNoticeLabel(const std::string& text) override;
    void SelectKeyboardModel(int deviceType) override;
    void RegisterDeviceNotifications() override;

    // IModelView (the keyboard pictures arrive with their pages)
    void SetTabItemVisible(int item, bool visible) override;
    void SetFirmwareButtonVisible(bool) override {}
    void SetBrightnessMax(int) override {}
    void SetSpeedMax(int) override {}
    void ClearItem(PicturePage) override {}
    void SetRect(PicturePage, const KeyRect&) override {}
    void SetKeyboardImage(PicturePage, const std::string&) override {}
    void SetWidthAndHeight(PicturePage, int, int) override {}
    void AddKeyItem(PicturePage, const std::string&, const std::string&, int, const KeyRect&,
                    const std::string&) override {}

    // IDeviceWindow (called from the device worker)
    void MarkAllKeyboardsAbsent() override;
    void MarkKeyboardPresent(int deviceType) override;
    void ShowDeviceState(const DeviceState& state) override;
    void EnableWindow(bool enable) override { MWindow::EnableWindow(enable); }
    bool IsWindowVisible() const override { return visible_.load(); }
    int CurrentTab() const override { return current_tab_.load(); }
    uint32_t CurrentLightModeFlags() const override { return 0; }
    void ApplyProfile() override {}
    void StartMusicEngine() override {}
    void CheckSoftwareVersion() override {}
    void CheckFirmwareVersion() override {}
    void DownloadSoftware() override {}
    void DownloadFirmware() override {}
    void LiveColourStep() override {}
    void PlayMacro(int) override {}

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
    void SelectTab(int itemId);
    int OnDeviceChosen();
    void ShowDeviceStateNow(const DeviceState& state);
    void SetTabColumnShown(bool shown);
    void SetPageTitle(int itemId);
    void OnCloseButton();
    void ShowCloseTip();
    void UpdateCloseTooltip();
    void OnNotifyIcon(LParam mouseMessage);
    void RestoreWindow();
    void OnDeviceChangeMessage(WParam event);

    Settings& settings_;
    std::string program_dir_;
    std::string data_root_;
    std::string simulator_dir_;
    SoftwareConfig config_;
    KeyboardModel model_;
    std::unique_ptr<DeviceLink> device_;
    std::unique_ptr<NotifyIcon> tray_;
    std::atomic<int> current_tab_{0};
    std::atomic<bool> visible_{false};
    bool painted_ = false;
    mutable std::mutex state_mutex_;
    DeviceState shown_state_;
    // Device paths of posted device-change messages, in posting order.
    std::mutex paths_mutex_;
    std::deque<std::string> device_paths_;
    std::vector<int> media_keys_;
};

}  // namespace kv

#pragma once
// The settings tab: the language, starting with the desktop session, restoring the defaults
// and the two update buttons. The update's downloads run on an update thread of the page's
// own; the device jobs 12 to 15 only hand them over, so a slow server never holds back a
// device job.
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Autostart.h"
#include "settings/LanguageChoices.h"
#include "ui/IPage.h"
#include "ui/PageContext.h"
#include "update/IUpdateWindow.h"

namespace kv {

class DeviceWorker;
class SoftwareConfig;
class UpdateEngine;
class UpdateThread;

// What the page needs of the program beyond a page's context; lives as long as the window.
struct SettingsServices {
    std::string program_dir;  // config.xml, language/
    std::string data_root;    // db/, temp/
    std::string executable;   // this program, for the autostart entry and the package manager
    const SoftwareConfig& config;
    DeviceWorker& worker;  // held between two jobs while the store is replaced
    std::function<void(int deviceType)> select_model;
    std::function<void()> apply_texts;
    std::function<void()> quit;
    // Opens a file with the desktop's handler for it (a .deb: the package installer).
    std::function<void(const std::string&)> open_file;
    // The desktop's language is Portuguese (the language restoring the defaults chooses).
    bool portuguese_desktop = false;
};

class SettingsPage : public IPage, public IUpdateWindow {
public:
    enum Id {
        kPanel = 244,
        kLanguageCaption = 245,
        kLanguageList = 246,
        kStartWithSession = 247,
        kResetProfile = 248,
        kRestoreDefaults = 249,
        kSoftwareUpdate = 250,
        kFirmwareUpdate = 251,
        kPicture = 252,
    };

    SettingsPage(PageContext context, SettingsServices services);
    ~SettingsPage() override;

    void Connect() override;
    void Build(MControl& container) override;
    void Layout(const Rect& page) override;
    void ApplyTexts() override;
    int OnControl(unsigned id, unsigned event, unsigned param, LParam lParam) override;
    LResult OnWindowMessage(unsigned, WParam, LParam) override { return 0; }
    void OnTabShown(bool) override {}

    // IUpdateWindow (update thread; everything is posted to the UI thread).
    void SetUpgradeStatus(UpdateNames::Kind kind, int status) override;
    void ShowProgress(UpdateNames::Kind kind, int value) override;
    void QueueFirmwareUpdate() override;
    void ProgramStarted() override;
    void OpenPackage(const std::string& path) override;
    void UpdateEnded(UpdateNames::Kind kind, int outcome) override;

private:
    int OnLanguageChosen();
    int OnStartWithSession();
    int OnResetProfile();
    int OnRestoreDefaults();
    int OnSoftwareUpdate();
    int OnFirmwareUpdate();
    void ChangeLanguage(int id);
    void ShowUpdateButton(UpdateNames::Kind kind);
    void Tell(int title, int body);
    // The engine, made on the update thread at its first task (the configuration is read by
    // then).
    UpdateEngine& Engine();

    PageContext context_;
    SettingsServices services_;
    Autostart autostart_;
    std::vector<LanguageChoices::Choice> languages_;
    bool built_ = false;
    // UI thread: what the buttons show, kept for a page built later.
    std::array<int, 2> status_{0, 0};
    std::array<int, 2> progress_{0, 0};
    // The user pressed the button of that kind: its outcome is told.
    std::array<std::atomic<bool>, 2> asked_{};
    std::unique_ptr<UpdateEngine> engine_;  // update thread only
    std::unique_ptr<UpdateThread> thread_;
};

}  // namespace kv

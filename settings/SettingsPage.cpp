/*
 * Runs the settings tab: Build creates its controls, Layout places them, OnControl routes their
 * events and ApplyTexts retitles them. Connect creates the update thread and registers device-job
 * handlers that only post update tasks to it; those tasks use an UpdateEngine made lazily by
 * Engine, which reports back through the IUpdateWindow methods. Each of those posts to the UI
 * thread, which alone writes status_ and progress_ and redraws the update buttons. Connect must
 * run before any update job, since Engine and every job handler use thread_.
 */
#include "settings/SettingsPage.h"

#include <QMetaObject>

#include "app/LanguageTexts.h"
#include "app/SoftwareConfig.h"
#include "device/DeviceWorker.h"
#include "device/HidKeyboard.h"
#include "device/JobTable.h"
#include "device/PageBridge.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "store/ProfileStore.h"
#include "toolkit/CArea.h"
#include "toolkit/CCheckButton.h"
#include "toolkit/KeyboardCtrl.h"
#include "toolkit/MComboBox.h"
#include "toolkit/MControlFont.h"
#include "toolkit/MDialog.h"
#include "toolkit/MText.h"
#include "toolkit/Manager.h"
#include "toolkit/UpgradeButton.h"
#include "ui/CUIMessageBox.h"
#include "ui/IJobQueue.h"
#include "ui/PageMessages.h"
#include "ui/TextIds.h"
#include "ui/UiText.h"
#include "update/UpdateEngine.h"
#include "update/UpdateThread.h"

namespace kv {

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
constexpr int kAsk = 4;   // message box with confirm and cancel
constexpr int kTell = 0;  // message box with one button
constexpr int kCancelled = 2;

// From the update thread to the UI thread; dropped once the window is gone.
void OnUiOf(MDialog& window, std::function<void()> task) {
    // With the window object as context, the task runs later, in the event loop of that object's
    // thread.
    QMetaObject::invokeMethod(window.GetSafeHwnd(), std::move(task), Qt::QueuedConnection);
}

// Slot of a kind in status_, progress_ and asked_: Software is 0, every other kind 1.
size_t Index(UpdateNames::Kind kind) { return kind == UpdateNames::Kind::Software ? 0 : 1; }
int ButtonOf(UpdateNames::Kind kind) {
    return kind == UpdateNames::Kind::Software ? SettingsPage::kSoftwareUpdate : SettingsPage::kFirmwareUpdate;
}
int TitleOf(UpdateNames::Kind kind) {
    return kind == UpdateNames::Kind::Software ? text::kUpdateSoftware : text::kUpdateFirmware;
}

}  // namespace

// The language list is read once here, so files added later appear only in a new page.
SettingsPage::SettingsPage(PageContext context, SettingsServices services)
    : context_(context),
      services_(std::move(services)),
      autostart_(Manager::GetDeviceName().toStdString(), Paths::ConfigHome()),
      languages_(LanguageChoices::Find(services_.program_dir)) {}

SettingsPage::~SettingsPage() {
    thread_.reset();  // cancels a transfer and waits for it before the engine goes
    engine_.reset();
}

// ---- the update jobs ------------------------------------------------------------------

UpdateEngine& SettingsPage::Engine() {
    // Made on the first call; only posted tasks call it, so it is built on the update thread. It
    // needs thread_ to exist already for its cancel flag, and reports to *this.
    if (!engine_) {
        const SoftwareConfig& config = services_.config;
        engine_ = std::make_unique<UpdateEngine>(
            UpdateEngine::Sources{config.UpgradeUrl(), config.Version(), config.UpgradePublicKey(),
                                  services_.data_root + "temp/", services_.executable},
            *this, HttpLimits{}, &thread_->CancelFlag());
    }
    return *engine_;
}

void SettingsPage::Connect() {
    // From here on thread_ exists; Engine and every handler below dereference it.
    thread_ = std::make_unique<UpdateThread>();
    JobTable& table = context_.job_table;
    // The jobs hand over at once: the worker goes on with the next job while the server answers.
    table.Register(DeviceWorker::kSoftwareCheck,
                   [this](const JobSnapshot&) { thread_->Post(12, [this] { Engine().CheckSoftwareVersion(); }); });
    table.Register(DeviceWorker::kFirmwareCheck, [this](const JobSnapshot& job) {
        // The keyboard is asked here, on the worker; only the server waits on the update thread.
        int installed = -1;
        // Any failed read is passed on as -1, whatever the call left in installed.
        if (!HidKeyboard::Instance().ReadFirmwareVersion(installed)) installed = -1;
        thread_->Post(
            13, [this, installed, base = job.model->firmware_url] { Engine().CheckFirmwareVersion(installed, base); });
    });
    table.Register(DeviceWorker::kSoftwareDownload,
                   [this](const JobSnapshot&) { thread_->Post(14, [this] { Engine().UpdateSoftware(); }); });
    table.Register(DeviceWorker::kFirmwareDownload, [this](const JobSnapshot& job) {
        thread_->Post(15, [this, base = job.model->firmware_url] { Engine().UpdateFirmware(base); });
    });
}

void SettingsPage::SetUpgradeStatus(UpdateNames::Kind kind, int status) {
    // Stored even before the page is built, so Build shows what arrived earlier.
    OnUiOf(context_.window, [this, kind, status] {
        status_[Index(kind)] = status;
        ShowUpdateButton(kind);
    });
}

void SettingsPage::ShowProgress(UpdateNames::Kind kind, int value) {
    OnUiOf(context_.window, [this, kind, value] {
        progress_[Index(kind)] = value;
        ShowUpdateButton(kind);
    });
}

void SettingsPage::QueueFirmwareUpdate() { context_.jobs.PushUnlessQueued(DeviceWorker::kFirmwareDownload); }

void SettingsPage::ProgramStarted() {
    OnUiOf(context_.window, [this] { services_.quit(); });
}

void SettingsPage::OpenPackage(const std::string& path) {
    OnUiOf(context_.window, [this, path] {
        services_.open_file(path);
        Tell(text::kUpdateSoftware, text::kUpdateHandedToInstaller);
    });
}

void SettingsPage::UpdateEnded(UpdateNames::Kind kind, int outcome) {
    OnUiOf(context_.window, [this, kind, outcome] {
        // A download that stopped half way does not leave its percentage on the button.
        progress_[Index(kind)] = 0;
        ShowUpdateButton(kind);
        // exchange clears the flag as it reads it: a press gets at most one message, and outcomes
        // nobody pressed for, or outcomes not listed below, show none.
        if (!asked_[Index(kind)].exchange(false)) return;
        switch (outcome) {
            case UpdateEngine::kNothingOffered:
            case UpdateEngine::kDownloadFailed:
            case UpdateEngine::kCannotStart: Tell(TitleOf(kind), text::kUpdateNotDownloaded); break;
            case UpdateEngine::kBadArchive: Tell(TitleOf(kind), text::kUpdateDamaged); break;
            case UpdateEngine::kNotSigned: Tell(TitleOf(kind), text::kUpdateNotSigned); break;
            default: break;
        }
    });
}

void SettingsPage::ShowUpdateButton(UpdateNames::Kind kind) {
    // Before Build there is no button; status_ and progress_ keep the state for it.
    if (!built_) return;
    auto* button = dynamic_cast<UpgradeButton*>(context_.window.GetControl(ButtonOf(kind)));
    if (!button) return;
    const int progress = progress_[Index(kind)];
    button->SetUpgradeStatus(status_[Index(kind)]);
    // Only values strictly between 0 and 100 count as downloading: at 37 the title is the
    // kDownloading text with %1 replaced by "37" and the button is disabled; 0 and 100 show the
    // plain title, enabled.
    const bool downloading = progress > 0 && progress < 100;
    button->SetTitle(downloading ? UiText(text::kDownloading).replace(QStringLiteral("%1"), QString::number(progress))
                                 : UiText(TitleOf(kind)));
    button->SetEnabled(!downloading);
}

// ---- the page -------------------------------------------------------------------------

void SettingsPage::Build(MControl& container) {
    auto* panel = dynamic_cast<CArea*>(container.CreateControl("CArea", kPanel));
    panel->SetTransparent(70, 70);
    panel->SetBkColor(40, 80, 85);
    auto* caption = dynamic_cast<MText*>(container.CreateControl("MText", kLanguageCaption));
    caption->SetTextColor(kWhite);
    auto* list = dynamic_cast<MComboBox*>(container.CreateControl("MComboBox", kLanguageList));
    list->SetSkin("img_combobox.png", 4);
    // Entries follow the sorted languages_, each carrying its language id as data, which
    // OnLanguageChosen reads back.
    for (const LanguageChoices::Choice& choice : languages_)
        list->AddString(QString::fromStdString(choice.name), choice.id);
    list->SetCurData(LanguageTexts::Current().Language());
    auto* box = dynamic_cast<CCheckButton*>(container.CreateControl("CCheckButton", kStartWithSession));
    box->SetSkin("btn_checkbox.png", 8);
    box->SetCheck(autostart_.Enabled());
    // The reset of one profile's keys has no place on the page; its handler stays reachable.
    container.CreateControl("MButton", kResetProfile, {}, {}, false)->SetSkin("btn_apply.png", 4);
    container.CreateControl("MButton", kRestoreDefaults)->SetSkin("btn_apply.png", 4);
    container.CreateControl("UpgradeButton", kSoftwareUpdate)->SetSkin("btn_apply.png", 4);
    container.CreateControl("UpgradeButton", kFirmwareUpdate)->SetSkin("btn_apply.png", 4);
    if (auto* picture = dynamic_cast<KeyboardCtrl*>(container.CreateControl("KeyboardCtrl", kPicture, {}, {}, false)))
        picture->SetKeyboardCtrlMode(102);
    // Set before the two refreshes, which return at once while built_ is false.
    built_ = true;
    ShowUpdateButton(UpdateNames::Kind::Software);
    ShowUpdateButton(UpdateNames::Kind::Firmware);
}

void SettingsPage::Layout(const Rect& page) {
    if (!built_) return;
    // Window coordinates, from the page's corner.
    const int x = page.left - 80, y = page.top - 50;
    const auto place = [&](int id, int l, int t, int r, int b) {
        if (MControl* control = context_.window.GetControl(id)) control->SetRect(Rect(x + l, y + t, x + r, y + b));
    };
    place(kPanel, 80, 50, 320, page.bottom - y);
    place(kLanguageCaption, 105, 120, 260, 150);
    place(kLanguageList, 100, 150, 300, 188);
    place(kStartWithSession, 100, 200, 300, 238);
    place(kRestoreDefaults, 100, 360, 300, 398);
    place(kSoftwareUpdate, 100, 415, 300, 453);
    // kResetProfile and kPicture are not placed.
    place(kFirmwareUpdate, 100, 470, 300, 508);
}

void SettingsPage::ApplyTexts() {
    if (!built_) return;
    MDialog& w = context_.window;
    // Only these four get fixed titles; the update buttons' titles depend on progress, so
    // ShowUpdateButton sets them below.
    const std::pair<int, int> titles[] = {{kLanguageCaption, text::kSettingsLanguage},
                                          {kStartWithSession, text::kStartWithSession},
                                          {kResetProfile, text::kResetKeys},
                                          {kRestoreDefaults, text::kRestoreDefaults}};
    for (const auto& [id, number] : titles)
        if (auto* control = dynamic_cast<MControlFont*>(w.GetControl(id))) control->SetTitle(UiText(number));
    ShowUpdateButton(UpdateNames::Kind::Software);
    ShowUpdateButton(UpdateNames::Kind::Firmware);
}

int SettingsPage::OnControl(unsigned id, unsigned, unsigned, LParam) {
    switch (id) {
        case kLanguageList: return OnLanguageChosen();
        case kStartWithSession: return OnStartWithSession();
        case kResetProfile: return OnResetProfile();
        case kRestoreDefaults: return OnRestoreDefaults();
        case kSoftwareUpdate: return OnSoftwareUpdate();
        case kFirmwareUpdate: return OnFirmwareUpdate();
        // Other ids are not handled and return 0.
        default: return 0;
    }
}

// ---- handlers -------------------------------------------------------------------------

void SettingsPage::ChangeLanguage(int id) {
    // Ids of zero or below change, store and apply nothing.
    if (id <= 0) return;
    // The texts switch before apply_texts runs, so everything is retitled in the new language.
    LanguageTexts::Current().SetLanguage(id);
    context_.settings.WriteLanguage(id);
    services_.apply_texts();
}

int SettingsPage::OnLanguageChosen() {
    auto* list = dynamic_cast<MComboBox*>(context_.window.GetControl(kLanguageList));
    ChangeLanguage(static_cast<int>(list->GetCurData()));
    return 1;
}

int SettingsPage::OnStartWithSession() {
    auto* box = dynamic_cast<CCheckButton*>(context_.window.GetControl(kStartWithSession));
    if (box->GetCheck())
        autostart_.Enable(services_.executable);
    else
        autostart_.Disable();
    // The box says what is so: an entry that could not be written leaves it unchecked.
    box->SetCheck(autostart_.Enabled());
    return 1;
}

void SettingsPage::Tell(int title, int body) { ShowMessageBox(&context_.window, UiText(title), UiText(body), kTell); }

int SettingsPage::OnResetProfile() {
    // Cancelling returns 0 and leaves the store untouched.
    if (ShowMessageBox(&context_.window, UiText(text::kResetKeysTitle), UiText(text::kResetKeysMessage), kAsk) ==
        kCancelled)
        return 0;
    // Only the profile the board snapshot shows now is cleared.
    context_.store.ClearProfileAssignments(context_.device.Board().Snapshot().profile);
    context_.window.PostMessage(kMsgFirstCustomSet);
    // The key page shows the profile again and hands it to the key filter.
    context_.window.PostMessage(kMsgAssignmentsChanged);
    return 1;
}

int SettingsPage::OnRestoreDefaults() {
    if (ShowMessageBox(&context_.window, UiText(text::kRestoreDefaultsTitle), UiText(text::kRestoreDefaultsMessage),
                       kAsk) == kCancelled)
        return 0;
    // Exit mode, language and autostart are reset first; an empty mode list below then returns 0
    // with these already changed.
    context_.settings.WriteExitMode(0);
    context_.window.PostMessage(kMsgFirstCustomSet);
    auto* list = dynamic_cast<MComboBox*>(context_.window.GetControl(kLanguageList));
    const int desktop = LanguageChoices::ForFirstStart(services_.portuguese_desktop);
    // The desktop's language is selected only when its file is shipped; otherwise the list keeps
    // its selection and ChangeLanguage reapplies that.
    if (LanguageChoices::Has(languages_, desktop)) list->SetCurData(desktop);
    ChangeLanguage(static_cast<int>(list->GetCurData()));
    dynamic_cast<CCheckButton*>(context_.window.GetControl(kStartWithSession))->SetCheck(false);
    // Unchecking and then running the click handler disables autostart and syncs the box as a
    // click would.
    OnStartWithSession();

    const auto& modes = services_.config.ModeList();
    if (modes.empty()) return 0;
    // The current model is selected again: its keyboard is the one that is there (the first
    // catalogue entry's type would move a K3's owner onto the K7).
    const int deviceType = context_.model.Get()->device_type;
    const std::string name = context_.model.Get()->name;
    {
        // Between two jobs: no job may use the store while its file is replaced.
        const auto paused = services_.worker.Pause();
        ProfileStore& store = context_.store;
        // Closed if either check reports it open, before its file is deleted and opened again
        // under the model's name.
        if (store.Opened() || store.IsOpen()) store.Close();
        store.DeleteDeviceDatabase(services_.data_root, name);
        store.OpenDeviceDatabase(services_.data_root, name);
    }
    // The keyboard gets its defaults; the model is selected again once that job is over, so the
    // window never waits on a running job.
    context_.jobs.PushAndWait(DeviceWorker::kResetKeyboard);
    // Runs only after PushAndWait returns, so the reset job has ended.
    services_.select_model(deviceType);
    context_.device.PostReloadAfterReset();
    return 1;
}

int SettingsPage::OnSoftwareUpdate() {
    // A nonzero status from SetUpgradeStatus starts the download; asked_ is set before the push so
    // UpdateEnded reports the outcome. With status 0 no job is pushed.
    if (status_[0] != 0) {
        asked_[0] = true;
        context_.jobs.Push(DeviceWorker::kSoftwareDownload);
        return 1;
    }
    Tell(text::kUpdateSoftware, text::kSoftwareIsLatest);
    return 1;
}

int SettingsPage::OnFirmwareUpdate() {
    // Unlike software, the user is always asked, and on confirmation the download job is pushed
    // whatever status_[1] holds; only the message text differs.
    const int body = status_[1] != 0 ? text::kFirmwareOffered : text::kFirmwareNotOffered;
    if (ShowMessageBox(&context_.window, UiText(text::kUpdateFirmware), UiText(body), kAsk) == kCancelled) return 0;
    asked_[1] = true;
    context_.jobs.Push(DeviceWorker::kFirmwareDownload);
    return 1;
}

}  // namespace kv

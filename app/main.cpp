// Keyvane: start-up. One instance per user; a second start raises the first window,
// "keyvane --quit" asks the running one to quit.
#include <QApplication>
#include <QDesktopServices>
#include <QLocale>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#ifdef KEYVANE_AUTOMATION
#include "app/AutomationServer.h"
#endif
#include "app/ControlCommands.h"
#include "app/DeviceLink.h"
#include "app/KeyboardDlg.h"
#include "app/LanguageTexts.h"
#include "app/SoftwareConfig.h"
#include "device/HidApiFactory.h"
#include "device/HidKeyboard.h"
#include "execution/VHidev.h"
#include "keys/KeysPage.h"
#include "lighting/LightingPage.h"
#include "macros/MacrosPage.h"
#include "model/DataFolder.h"
#include "platform/DesktopShortcuts.h"
#include "platform/FocusWatcher.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "platform/SingleInstance.h"
#include "platform/TextTyper.h"
#include "settings/LanguageChoices.h"
#include "settings/SettingsPage.h"
#include "toolkit/Manager.h"
#include "toolkit/Types.h"
#include "ui/UiText.h"

namespace {

void PrintHelp() {
    // Goes to standard output; the caller then ends with code 0.
    std::puts(
        "Usage: keyvane [--simulator DIR] [--quit]\n"
        "The configuration program of the Keyvane keyboards; it lives in the system tray.\n"
        "  --simulator DIR  talk to keyboards simulated by keyvane-kbsim in DIR\n"
        "                   (also from the environment variable KEYVANE_SIMULATOR)\n"
        "  --quit           ask the running Keyvane to quit\n"
        "  --help           show this text;  --version: show the version\n"
        "Without --simulator the program looks for real keyboards. Qt's own options\n"
        "(-platform NAME, -style NAME, -display X, -geometry G, -reverse) go to Qt.");
}

// Qt's options the program lets through to QApplication, and whether each takes a value.
struct QtOption {
    const char* name;
    bool value;
};
// A true value means the next argument is that option's value and is skipped.
constexpr QtOption kQtOptions[] = {
    {"-platform", true},     {"-platformtheme", true}, {"-plugin", true},   {"-style", true},
    {"-stylesheet", true},   {"-display", true},       {"-geometry", true}, {"-qwindowgeometry", true},
    {"-qwindowtitle", true}, {"-qwindowicon", true},   {"-name", true},     {"-title", true},
    {"-session", true},      {"-reverse", false},
};

int UsageError(const std::string& text) {
    std::fprintf(stderr, "keyvane: %s (see keyvane --help)\n", text.c_str());
    // 2 is the exit code for every usage error.
    return 2;
}

// What the command line asks for; exitCode >= 0 ends the program before it starts.
struct CommandLine {
    bool quit = false;
    // -1 lets start-up go on.
    int exitCode = -1;
};

CommandLine ParseCommandLine(int argc, char** argv) {
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Help and version answer at once. Later arguments are not checked, but an error in an
        // earlier one has already returned. So "--help --bogus" prints help, while "--bogus
        // --help" is a usage error.
        if (a == "--help" || a == "-h") {
            PrintHelp();
            line.exitCode = 0;
            return line;
        }
        if (a == "--version") {
            std::printf("keyvane %s\n", KEYVANE_VERSION);
            line.exitCode = 0;
            return line;
        }
        if (a == "--quit") {
            line.quit = true;
        } else if (a == "--simulator") {
            // A missing or empty folder is an error; otherwise the folder is skipped here and read
            // by SimulatorFolder.
            if (i + 1 >= argc || !*argv[i + 1]) {
                line.exitCode = UsageError("--simulator needs a folder");
                return line;
            }
            ++i;
        } else if (a.rfind("--simulator=", 0) == 0) {
            // "--simulator=" is exactly 12 characters, so this is the form with nothing after the
            // sign.
            if (a.size() == 12) {
                line.exitCode = UsageError("--simulator needs a folder");
                return line;
            }
        } else {
            const QtOption* qt = nullptr;
            for (const QtOption& o : kQtOptions)
                if (a == o.name) qt = &o;
            if (!qt) {
                // Arguments beginning with a dash are reported as unknown options, any other as
                // unexpected arguments.
                line.exitCode = UsageError(a.rfind("-", 0) == 0 ? "unknown option " + a : "unexpected argument " + a);
                return line;
            }
            // Skips the value; unlike the simulator folder, an empty value is accepted.
            if (qt->value && ++i >= argc) {
                line.exitCode = UsageError(a + " needs a value");
                return line;
            }
        }
    }
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    const CommandLine line = ParseCommandLine(argc, argv);
    // Returns before QApplication is built, so help, version and usage errors need no display.
    if (line.exitCode >= 0) return line.exitCode;
    const bool quit = line.quit;
    // Read-only data: beside the executable in a build tree, in share/keyvane/ when installed.
    const std::string programDir = kv::DataFolder::Find(kv::Paths::ExecutableDir());
    // Read before QApplication, which may take its own options out of argv.
    const std::string simulatorDir = kv::SimulatorFolder(argc, argv);

    QApplication app(argc, argv);
    // The program lives in the tray, so closing its window must not end it.
    app.setQuitOnLastWindowClosed(false);
    // Set before anything loads a skin, including the tray icon.
    kv::Manager::SetSkinRoot(QString::fromStdString(programDir + "skins/"));
    // Without a readable name, the device name stays whatever Manager already held.
    if (auto name = kv::SoftwareConfig::ReadSoftwareName(kv::ConfigPath(programDir)))
        kv::Manager::SetDeviceName(QString::fromStdString(*name));
    const QString softwareName = kv::Manager::GetDeviceName();

    // The instance, the settings and the data folder are all keyed by this name.
    kv::SingleInstance instance(softwareName);
    // Quit starts no window: exit 0 when the request was sent, 1 otherwise.
    if (quit) return instance.Send(kv::SingleInstance::Request::Quit) ? 0 : 1;
    if (!instance.TryBecomePrimary()) {
        // Exits with 0 whether or not the raise request was delivered.
        instance.Send(kv::SingleInstance::Request::Raise);
        return 0;
    }

    // The user's keystrokes are never kept in a shared folder: no home, no start.
    std::string dataRootError;
    const std::string dataRoot = kv::Paths::DataRoot(softwareName.toStdString(), &dataRootError);
    if (dataRoot.empty()) {
        std::fprintf(stderr, "keyvane: %s\n", dataRootError.c_str());
        return 2;
    }
    // Only a warning; start-up goes on without the folder.
    if (!kv::Paths::CreateFolderWithParents(dataRoot + "db"))
        std::fprintf(stderr, "keyvane: cannot create the data folder %sdb\n", dataRoot.c_str());

    // The language chosen on the settings page; a first start follows the desktop's.
    kv::Settings settings(softwareName.toStdString());
    const bool portugueseDesktop = QLocale::system().language() == QLocale::Portuguese;
    int language = settings.ReadLanguage();
    // 0 means no language was ever stored. The first choice is saved, so later desktop changes do
    // not alter it.
    if (language == 0) {
        language = kv::LanguageChoices::ForFirstStart(portugueseDesktop);
        settings.WriteLanguage(language);
    }
    kv::LanguageTexts::Current().SetProgramDir(programDir);
    kv::LanguageTexts::Current().SetLanguage(
        kv::LanguageChoices::ForStart(language, kv::LanguageChoices::Find(programDir)));
    // Texts are looked up by number in the dialog section each time they are asked for.
    kv::SetUiTextSource([](int number) { return kv::GetText(kv::kDialogSection, number); });
    kv::SetUiLanguageSource([] { return kv::LanguageTexts::Current().Language(); });
    kv::HidKeyboard::Instance().SetBackend(kv::MakeHidApi(simulatorDir));
    // The driver tool started from here serves the same simulated keyboards.
    if (!simulatorDir.empty()) setenv("KEYVANE_SIMULATOR", simulatorDir.c_str(), 1);

    kv::KeyboardDlg window(settings, programDir, dataRoot, simulatorDir);
    kv::TextTyper typer;
    // On Wayland Ctrl+V goes through the driver service's virtual keyboard, which the
    // compositor reads as it reads any keyboard.
    typer.SetKeyPresser([&window](int page, int usage, bool pressed) {
        kv::VHidev* device = window.Device().VirtualDevice();
        // Without a virtual device, the key press reports failure.
        return device && device->PressUsage(page, usage, pressed);
    });
    kv::DesktopShortcuts desktop;
    window.Device().SetDesktopShortcuts(&kv::DesktopShortcuts::Handles,
                                        [&desktop](int value) { return desktop.Perform(value); });
    // Profiles that name an application come to the front with its windows (X11, wlroots, KWin, GNOME).
    kv::FocusWatcher focus;
    auto keys = std::make_unique<kv::KeysPage>(window.Context());
    keys->SetFocusWatcher(&focus);
    keys->Assignments().SetTextTyper([&typer](const std::string& text) { typer.Type(QString::fromStdString(text)); });
    // Run by the window before it exits, so held keys are let go and focus watching stops.
    window.AddBeforeExit([&typer, &focus] {
        typer.LetGo();
        focus.Stop();
    });
    // Pages are added before the window is created.
    window.AddPage(kv::Route::KeysPage, std::move(keys));
    window.AddPage(kv::Route::MacrosPage, std::make_unique<kv::MacrosPage>(window.Context()));
    window.AddPage(kv::Route::LightingPage, std::make_unique<kv::LightingPage>(window.Context()));
    // On error, read_symlink sets noExe and gives an empty path instead of throwing.
    std::error_code noExe;
    window.AddPage(
        kv::Route::SettingsPage,
        std::make_unique<kv::SettingsPage>(
            window.Context(),
            kv::SettingsServices{programDir, dataRoot, std::filesystem::read_symlink("/proc/self/exe", noExe).string(),
                                 window.Config(), window.Device().Worker(),
                                 [&window](int deviceType) { window.SwitchModel(deviceType); },
                                 [&window] { window.ApplyLanguageTexts(); }, [&window] { window.QuitProcess(); },
                                 [](const std::string& path) {
                                     // Hands the local path to the desktop's default handler.
                                     QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
                                 },
                                 portugueseDesktop}));
    // A raise request posts what a tray left click posts, so both take the same path in the
    // window.
    QObject::connect(&instance, &kv::SingleInstance::RaiseRequested,
                     [&window] { window.PostMessage(kv::KeyboardDlg::kMsgNotifyIcon, 0, kv::msg::kLButtonDown); });
    QObject::connect(&instance, &kv::SingleInstance::QuitRequested, [&window] {
        window.PostMessage(kv::KeyboardDlg::kMsgQuitRequest, 0, kv::KeyboardDlg::kQuitRequestCode);
    });
    // The window starts at 1280 by 720 and is centered below.
    if (!window.Create(nullptr, softwareName, kv::ws::kDialogStyle, 0, kv::Rect(0, 0, 1280, 720))) {
        std::fprintf(stderr, "keyvane: cannot create the main window\n");
        return 1;
    }
    // keyvanectl's requests go through the pages like clicks; the window routes them.
    kv::ControlCommands control(window);
    // Set after Create because the commands route through the window.
    instance.SetControlHandler([&control](const std::string& request) { return control.Handle(request); });
#ifdef KEYVANE_AUTOMATION
    std::unique_ptr<kv::AutomationServer> automation;
    // The automation server starts only when the variable is set and not empty.
    if (const char* socket = std::getenv("KEYVANE_AUTOMATION"); socket && *socket)
        automation = std::make_unique<kv::AutomationServer>(window, QString::fromLocal8Bit(socket));
#endif
    window.CenterWindow();
    // Shows the window and runs it modally.
    window.ShowModal(kv::sw::kShow);
    return 1;
}

// Keyvane: start-up. One instance per user; a second start raises the first window,
// "keyvane --quit" asks the running one to quit.
#include <QApplication>
#include <QLocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#ifdef KEYVANE_AUTOMATION
#include "app/AutomationServer.h"
#endif
#include "app/KeyboardDlg.h"
#include "app/LanguageTexts.h"
#include "app/SoftwareConfig.h"
#include "device/HidApiFactory.h"
#include "device/HidKeyboard.h"
#include "keys/KeysPage.h"
#include "macros/MacrosPage.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "platform/SingleInstance.h"
#include "platform/TextTyper.h"
#include "toolkit/Manager.h"
#include "toolkit/Types.h"
#include "ui/UiText.h"

namespace {

void PrintHelp() {
    std::puts(
        "Usage: keyvane [--simulator DIR] [--quit]\n"
        "  --simulator DIR  talk to keyboards simulated by keyvane-kbsim in DIR\n"
        "                   (also from the environment variable KEYVANE_SIMULATOR)\n"
        "  --quit           ask the running Keyvane to quit\n"
        "Without --simulator the program looks for real keyboards.");
}

}  // namespace

int main(int argc, char** argv) {
    bool quit = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            PrintHelp();
            return 0;
        }
        if (std::strcmp(argv[i], "--quit") == 0) quit = true;
    }
    const std::string programDir = kv::Paths::ExecutableDir();
    const std::string simulatorDir = kv::SimulatorFolder(argc, argv);

    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    if (auto name = kv::SoftwareConfig::ReadSoftwareName(kv::ConfigPath(programDir)))
        kv::Manager::SetDeviceName(QString::fromStdString(*name));
    const QString softwareName = kv::Manager::GetDeviceName();

    kv::SingleInstance instance(softwareName);
    if (quit) return instance.Send(kv::SingleInstance::Request::Quit) ? 0 : 1;
    if (!instance.TryBecomePrimary()) {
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
    if (!kv::Paths::CreateFolderWithParents(dataRoot + "db"))
        std::fprintf(stderr, "keyvane: cannot create the data folder %sdb\n", dataRoot.c_str());

    kv::Settings settings(softwareName.toStdString());
    if (settings.ReadLanguage() == 0)
        settings.WriteLanguage(QLocale::system().language() == QLocale::English ? kv::kLanguageEnglish
                                                                                : kv::kLanguagePortuguese);
    kv::LanguageTexts::Current().SetProgramDir(programDir);
    kv::LanguageTexts::Current().SetLanguage(kv::kLanguagePortuguese);
    kv::SetUiTextSource([](int number) { return kv::GetText(kv::kDialogSection, number); });
    kv::SetUiLanguageSource([] { return kv::LanguageTexts::Current().Language(); });
    kv::HidKeyboard::Instance().SetBackend(kv::MakeHidApi(simulatorDir));
    // The driver tool started from here serves the same simulated keyboards.
    if (!simulatorDir.empty()) setenv("KEYVANE_SIMULATOR", simulatorDir.c_str(), 1);

    kv::KeyboardDlg window(settings, programDir, dataRoot, simulatorDir);
    kv::TextTyper typer;
    auto keys = std::make_unique<kv::KeysPage>(window.Context());
    keys->Assignments().SetTextTyper([&typer](const std::string& text) { typer.Type(QString::fromStdString(text)); });
    window.AddPage(kv::Route::KeysPage, std::move(keys));
    window.AddPage(kv::Route::MacrosPage, std::make_unique<kv::MacrosPage>(window.Context()));
    QObject::connect(&instance, &kv::SingleInstance::RaiseRequested,
                     [&window] { window.PostMessage(kv::KeyboardDlg::kMsgNotifyIcon, 0, kv::msg::kLButtonDown); });
    QObject::connect(&instance, &kv::SingleInstance::QuitRequested, [&window] {
        window.PostMessage(kv::KeyboardDlg::kMsgQuitRequest, 0, kv::KeyboardDlg::kQuitRequestCode);
    });
    if (!window.Create(nullptr, softwareName, kv::ws::kDialogStyle, 0, kv::Rect(0, 0, 1280, 720))) {
        std::fprintf(stderr, "keyvane: cannot create the main window\n");
        return 1;
    }
#ifdef KEYVANE_AUTOMATION
    std::unique_ptr<kv::AutomationServer> automation;
    if (const char* socket = std::getenv("KEYVANE_AUTOMATION"); socket && *socket)
        automation = std::make_unique<kv::AutomationServer>(window, QString::fromLocal8Bit(socket));
#endif
    window.CenterWindow();
    window.ShowModal(kv::sw::kShow);
    return 1;
}

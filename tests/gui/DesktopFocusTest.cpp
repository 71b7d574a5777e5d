// The program on the Wayland sessions of KDE Plasma and GNOME (a headless KWin, a headless
// GNOME Shell; the program a native Wayland client, and on KWin also an X client under
// XWayland). Neither tells ordinary clients which
// window is in front: KWin runs a script the program loads, GNOME Shell our extension, and each
// calls back over the session bus. The profile of the application in front is carried out as
// the desktop activates windows, a peer posing as the desktop is not heard, the profile list
// picks an application from the desktop's windows, and KWin's script goes with the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/gui/Answers.h"
#include "tests/gui/GuiSession.h"
#include "tests/gui/StoreFile.h"
#include "tests/support/ClientEnvironment.h"
#include "tests/support/FileText.h"
#include "tests/support/GnomeShellServer.h"
#include "tests/support/KWinServer.h"
#include "tests/support/KbsimProcess.h"
#include "tests/support/Spawn.h"
#include "tests/support/TempDir.h"

namespace kv::test {
namespace {

struct Desktop {
    const char* name;
    const char* platform;  // the program's Qt platform: "wayland", or "xcb" under XWayland
    std::function<bool()> installed;
    std::function<std::unique_ptr<TestDesktop>()> start;
    // Makes another peer than the desktop tell the program that `appId` is in front.
    std::function<void(const std::string& bus, const std::string& appId)> pose;
};

void PrintTo(const Desktop& desktop, std::ostream* out) { *out << desktop.name; }

std::vector<std::string> UniqueNames(const std::string& bus) {
    const std::string names = GdbusCall(bus, {"--dest", "org.freedesktop.DBus", "--object-path",
                                              "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.ListNames"});
    std::vector<std::string> unique;
    for (size_t at = names.find("':"); at != std::string::npos; at = names.find("':", at + 1))
        unique.push_back(names.substr(at + 1, names.find('\'', at + 1) - at - 1));
    return unique;
}

// The call KWin's script makes, from whoever else.
void PoseAsKWin(const std::string& bus, const std::string& appId) {
    for (const std::string& name : UniqueNames(bus))
        GdbusCall(bus, {"--dest", name, "--object-path", "/KWinFocus", "--method", "io.keyvane.KWinFocus.Activated",
                        appId, "0"});
}

const Desktop kDesktops[] = {
    {"KWin", "wayland", &KWinServer::Installed, [] { return std::unique_ptr<TestDesktop>(new KWinServer()); },
     &PoseAsKWin},
    {"KWinXWayland", "xcb", &KWinServer::Installed, [] { return std::unique_ptr<TestDesktop>(new KWinServer(true)); },
     &PoseAsKWin},
    {"GnomeShell", "wayland", &GnomeShellServer::Installed,
     [] { return std::unique_ptr<TestDesktop>(new GnomeShellServer()); },
     [](const std::string& bus, const std::string& appId) {
         // The signal the extension sends, from whoever else.
         RunTool({"/usr/bin/env", "DBUS_SESSION_BUS_ADDRESS=" + bus, "/usr/bin/gdbus", "emit", "--session",
                  "--object-path", "/io/keyvane/FocusedWindow", "--signal", "io.keyvane.FocusedWindow.Changed", appId,
                  "uint32 0"});
     }},
};

class DesktopFocusTest : public ::testing::TestWithParam<Desktop> {
protected:
    void SetUp() override {
        if (!GetParam().installed()) GTEST_SKIP() << GetParam().name << " is not installed (scripts/bootstrap)";
        desktop = GetParam().start();
        ASSERT_TRUE(desktop->Running()) << GetParam().name << " did not start";
        clients = desktop->Environment({"QT_QPA_PLATFORM=wayland"});
        keyboard = std::make_unique<KbsimProcess>(sim.path(), 201, 0);
        ASSERT_TRUE(keyboard->Ready());
        std::vector<std::string> session = {"QT_QPA_PLATFORM=" + std::string(GetParam().platform),
                                            "WAYLAND_DISPLAY=" + desktop->SocketPath(),
                                            "DBUS_SESSION_BUS_ADDRESS=" + desktop->BusAddress()};
        if (std::string(GetParam().platform) == "xcb") {
            ASSERT_FALSE(desktop->XDisplay().empty()) << "no XWayland display";
            session.push_back("DISPLAY=" + desktop->XDisplay());
        } else {
            session.push_back("DISPLAY");
        }
        app = std::make_unique<KeyvaneProcess>(home.path(), sim.path(), std::vector<std::string>{}, true, std::string{},
                                               session);
        ASSERT_TRUE(app->Ready());
        ASSERT_EQ(app->Ask("platform"), GetParam().platform);
        ASSERT_TRUE(
            WaitUntil([&] { return Remap().find("connected=1") != std::string::npos; }, std::chrono::seconds(15)))
            << Remap();
        hand = std::stoi(Query(Db(), "SELECT profile FROM t_profile_data WHERE status = 1")[0][0]);
        game = std::stoi(Query(Db(), "SELECT profile FROM t_profile_data WHERE profile <> " + std::to_string(hand) +
                                         " ORDER BY profile LIMIT 1")[0][0]);
    }
    void TearDown() override {
        for (pid_t& pid : targets) EndProcess(pid);
        app.reset();
    }

    std::string Db() const { return home.path() + "/data/Keyvane Files/db/Keyvane K7_data_v1.db"; }
    std::string Remap() const { return app->Ask("remap"); }
    // A Wayland client whose app_id is `name`, brought to the front.
    void StartClient(const std::string& name) {
        const std::string copy = home.path() + "/" + name;
        std::filesystem::copy_file(std::string(KEYVANE_BIN_DIR) + "/text_target", copy);
        const std::string out = home.path() + "/" + name + ".txt";
        targets.push_back(SpawnQuiet({copy, out, ""}, &clients));
        ASSERT_TRUE(WaitUntil([&] { return ReadFile(out).find("ready") != std::string::npos; })) << name;
        ASSERT_TRUE(WaitUntil([&] { return desktop->Activate(name); })) << name;
    }
    bool Holds(int wanted, std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
        return HoldsProfile(*app, wanted, limit);
    }
    std::string AppOf(int profile) const {
        return Query(Db(), "SELECT app FROM t_profile_data WHERE profile = " + std::to_string(profile))[0][0];
    }

    TempDir home{"kv-dfgui"};
    TempDir sim{"kv-dfsim"};
    std::unique_ptr<TestDesktop> desktop;
    std::vector<std::string> clients;
    std::unique_ptr<KbsimProcess> keyboard;
    std::unique_ptr<KeyvaneProcess> app;
    std::vector<pid_t> targets;
    int hand = 0;
    int game = 0;
};

TEST_P(DesktopFocusTest, TheProfileOfTheApplicationInFrontIsCarriedOutAndTheHandChoiceComesBack) {
    ASSERT_TRUE(Exec(Db(), "UPDATE t_profile_data SET app = 'racer' WHERE profile = " + std::to_string(game)));
    ASSERT_TRUE(ApplyTable(*app)) << Remap();
    StartClient("racer");
    EXPECT_TRUE(Holds(game)) << Remap();
    StartClient("browser");
    EXPECT_TRUE(Holds(hand)) << "an application without a profile brings the hand choice back\n" << Remap();
    GetParam().pose(desktop->BusAddress(), "racer");
    EXPECT_FALSE(Holds(game, std::chrono::milliseconds(1500))) << "a peer posing as the desktop changed the profile";
    ASSERT_TRUE(desktop->Activate("racer"));
    EXPECT_TRUE(Holds(game)) << Remap();
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(desktop->Activate(i % 2 ? "racer" : "browser"));
    EXPECT_TRUE(Holds(game)) << "the last of a storm of changes wins\n" << Remap();
}

TEST_P(DesktopFocusTest, TheListPicksAnApplicationFromTheDesktopsWindowsAndNothingIsLeftBehind) {
    StartClient("racer");
    ASSERT_EQ(app->Ask("select main 66 0"), "ok");
    ASSERT_EQ(app->Ask("post 0x0722 0 611"), "ok");
    ASSERT_TRUE(WaitWindow(*app, "Menu_Window", true));
    ASSERT_EQ(app->Ask("menu 0"), "ok");
    EXPECT_TRUE(WaitUntil([&] { return AppOf(hand) == "racer"; }))
        << AppOf(hand) << "\nthe program's own window is left out";
    ASSERT_EQ(KeyvaneProcess::RunOnce(home.path(), {"--quit"}), 0);
    EXPECT_EQ(app->WaitExit(10000), 0);
    // KWin's script is unloaded and its file removed.
    const std::string left =
        GdbusCall(desktop->BusAddress(), {"--dest", "org.kde.KWin", "--object-path", "/Scripting", "--method",
                                          "org.kde.kwin.Scripting.isScriptLoaded", "keyvane-focus"});
    EXPECT_EQ(left.find("true"), std::string::npos) << left;
    for (const auto& entry : std::filesystem::directory_iterator(home.path() + "/run"))
        EXPECT_EQ(entry.path().filename().string().find("kwin"), std::string::npos) << entry.path();
}

// GNOME without our extension: the profile list says how to turn it on.
TEST(GnomeWithoutExtensionTest, TheProfileListSaysHowToTurnTheExtensionOn) {
    if (!GnomeShellServer::Installed()) GTEST_SKIP() << "GNOME Shell is not installed (scripts/bootstrap)";
    GnomeShellServer gnome(false);
    ASSERT_TRUE(gnome.Running());
    TempDir home("kv-gnome-home"), sim("kv-gnome-sim");
    KbsimProcess keyboard(sim.path(), 201, 0);
    ASSERT_TRUE(keyboard.Ready());
    KeyvaneProcess app(home.path(), sim.path(), {}, true, {},
                       {"DISPLAY", "QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=" + gnome.SocketPath(),
                        "DBUS_SESSION_BUS_ADDRESS=" + gnome.BusAddress()});
    ASSERT_TRUE(app.Ready());
    const std::string notice = "|title=" + Text(804) + " " + Text(806);
    EXPECT_TRUE(WaitUntil([&] { return app.Ask("control main 43").find(notice) != std::string::npos; },
                          std::chrono::seconds(15)))
        << app.Ask("control main 43");
}

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopFocusTest, ::testing::ValuesIn(kDesktops),
                         [](const ::testing::TestParamInfo<Desktop>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kv::test

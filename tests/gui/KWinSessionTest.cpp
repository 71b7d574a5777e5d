// The program on KDE Plasma's Wayland session (a headless KWin; the program a native Wayland
// client): KWin tells ordinary clients nothing of the window in front, so the program has KWin
// run a script of its own that calls back over the session bus. The profile of the
// application in front is carried out as KWin activates windows, the profile list picks an
// application from KWin's windows, and the script goes when the program does.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/gui/Answers.h"
#include "tests/gui/GuiSession.h"
#include "tests/gui/StoreFile.h"
#include "tests/support/FileText.h"
#include "tests/support/KWinServer.h"
#include "tests/support/KbsimProcess.h"
#include "tests/support/Spawn.h"
#include "tests/support/TempDir.h"

namespace kv::test {
namespace {

class KWinSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skips rather than fails when KWin is absent, so a machine without it still runs the rest
        // of the suite.
        if (!KWinServer::Installed()) GTEST_SKIP() << "KWin is not installed (scripts/bootstrap installs it)";
        kwin = std::make_unique<KWinServer>();
        ASSERT_TRUE(kwin->Running()) << "KWin did not start";
        // Clients started by StartClient get KWin's environment with the Wayland platform forced,
        // so they appear as Wayland windows that KWin can activate.
        clients = kwin->Environment({"QT_QPA_PLATFORM=wayland"});
        keyboard = std::make_unique<KbsimProcess>(sim.path(), 201, 0);
        ASSERT_TRUE(keyboard->Ready());
        // The program is pointed at this KWin's Wayland socket and session bus, which is where its
        // script calls back.
        app = std::make_unique<KeyvaneProcess>(
            home.path(), sim.path(), std::vector<std::string>{}, true, std::string{},
            std::vector<std::string>{"DISPLAY", "QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=" + kwin->SocketPath(),
                                     "DBUS_SESSION_BUS_ADDRESS=" + kwin->BusAddress()});
        ASSERT_TRUE(app->Ready());
        // connected=1 in the remap answer means the key filter reached the simulated keyboard; the
        // profile checks below rely on it.
        ASSERT_TRUE(
            WaitUntil([&] { return Remap().find("connected=1") != std::string::npos; }, std::chrono::seconds(15)))
            << Remap();
        // The active profile of a fresh store is the hand choice; game is the lowest-numbered
        // other profile. Both queries assume the default profiles exist.
        hand = std::stoi(Query(Db(), "SELECT profile FROM t_profile_data WHERE status = 1")[0][0]);
        game = std::stoi(Query(Db(), "SELECT profile FROM t_profile_data WHERE profile <> " + std::to_string(hand) +
                                         " ORDER BY profile LIMIT 1")[0][0]);
    }
    void TearDown() override {
        // Clients are ended before the program, so none outlives the test.
        for (pid_t& pid : targets) EndProcess(pid);
        app.reset();
    }

    std::string Db() const { return home.path() + "/data/Keyvane Files/db/Keyvane K7_data_v1.db"; }
    std::string Remap() const { return app->Ask("remap"); }
    void Apply() {
        // The first word of the remap answer is its applies count, as KeysPageTest reads it; a
        // changed count shows the push was acted on, not just an earlier apply.
        const std::string before = Remap().substr(0, Remap().find(' '));
        ASSERT_EQ(app->Ask("push 5"), "ok");
        ASSERT_TRUE(WaitUntil(
            [&] {
                const std::string remap = Remap();
                // Both conditions are needed: a new count with settled=1 means the reload has
                // finished, not merely started.
                return remap.substr(0, remap.find(' ')) != before && remap.find("settled=1") != std::string::npos;
            },
            std::chrono::seconds(10)))
            << Remap();
    }
    // A Wayland client whose app_id (KWin's resource class) is `name`; KWin activates it as it maps.
    void StartClient(const std::string& name) {
        // The copied binary takes the given name, so that name is the client's app_id.
        const std::string copy = home.path() + "/" + name;
        // copy_file throws if the copy already exists, so each name is started at most once per
        // test.
        std::filesystem::copy_file(std::string(KEYVANE_BIN_DIR) + "/text_target", copy);
        const std::string out = home.path() + "/" + name + ".txt";
        targets.push_back(SpawnQuiet({copy, out, ""}, &clients));
        EXPECT_TRUE(WaitUntil([&] { return ReadFile(out).find("ready") != std::string::npos; })) << name;
    }
    bool Carried(int wanted) const {
        return WaitUntil(
            [&] {
                const std::string remap = Remap();
                // The space after the number keeps "profile=1" from matching "profile=12".
                return remap.find("profile=" + std::to_string(wanted) + " ") != std::string::npos &&
                       remap.find("settled=1") != std::string::npos;
            },
            std::chrono::seconds(10));
    }
    std::string Bus(const std::vector<std::string>& args) const {
        // gdbus is run through env so it talks to KWin's bus and not to the caller's session bus.
        std::vector<std::string> all = {"/usr/bin/env", "DBUS_SESSION_BUS_ADDRESS=" + kwin->BusAddress(),
                                        "/usr/bin/gdbus", "call", "--session"};
        all.insert(all.end(), args.begin(), args.end());
        return RunTool(all).out;
    }
    std::string AppOf(int profile) const {
        return Query(Db(), "SELECT app FROM t_profile_data WHERE profile = " + std::to_string(profile))[0][0];
    }

    TempDir home{"kv-kwgui"};
    TempDir sim{"kv-kwsim"};
    std::unique_ptr<KWinServer> kwin;
    std::vector<std::string> clients;
    std::unique_ptr<KbsimProcess> keyboard;
    std::unique_ptr<KeyvaneProcess> app;
    std::vector<pid_t> targets;
    int hand = 0;
    int game = 0;
};

TEST_F(KWinSessionTest, TheProfileOfTheApplicationInFrontIsCarriedOutAndTheHandChoiceComesBack) {
    // Gives the game profile the application "racer"; Apply then makes the running program read
    // the change.
    ASSERT_TRUE(Exec(Db(), "UPDATE t_profile_data SET app = 'racer' WHERE profile = " + std::to_string(game)));
    Apply();
    StartClient("racer");
    EXPECT_TRUE(Carried(game)) << Remap();
    StartClient("browser");
    // "browser" has no profile, so the active hand choice must come back.
    EXPECT_TRUE(Carried(hand)) << "an application without a profile brings the hand choice back\n" << Remap();
    // Another peer on the bus cannot pose as KWin.
    const std::string names = Bus({"--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
                                   "--method", "org.freedesktop.DBus.ListNames"});
    // ListNames prints names quoted, as in ['org.freedesktop.DBus', ':1.0']; each quote followed
    // by a colon starts a unique name, and the substring runs up to its closing quote.
    for (size_t at = names.find("':"); at != std::string::npos; at = names.find("':", at + 1)) {
        const std::string name = names.substr(at + 1, names.find('\'', at + 1) - at - 1);
        // Every peer, the program included, receives a forged activation of "racer" that does not
        // come from KWin.
        Bus({"--dest", name, "--object-path", "/KWinFocus", "--method", "io.keyvane.KWinFocus.Activated", "racer",
             "0"});
    }
    // A 1.5 s wait that must end without the game profile showing up.
    EXPECT_FALSE(WaitUntil([&] { return Remap().find("profile=" + std::to_string(game) + " ") != std::string::npos; },
                           std::chrono::milliseconds(1500)))
        << "a call from another peer than KWin changed the profile";
    ASSERT_TRUE(kwin->Activate("racer"));
    EXPECT_TRUE(Carried(game)) << Remap();
    // i runs 0 to 19 and odd values pick "racer", so the last activation is "racer" and game must
    // win.
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(kwin->Activate(i % 2 ? "racer" : "browser"));
    EXPECT_TRUE(Carried(game)) << "the last of a storm of changes wins\n" << Remap();
}

TEST_F(KWinSessionTest, TheListPicksAnApplicationFromKWinsWindowsAndTheScriptGoesWithTheProgram) {
    StartClient("racer");
    ASSERT_EQ(app->Ask("select main 66 0"), "ok");
    // The posted message opens the application menu of the selected row; its first entry must be
    // the racer client.
    ASSERT_EQ(app->Ask("post 0x0722 0 611"), "ok");
    ASSERT_TRUE(WaitWindow(*app, "Menu_Window", true));
    ASSERT_EQ(app->Ask("menu 0"), "ok");
    EXPECT_TRUE(WaitUntil([&] { return AppOf(hand) == "racer"; }))
        << AppOf(hand) << "\nthe program's own window is left out";
    // A second invocation with --quit ends the running program; both must exit with 0.
    ASSERT_EQ(KeyvaneProcess::RunOnce(home.path(), {"--quit"}), 0);
    EXPECT_EQ(app->WaitExit(10000), 0);
    const std::string left = Bus({"--dest", "org.kde.KWin", "--object-path", "/Scripting", "--method",
                                  "org.kde.kwin.Scripting.isScriptLoaded", "keyvane-focus"});
    // KWin must no longer have the script loaded once the program has exited.
    EXPECT_NE(left.find("false"), std::string::npos) << left;
    // No file in the run directory may have "kwin" in its name after exit.
    for (const auto& entry : std::filesystem::directory_iterator(home.path() + "/run"))
        EXPECT_EQ(entry.path().filename().string().find("kwin"), std::string::npos) << entry.path();
}

}  // namespace
}  // namespace kv::test

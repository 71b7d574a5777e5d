// The program on a Wayland session (a headless sway; the program a native Wayland client):
// a key that types a text pastes it into the Wayland client in front through the compositor's
// clipboard and the driver service's virtual keyboard, the clipboard keeps what it held, and
// the profile of the application in front is carried out as the compositor activates windows.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "store/ProfileStore.h"
#include "tests/gui/Answers.h"
#include "tests/gui/GuiSession.h"
#include "tests/gui/StoreFile.h"
#include "tests/support/FileText.h"
#include "tests/support/KbsimControl.h"
#include "tests/support/KbsimProcess.h"
#include "tests/support/ReportLogKeyboard.h"
#include "tests/support/Spawn.h"
#include "tests/support/SwayServer.h"
#include "tests/support/TempDir.h"

namespace kv::test {
namespace {

constexpr int kI = 12;

class WaylandSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!SwayServer::Installed()) GTEST_SKIP() << "sway is not installed (scripts/bootstrap installs it)";
        if (::access("/usr/bin/wtype", X_OK) != 0 || ::access("/usr/bin/wl-copy", X_OK) != 0)
            GTEST_SKIP() << "wtype or wl-clipboard is not installed (scripts/bootstrap installs them)";
        sway = std::make_unique<SwayServer>();
        ASSERT_TRUE(sway->Running()) << "sway did not start";
        clients = sway->Environment({"QT_QPA_PLATFORM=wayland"});
        // The seat's keyboard, as a machine with a keyboard plugged in has one.
        seatKeyboard = SpawnQuiet({"/usr/bin/wtype", "-s", "3600000"}, &clients);
        ASSERT_GT(seatKeyboard, 0);
        keyboard = std::make_unique<KbsimProcess>(sim.path(), 201, 0);
        ASSERT_TRUE(keyboard->Ready());
        // The program's runtime folder stays its own (the driver service's socket is there);
        // it finds the compositor by the socket's full path.
        app = std::make_unique<KeyvaneProcess>(
            home.path(), sim.path(), std::vector<std::string>{}, true, std::string{},
            std::vector<std::string>{"DISPLAY", "QT_QPA_PLATFORM=wayland",
                                     "WAYLAND_DISPLAY=" + sway->RuntimeDir() + "/" + sway->Socket()});
        ASSERT_TRUE(app->Ready());
        ASSERT_TRUE(
            WaitUntil([&] { return Remap().find("connected=1") != std::string::npos; }, std::chrono::seconds(15)))
            << Remap();
        profile = std::stoi(Query(Db(), "SELECT profile FROM t_profile_data WHERE status = 1")[0][0]);
    }
    void TearDown() override {
        for (pid_t& pid : targets) EndProcess(pid);
        app.reset();
        EndProcess(seatKeyboard);
    }

    std::string Db() const { return home.path() + "/data/Keyvane Files/db/Keyvane K7_data_v1.db"; }
    std::string Remap() const { return app->Ask("remap"); }
    void Apply() { ASSERT_TRUE(ApplyTable(*app)) << Remap(); }
    // A Qt client on Wayland named `name` (its app_id), writing what it receives to a file.
    std::string StartClient(const std::string& name) {
        const std::string copy = home.path() + "/" + name;
        std::filesystem::copy_file(std::string(KEYVANE_BIN_DIR) + "/text_target", copy);
        std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
        const std::string out = home.path() + "/" + name + ".txt";
        targets.push_back(SpawnQuiet({copy, out, ""}, &clients));
        EXPECT_TRUE(WaitUntil([&] { return ReadFile(out).find("ready") != std::string::npos; })) << name;
        // Mapped: sway focuses a window as it maps, which would be a focus change of its own.
        EXPECT_TRUE(WaitUntil([&] { return sway->Command("[app_id=\"" + name + "\"] focus"); })) << name;
        return out;
    }
    void Focus(const std::string& appId) const {
        ASSERT_TRUE(sway->Command("[app_id=\"" + appId + "\"] focus")) << appId;
    }
    bool Carried(int wanted) const { return HoldsProfile(*app, wanted); }

    TempDir home{"kv-wlgui"};
    TempDir sim{"kv-wlsim"};
    std::unique_ptr<SwayServer> sway;
    std::vector<std::string> clients;
    pid_t seatKeyboard = -1;
    std::unique_ptr<KbsimProcess> keyboard;
    std::unique_ptr<KeyvaneProcess> app;
    std::vector<pid_t> targets;
    int profile = 0;
};

TEST_F(WaylandSessionTest, ATextKeyPastesIntoTheWaylandClientInFrontAndTheClipboardKeepsWhatItHeld) {
    int id = 0;
    {
        ProfileStore store;
        ASSERT_TRUE(store.OpenDeviceDatabase(home.path() + "/data/Keyvane Files/", "Keyvane K7"));
        id = store.AddKeyOtherData("héllo wörld", "", 10);
        store.Close();
    }
    ASSERT_TRUE(
        Exec(Db(), "DELETE FROM t_key_macro_data WHERE key_code = " + std::to_string(kI) +
                       "; INSERT INTO t_key_macro_data(profile, fn_layer, key_code, layout_value, "
                       "layout_desc, macro_type, macro_value, macro_value2, macro_value3, macro_desc) VALUES (" +
                       std::to_string(profile) + ", 0, " + std::to_string(kI) + ", 0, '', 10, " + std::to_string(id) +
                       ", 0, 0, 'text')"));
    Apply();
    const std::string out = StartClient("text_target");
    Focus("text_target");
    ASSERT_EQ(RunTool({"/bin/sh", "-c",
                       "env XDG_RUNTIME_DIR='" + sway->RuntimeDir() + "' WAYLAND_DISPLAY='" + sway->Socket() +
                           "' sh -c 'printf kept | wl-copy' >/dev/null 2>&1"})
                  .code,
              0);
    ReportLogKeyboard bridge(home.path() + "/run/keyvane/vhidd-reports.log", clients);

    KbsimControl control(sim.path());
    ASSERT_EQ(control.Send("press " + std::to_string(kI)).code, 0);
    ASSERT_EQ(control.Send("release " + std::to_string(kI)).code, 0);
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(out).find("text ") != std::string::npos; }, std::chrono::seconds(8)))
        << ReadFile(out);
    EXPECT_NE(ReadFile(out).find("text héllo wörld\n"), std::string::npos) << ReadFile(out);
    EXPECT_NE(ReadFile(out).find("hint secret"), std::string::npos) << "clipboard managers are told to forget it\n"
                                                                    << ReadFile(out);
    // The client reads the clipboard a second after it pasted: by then it is given back.
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(out).find("clip ") != std::string::npos; }, std::chrono::seconds(8)));
    EXPECT_NE(ReadFile(out).find("clip kept\n"), std::string::npos) << ReadFile(out);
    const ToolResult paste = RunTool({"/usr/bin/env", "XDG_RUNTIME_DIR=" + sway->RuntimeDir(),
                                      "WAYLAND_DISPLAY=" + sway->Socket(), "/usr/bin/wl-paste", "-n"});
    EXPECT_EQ(paste.out, "kept");
    EXPECT_EQ(bridge.Pastes(), 1);
    EXPECT_TRUE(WaitUntil([&] { return bridge.Held().empty(); })) << "no key stays down on the virtual keyboard";
}

TEST_F(WaylandSessionTest, TheProfileOfTheApplicationInFrontIsCarriedOutAndTheHandChoiceComesBack) {
    const std::string game = Query(Db(), "SELECT profile FROM t_profile_data WHERE profile <> " +
                                             std::to_string(profile) + " ORDER BY profile LIMIT 1")[0][0];
    ASSERT_TRUE(Exec(Db(), "UPDATE t_profile_data SET app = 'racer' WHERE profile = " + game));
    Apply();
    StartClient("racer");
    StartClient("browser");
    Focus("racer");
    EXPECT_TRUE(Carried(std::stoi(game))) << Remap();
    Focus("browser");
    EXPECT_TRUE(Carried(profile)) << "an application without a profile brings the hand choice back\n" << Remap();
    for (int i = 0; i < 20; ++i) Focus(i % 2 ? "racer" : "browser");
    EXPECT_TRUE(Carried(std::stoi(game))) << "the last of a storm of changes wins\n" << Remap();
}

// A Wayland desktop that tells its clients nothing of the window in front (weston): the
// profile list says that following the application is not available here.
TEST(WaylandWithoutFocusTest, TheProfileListSaysFollowingIsNotAvailableOnThisDesktop) {
    if (::access("/usr/bin/weston", X_OK) != 0)
        GTEST_SKIP() << "weston is not installed (scripts/bootstrap installs it)";
    TempDir run("kv-weston");
    ::chmod(run.path().c_str(), 0700);
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "XDG_RUNTIME_DIR=" + run.path()};
    pid_t weston = SpawnQuiet({"/usr/bin/weston", "--backend=headless-backend.so", "--socket=wayland-w",
                               "--idle-time=0", "--log=" + run.path() + "/weston.log"},
                              &env);
    ASSERT_GT(weston, 0);
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(run.path() + "/wayland-w"); }))
        << "weston did not start";
    TempDir home("kv-weston-home"), sim("kv-weston-sim");
    KbsimProcess keyboard(sim.path(), 201, 0);
    ASSERT_TRUE(keyboard.Ready());
    {
        KeyvaneProcess app(home.path(), sim.path(), {}, true, {},
                           {"DISPLAY", "QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=" + run.path() + "/wayland-w"});
        ASSERT_TRUE(app.Ready());
        EXPECT_EQ(app.Ask("platform"), "wayland");
        const std::string notice = "|title=" + Text(804);
        EXPECT_TRUE(WaitUntil([&] { return app.Ask("control main 43").find(notice) != std::string::npos; },
                              std::chrono::seconds(15)))
            << app.Ask("control main 43");
    }
    EndProcess(weston);
}

}  // namespace
}  // namespace kv::test

// Profiles that follow the application in front, under a real window manager (openbox) with
// two X clients of different executables: the profile of the one in front reaches the
// keyboard's key slots and the driver service's table, the hand-chosen one comes back, and a
// storm of focus changes ends on the last one's profile with nothing held.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/gui/Answers.h"
#include "tests/gui/GuiSession.h"
#include "tests/gui/StoreFile.h"
#include "tests/support/KbsimControl.h"
#include "tests/support/KbsimProcess.h"
#include "tests/support/Spawn.h"
#include "tests/support/TempDir.h"

namespace kv::test {
namespace {

class FocusFollowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(DisplayReady()) << "no X server or Wayland compositor";
        env = KeyvaneProcess::Environment(home.path());
        wm = SpawnQuiet({"/usr/bin/openbox"}, &env);
        ASSERT_GT(wm, 0);
        ASSERT_TRUE(WaitUntil(
            [&] {
                return X({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") != std::string::npos;
            },
            std::chrono::seconds(10)));
        keyboard = std::make_unique<KbsimProcess>(sim.path(), 201, 0);
        ASSERT_TRUE(keyboard->Ready());
        app = std::make_unique<KeyvaneProcess>(home.path(), sim.path());
        ASSERT_TRUE(app->Ready());
        ASSERT_TRUE(
            WaitUntil([&] { return ParseList(app->Ask("list main 66")).items.size() == 3; }, std::chrono::seconds(15)));
        // The game's profile gives A the function B and names the executable "racer".
        hand = std::stoi(Query(Db(), "SELECT profile FROM t_profile_data WHERE status = 1")[0][0]);
        game = ParseList(app->Ask("list main 66")).items[1].first;
        ASSERT_TRUE(Exec(Db(),
                         "INSERT INTO t_key_macro_data(profile, fn_layer, key_code, layout_value, layout_desc, "
                         "macro_type, macro_value, macro_value2, macro_value3, macro_desc) VALUES(" +
                             std::to_string(game) +
                             ", 0, 4, 0, '', 2, 5, 0, 0, 'B'); UPDATE t_profile_data "
                             "SET app = 'racer' WHERE profile = " +
                             std::to_string(game)));
        // Two clients of different executables: copies of the plain X client under two names.
        for (const char* name : {"racer", "browser"}) {
            const std::string copy = home.path() + "/" + name;
            std::filesystem::copy_file(std::string(KEYVANE_BIN_DIR) + "/text_target", copy);
            std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
            pids.push_back(SpawnQuiet({copy, home.path() + "/" + name + ".txt", "kept"}, &env));
            ASSERT_GT(pids.back(), 0);
        }
        for (pid_t pid : pids) {
            std::string window;
            ASSERT_TRUE(WaitUntil(
                [&] {
                    window = X({"xdotool", "search", "--pid", std::to_string(pid)});
                    window = window.substr(0, window.find('\n'));
                    return !window.empty();
                },
                std::chrono::seconds(10)));
            windows.push_back(window);
        }
    }
    void TearDown() override {
        for (pid_t& pid : pids) EndProcess(pid);
        EndProcess(wm);
    }

    std::string X(std::vector<std::string> args) const {
        args.insert(args.begin(), {"/usr/bin/env", "DISPLAY=" + XServer::Display()});
        return RunTool(args).out;
    }
    // Activates a client as a user's click does, and waits until it stays in front: openbox may
    // still hand the focus to a window mapped just before, a moment later.
    void Activate(int which) const {
        const std::string& window = windows[static_cast<size_t>(which)];
        const auto active = [&] { return std::to_string(std::stoul("0" + X({"xdotool", "getactivewindow"}))); };
        for (int attempt = 0; attempt < 10; ++attempt) {
            X({"xdotool", "windowactivate", "--sync", window});
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            if (active() == std::to_string(std::stoul(window))) return;
        }
    }
    std::string Db() const { return home.path() + "/data/Keyvane Files/db/Keyvane K7_data_v1.db"; }
    // The keyboard's slots once the upload that follows a switch has reached them.
    bool SlotsBecome(const std::string& want) const {
        return WaitUntil([&] { return KeySlots() == want; }, std::chrono::seconds(10));
    }
    std::string KeySlots() const {
        const ToolResult state = KbsimControl(sim.path()).Send("state");
        std::string used;
        for (const QJsonValue& v : QJsonDocument::fromJson(QByteArray::fromStdString(state.out))
                                       .object()["firmware"]
                                       .toObject()["key_slots"]
                                       .toArray()) {
            const QJsonObject s = v.toObject();
            if (s["key_code"].toInt() != 0)
                used += std::to_string(s["key_code"].toInt()) + ">" + std::to_string(s["value"].toInt()) + " ";
        }
        return used;
    }
    // The profile the driver service's table was last given, once every apply reached it.
    std::string Remap() const { return app->Ask("remap"); }
    bool Carried(int profile) const {
        return WaitUntil(
            [&] {
                const std::string remap = Remap();
                return remap.find("profile=" + std::to_string(profile) + " ") != std::string::npos &&
                       remap.find("settled=1") != std::string::npos && app->State()["jobs"] == "0" &&
                       app->State()["enabled"] == "1";
            },
            std::chrono::seconds(10));
    }

    TempDir home{"kv-focus-home"};
    TempDir sim{"kv-focus-sim"};
    std::vector<std::string> env;
    pid_t wm = -1;
    std::vector<pid_t> pids;
    std::vector<std::string> windows;  // racer's, browser's
    std::unique_ptr<KbsimProcess> keyboard;
    std::unique_ptr<KeyvaneProcess> app;
    int hand = 0, game = 0;
};

TEST_F(FocusFollowTest, TheGameInFrontBringsItsProfileAndAnotherApplicationTheHandChosenOne) {
    Activate(0);
    ASSERT_TRUE(Carried(game)) << Remap();
    EXPECT_TRUE(SlotsBecome("4>5 ")) << KeySlots();
    EXPECT_NE(Remap().find("entries=1"), std::string::npos) << Remap();
    EXPECT_EQ(Query(Db(), "SELECT profile FROM t_profile_data WHERE status = 1")[0][0], std::to_string(hand))
        << "the hand choice stays the stored one";

    Activate(1);
    ASSERT_TRUE(Carried(hand)) << Remap();
    EXPECT_TRUE(SlotsBecome("")) << KeySlots();
    EXPECT_NE(Remap().find("entries=0"), std::string::npos) << Remap();
}

TEST_F(FocusFollowTest, ALightingChangeFromATerminalLeavesTheGameInFront) {
    Activate(0);
    ASSERT_TRUE(Carried(game)) << Remap();
    const uint64_t before = JobsDone(*app);
    std::vector<std::string> ctl = {"/usr/bin/env", "-i"};
    for (const std::string& e : KeyvaneProcess::Environment(home.path())) ctl.push_back(e);
    ctl.insert(ctl.end(), {std::string(KEYVANE_BIN_DIR) + "/keyvanectl", "light", "mode", "2", "--brightness", "2"});
    const ToolResult done = RunTool(ctl);
    ASSERT_EQ(done.code, 0) << done.out;
    // Choosing a mode in the window shows the wait dialog; from a terminal nothing pops up.
    ASSERT_TRUE(WaitUntil([&] { return JobsDone(*app) > before && app->State()["jobs"] == "0"; }));
    EXPECT_EQ(std::to_string(std::stoul("0" + X({"xdotool", "getactivewindow"}))), windows[0])
        << "the game stays in front";
    EXPECT_TRUE(Carried(game)) << Remap();
}

TEST_F(FocusFollowTest, FiftyFocusChangesInASecondEndOnTheLastOnesProfileWithNothingHeld) {
    // As fast as xdotool goes (how fast depends on the machine, so it is not asserted).
    for (int i = 0; i < 50; ++i) X({"xdotool", "windowactivate", windows[static_cast<size_t>(i % 2 ? 0 : 1)]});
    // The 50th went to the racer; openbox may still move the focus a moment later, so the racer
    // is held in front (no focus change when it already is).
    Activate(0);
    ASSERT_TRUE(Carried(game)) << Remap();
    EXPECT_TRUE(SlotsBecome("4>5 ")) << KeySlots();
    // Nothing held: the virtual device's last report of each kind is empty.
    std::ifstream log(home.path() + "/run/keyvane/vhidd-reports.log");
    std::string line, last;
    while (std::getline(log, line))
        if (!line.empty()) last = line;
    if (!last.empty()) {
        EXPECT_EQ(last.find_first_not_of("0 ", last.rfind(' ') + 1), std::string::npos) << last;
    }
}

TEST_F(FocusFollowTest, TheListPicksAnApplicationFromTheRunningWindowsAndForgetsIt) {
    // The hand-chosen profile's menu: follow an application, then the first running one.
    ASSERT_EQ(app->Ask("select main 66 0"), "ok");
    ASSERT_EQ(app->Ask("post 0x0722 0 611"), "ok");
    ASSERT_TRUE(WaitWindow(*app, "Menu_Window", true));
    ASSERT_EQ(app->Ask("menu 0"), "ok");
    ASSERT_TRUE(WaitUntil([&] {
        const Rows rows = Query(Db(), "SELECT app FROM t_profile_data WHERE profile = " + std::to_string(hand));
        return !rows.empty() && !rows[0][0].empty();
    })) << Query(Db(), "SELECT app FROM t_profile_data")[0][0];
    ASSERT_EQ(app->Ask("post 0x0722 0 612"), "ok");
    EXPECT_TRUE(WaitUntil([&] {
        return Query(Db(), "SELECT app FROM t_profile_data WHERE profile = " + std::to_string(hand))[0][0].empty();
    }));
}

TEST_F(FocusFollowTest, AnApplicationPickedAfterTheGameCameToTheFrontGoesToTheProfileTheMenuWasOpenedOn) {
    // The browser in front first, so that the game's coming is a change of focus.
    Activate(1);
    ASSERT_TRUE(WaitUntil([&] { return ParseList(app->Ask("list main 66")).cur == 0; }));
    ASSERT_EQ(app->Ask("select main 66 0"), "ok");
    ASSERT_EQ(app->Ask("post 0x0722 0 611"), "ok");
    ASSERT_TRUE(WaitWindow(*app, "Menu_Window", true));
    // The game comes to the front while the menu is open: the list follows it.
    Activate(0);
    ASSERT_TRUE(WaitUntil([&] { return ParseList(app->Ask("list main 66")).cur == 1; }));
    ASSERT_EQ(app->Ask("menu 0"), "ok");
    ASSERT_TRUE(WaitUntil([&] {
        return !Query(Db(), "SELECT app FROM t_profile_data WHERE profile = " + std::to_string(hand))[0][0].empty();
    })) << Query(Db(), "SELECT profile, app FROM t_profile_data")[0][0];
    EXPECT_EQ(Query(Db(), "SELECT app FROM t_profile_data WHERE profile = " + std::to_string(game))[0][0], "racer");
}

}  // namespace
}  // namespace kv::test

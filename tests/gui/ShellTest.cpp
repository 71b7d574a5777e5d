// The program as a user meets it: started under Xvfb (or a headless Wayland compositor)
// against the simulator, driven through its controls.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/gui/Answers.h"
#include "tests/gui/GuiSession.h"
#include "tests/gui/StoreFile.h"
#include "tests/support/KbsimProcess.h"
#include "tests/support/Spawn.h"
#include "tests/support/TempDir.h"

namespace kv::test {
namespace {

// Each test gets fresh home and simulator folders, so settings, the database and simulated
// keyboards from one test never reach the next. SetUp asserts that a display is ready, so without
// one each test fails at once instead of waiting on windows.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(DisplayReady()) << "no X server or Wayland compositor"; }

    // Ready is checked with EXPECT, not ASSERT, so a start that is not ready is recorded as a
    // failure but the process is still returned, and the caller's later waits report where it
    // stalls.
    std::unique_ptr<KeyvaneProcess> Start() {
        auto p = std::make_unique<KeyvaneProcess>(home.path(), sim.path());
        EXPECT_TRUE(p->Ready());
        return p;
    }
    // Call this before Start so the program reads the file when it starts. The ofstream truncates
    // the file, so a later call with 0 replaces an earlier 1, as
    // TheWindowManagersCloseIsTheCloseButtons relies on.
    void SetExitMode(int mode) {
        std::filesystem::create_directories(home.path() + "/config/Keyvane");
        std::ofstream(home.path() + "/config/Keyvane/Keyvane.conf")
            << "[General]\nLCID=1046\nexit_mode=" << mode << "\n";
    }
    // Polls the program's state for up to 10 s until key reads exactly value.
    static bool WaitState(KeyvaneProcess& p, const std::string& key, const std::string& value) {
        return WaitUntil([&] { return p.State()[key] == value; }, std::chrono::seconds(10));
    }
    // Matches caption as a substring of the "windows" reply. With present false it waits until the
    // caption is gone.
    static bool WaitWindow(KeyvaneProcess& p, const std::string& caption, bool present) {
        return WaitUntil([&] { return (p.Ask("windows").find(caption) != std::string::npos) == present; },
                         std::chrono::seconds(10));
    }

    TempDir home{"kv-gui-home"};
    TempDir sim{"kv-gui-sim"};
};

TEST_F(ShellTest, TheHomePageFollowsTheKeyboardComingAndGoing) {
    KbsimProcess keyboard(sim.path(), 201, 0, "kb0", {"--unplugged"});
    ASSERT_TRUE(keyboard.Ready());
    auto app = Start();
    // The first detection has run and found nothing.
    ASSERT_TRUE(WaitUntil([&] { return std::stoi("0" + app->State()["run"]) >= 2; }));
    // The title of control 55 follows the keyboard: Text(61) with none, Text(60) once it matches,
    // then Text(61) again after unplugging.
    EXPECT_EQ(Title(app->Ask("control main 55")), Text(61));
    EXPECT_EQ(app->State()["tab"], "0");
    EXPECT_NE(app->Ask("control main 49").find("shown=0"), std::string::npos) << "only the home page is reachable";

    ASSERT_TRUE(keyboard.Plug());
    ASSERT_TRUE(WaitState(*app, "present", "1"));
    ASSERT_TRUE(WaitState(*app, "tab", "1"));
    EXPECT_EQ(app->State()["matched"], "1");
    EXPECT_EQ(Title(app->Ask("control main 55")), Text(60));
    EXPECT_NE(app->Ask("control main 49").find("shown=1"), std::string::npos);
    // This is an exact comparison, so any change to the listed tabs, their order or the current
    // tab fails the test. Index 4 is not in the list.
    EXPECT_EQ(app->Ask("tabs main 49"), "current=1 0:1 1:1 2:1 3:1 5:1");

    ASSERT_TRUE(keyboard.Unplug());
    ASSERT_TRUE(WaitState(*app, "present", "0"));
    ASSERT_TRUE(WaitState(*app, "tab", "0"));
    EXPECT_EQ(Title(app->Ask("control main 55")), Text(61));
    EXPECT_NE(app->Ask("control main 49").find("shown=0"), std::string::npos);
}

TEST_F(ShellTest, ChoosingTheCurrentModelQueuesNothingAndAnotherModelQueuesJobFour) {
    auto app = Start();
    ASSERT_TRUE(WaitUntil([&] { return std::stoi("0" + app->State()["run"]) >= 2; }));
    // The snapshot is taken after the first detection, so "run" and "dropped" are compared against
    // a settled state.
    const auto before = app->State();
    ASSERT_EQ(app->Ask("click main 56 0"), "ok");  // the first card: the current model
    ASSERT_TRUE(WaitState(*app, "tab", "1"));
    EXPECT_NE(app->Ask("control main 49").find("shown=1"), std::string::npos) << "the tab column comes back";
    // A marker job queued after the click runs after anything the click queued: once it has
    // run, nothing else has.
    ASSERT_EQ(app->Ask("push 12"), "ok");
    // at() cannot throw here, because the wait above only passes once "run" reads at least 2.
    const int runBefore = std::stoi(before.at("run"));
    ASSERT_TRUE(WaitUntil([&] { return std::stoi("0" + app->State()["run"]) > runBefore; }));
    EXPECT_EQ(app->State()["dropped"], before.at("dropped"));
    // If "run" was 2 before, the marker makes it 3. A 4 would mean the click on the current model
    // queued a job too.
    EXPECT_EQ(std::stoi(app->State()["run"]), runBefore + 1) << "only the marker ran";

    // The legacy model: job 4 is queued, and dropped since no keyboard is there.
    ASSERT_EQ(app->Ask("click main 49 0"), "ok");  // back home
    ASSERT_TRUE(WaitState(*app, "tab", "0"));
    ASSERT_EQ(app->Ask("click main 56 1"), "ok");
    // "dropped" can change only after the job is queued and then refused, so this waits rather
    // than checking once.
    EXPECT_TRUE(WaitUntil([&] { return app->State()["dropped"] != before.at("dropped"); }));
}

TEST_F(ShellTest, FirstCloseAsksWithHidePreselectedAndLaterClosesHideWithoutAsking) {
    auto app = Start();
    ASSERT_EQ(app->Ask("click main 41"), "ok");
    ASSERT_TRUE(WaitWindow(*app, "CloseWindowTipDlg", true));
    // Control 31 starts checked and control 32 unchecked. Control 33 then confirms that choice.
    EXPECT_NE(app->Ask("control CloseWindowTipDlg 31").find("checked=1"), std::string::npos);
    EXPECT_NE(app->Ask("control CloseWindowTipDlg 32").find("checked=0"), std::string::npos);
    ASSERT_EQ(app->Ask("click CloseWindowTipDlg 33"), "ok");
    ASSERT_TRUE(WaitState(*app, "visible", "0"));
    EXPECT_TRUE(app->Running()) << "hidden in the tray, still running";

    // The tray's left click brings it back; the next close hides at once.
    app->Ask("post 0x069A 0 0x201");
    ASSERT_TRUE(WaitState(*app, "visible", "1"));
    ASSERT_EQ(app->Ask("click main 41"), "ok");
    ASSERT_TRUE(WaitState(*app, "visible", "0"));
    // This is checked once, right after the window is hidden, so a dialog that appeared later
    // would not be caught.
    EXPECT_EQ(app->Ask("windows").find("CloseWindowTipDlg"), std::string::npos);
}

// The first instance lives in its own block, so it has exited before the second Start. The Quit
// choice must then survive in the home folder for the second start to read it.
TEST_F(ShellTest, ChoosingQuitEndsTheProgramAndLaterClosesQuitWithoutAsking) {
    {
        auto app = Start();
        ASSERT_EQ(app->Ask("click main 41"), "ok");
        ASSERT_TRUE(WaitWindow(*app, "CloseWindowTipDlg", true));
        ASSERT_EQ(app->Ask("click CloseWindowTipDlg 32"), "ok");
        // The click's effect on the check box is waited for before confirming, so control 33
        // confirms Quit and not the preselected Hide.
        ASSERT_TRUE(
            WaitUntil([&] { return app->Ask("control CloseWindowTipDlg 32").find("checked=1") != std::string::npos; }));
        ASSERT_EQ(app->Ask("click CloseWindowTipDlg 33"), "ok");
        EXPECT_EQ(app->WaitExit(), 0);
    }
    auto again = Start();
    // With Quit remembered, the close control's tooltip becomes Text(172), and a click ends the
    // program with no dialog.
    EXPECT_NE(again->Ask("control main 41").find("tooltip=" + Text(172)), std::string::npos);
    ASSERT_EQ(again->Ask("click main 41"), "ok");
    EXPECT_EQ(again->WaitExit(), 0) << "quit without asking";
}

TEST_F(ShellTest, ASecondStartRaisesTheFirstAndQuitFromOutsideEndsIt) {
    SetExitMode(1);
    auto app = Start();
    ASSERT_EQ(app->Ask("click main 41"), "ok");
    ASSERT_TRUE(WaitState(*app, "visible", "0"));
    // This second start with the same home finds the running instance, makes it visible and itself
    // returns 0 while the first keeps running.
    EXPECT_EQ(KeyvaneProcess::RunOnce(home.path(), {"--simulator", sim.path()}), 0);
    EXPECT_TRUE(WaitState(*app, "visible", "1")) << "the running window was not raised";
    EXPECT_TRUE(app->Running());

    EXPECT_EQ(KeyvaneProcess::RunOnce(home.path(), {"--quit"}), 0);
    EXPECT_EQ(app->WaitExit(), 0);
    // With nothing running, --quit says so.
    EXPECT_EQ(KeyvaneProcess::RunOnce(home.path(), {"--quit"}), 1);
}

TEST_F(ShellTest, AfterQuittingTheDatabaseFileAloneHoldsEverything) {
    KbsimProcess keyboard(sim.path(), 201, 0);
    ASSERT_TRUE(keyboard.Ready());
    auto app = Start();
    // The key page made the default profiles once the keyboard was found.
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::string list = app->Ask("list main 66");
            // The wait needs exactly three '|' in the list reply and an empty job queue together,
            // so profile writes have finished before the program quits. The failure message prints
            // the list.
            return std::count(list.begin(), list.end(), '|') == 3 && app->State()["jobs"] == "0";
        },
        std::chrono::seconds(15)))
        << app->Ask("list main 66");
    EXPECT_EQ(KeyvaneProcess::RunOnce(home.path(), {"--quit"}), 0);
    EXPECT_EQ(app->WaitExit(), 0);
    // A copy of the .db file, as a backup takes it, without its -wal beside it.
    const std::string db = home.path() + "/data/Keyvane Files/db/Keyvane K7_data_v1.db";
    TempDir copy("kv-db-copy");
    // Only the .db file is copied. If a non-empty -wal file remained, the copy would lack its
    // changes, which the check below reports.
    std::filesystem::copy_file(db, copy.path() + "/copy.db");
    EXPECT_FALSE(std::filesystem::exists(db + "-wal") && std::filesystem::file_size(db + "-wal") > 0)
        << "changes left in the write-ahead log";
    const Rows profiles = Query(copy.path() + "/copy.db", "SELECT COUNT(*) FROM t_profile_data");
    // Query returns no rows when the open or the query fails, so this size check protects the
    // profiles[0] access below.
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_EQ(profiles[0][0], "3") << "the three default profiles are in the file itself";
}

TEST_F(ShellTest, TheWindowManagersCloseIsTheCloseButtons) {
    // Hide chosen: the window goes to the tray and the program goes on.
    SetExitMode(1);
    {
        // This instance ends with --quit and WaitExit inside its block. Otherwise the next Start
        // would find it running and only raise it, as
        // ASecondStartRaisesTheFirstAndQuitFromOutsideEndsIt shows.
        auto app = Start();
        ASSERT_EQ(app->Ask("wmclose main"), "ok");
        ASSERT_TRUE(WaitState(*app, "visible", "0"));
        EXPECT_TRUE(app->Running());
        EXPECT_NE(app->Ask("tray").find("added=1"), std::string::npos);
        EXPECT_EQ(KeyvaneProcess::RunOnce(home.path(), {"--quit"}), 0);
        EXPECT_EQ(app->WaitExit(), 0);
    }
    // Not chosen yet: the close choice comes up, as for the button.
    SetExitMode(0);
    auto app = Start();
    ASSERT_EQ(app->Ask("wmclose main"), "ok");
    ASSERT_TRUE(WaitWindow(*app, "CloseWindowTipDlg", true));
    EXPECT_TRUE(app->Running());
}

TEST_F(ShellTest, OnAWaylandDesktopTheWindowIsNativeAndTheTrayIconIsAStatusNotifierItem) {
    if (!WaylandSession::Active()) GTEST_SKIP() << "runs in the Wayland session (wayland.ShellTest)";
    SetExitMode(1);
    // Items already listed are set aside: substr(before.size()) keeps only text added after this
    // program starts, and the first new line names its item.
    const std::string before = WaylandSession::TrayItems();
    auto app = Start();
    EXPECT_EQ(app->Ask("platform"), "wayland");
    std::string item;
    ASSERT_TRUE(WaitUntil([&] {
        item = WaylandSession::TrayItems().substr(before.size());
        return item.find('\n') != std::string::npos;
    })) << "no item registered with the panel's host";
    item = item.substr(0, item.find('\n'));
    EXPECT_NE(app->Ask("tray").find("added=1 available=1"), std::string::npos) << app->Ask("tray");

    ASSERT_EQ(app->Ask("click main 41"), "ok");
    ASSERT_TRUE(WaitState(*app, "visible", "0")) << "closing hides to the tray";
    // The panel's left click on the icon.
    const ToolResult click =
        RunTool({"/usr/bin/dbus-send", "--bus=" + WaylandSession::BusAddress(), "--print-reply", "--dest=" + item,
                 "/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate", "int32:10", "int32:10"});
    ASSERT_EQ(click.code, 0) << click.out;
    EXPECT_TRUE(WaitState(*app, "visible", "1")) << "the icon brings the window back";
}

TEST_F(ShellTest, WithoutATrayClosingMinimisesInsteadOfHiding) {
    SetExitMode(1);
    // This process is started with no tray (tray=false) and owned directly, not through Start.
    KeyvaneProcess app(home.path(), sim.path(), {}, /*tray=*/false);
    ASSERT_TRUE(app.Ready());
    ASSERT_EQ(app.Ask("click main 41"), "ok");
    // A Wayland compositor does not tell a window that it was minimised (sway does not even
    // minimise): there the window is seen to stay.
    if (WaylandSession::Active())
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    else
        ASSERT_TRUE(WaitState(app, "minimised", "1"));
    // Both branches end here: on X after the minimised state is seen, on Wayland after a fixed 500
    // ms. In both the window must still count as visible.
    EXPECT_EQ(app.State()["visible"], "1") << "hidden with no tray icon to bring it back";
    EXPECT_EQ(app.Ask("tray").find("available=1"), std::string::npos) << app.Ask("tray");
    EXPECT_TRUE(app.Running());
}

TEST_F(ShellTest, AKeyboardThatMayNotBeOpenedIsSaidSoOnTheHomePage) {
    KbsimProcess keyboard(sim.path(), 201, 0, "kb0", {"--deny-open"});
    ASSERT_TRUE(keyboard.Ready());
    auto app = Start();
    ASSERT_TRUE(WaitState(*app, "denied", "1"));
    EXPECT_EQ(app->State()["present"], "0");
    EXPECT_EQ(Title(app->Ask("control main 55")), Text(62));
    // Below the keyboard list, what to do about it.
    const std::string help = app->Ask("control main 45");
    EXPECT_EQ(Title(help), Text(63));
    EXPECT_NE(help.find("shown=1"), std::string::npos);

    // Once access is given (the udev rule installed, the keyboard plugged again), it is used.
    ASSERT_EQ(keyboard.Command({"deny-open", "off"}).code, 0);
    ASSERT_TRUE(keyboard.Unplug());
    ASSERT_TRUE(keyboard.Plug());
    ASSERT_TRUE(WaitState(*app, "present", "1"));
    EXPECT_EQ(app->State()["denied"], "0");
    EXPECT_EQ(Title(app->Ask("control main 55")), Text(60));
    EXPECT_NE(app->Ask("control main 45").find("shown=0"), std::string::npos);
}

TEST_F(ShellTest, WithoutTheDriverServiceTheErrorSaysWhatToInstall) {
    // An empty simulator path is passed below, and the error box must appear. The test is skipped
    // when /run/keyvane/vhidflt exists.
    if (std::filesystem::exists("/run/keyvane/vhidflt")) GTEST_SKIP() << "a driver service runs on this machine";
    KeyvaneProcess app(home.path(), "");
    ASSERT_TRUE(app.Ready());
    ASSERT_TRUE(WaitWindow(app, "MessageBox", true));
    EXPECT_EQ(Title(app.Ask("control MessageBox 32")), "InstallDriver Error!");
    // What vhidctl found missing and the steps to install it, where a user started from a
    // menu can read them.
    const std::string details = Title(app.Ask("control MessageBox 35"));
    EXPECT_NE(details.find("The driver service is "), std::string::npos) << details;
    // The reply shows line breaks as the two characters backslash and n, so the search uses "\\n".
    // Either install route passes.
    EXPECT_TRUE(details.find("\\n  sudo apt install ./keyvane_") != std::string::npos ||
                details.find("\\n  sudo systemctl enable --now keyvane-vhidd.service\\n") != std::string::npos)
        << details;
    EXPECT_EQ(details.find("vhidctl:"), std::string::npos) << "the tool's own prefix means nothing to a user";
    // A screenshot of the box is taken only when KEYVANE_DRIVER_BOX_SHOT names a path.
    if (const char* shot = std::getenv("KEYVANE_DRIVER_BOX_SHOT")) {
        EXPECT_EQ(app.Ask(std::string("grab MessageBox ") + shot), "ok");
    }
    EXPECT_EQ(app.Ask("click MessageBox 33"), "ok");
    // This allows 10000 for the exit, where other tests call WaitExit with no argument.
    EXPECT_EQ(app.WaitExit(10000), 0) << "the program ends, as without a driver it cannot work";
}

TEST_F(ShellTest, AMessageBoxClosedByClosePopupWindowsCountsAsCancelled) {
    auto app = Start();
    // Both box kinds are closed by the "popups" request. "lastbox" reads -1 while a box is open
    // and 2 once it is closed that way.
    for (int kind : {4, 0}) {
        ASSERT_EQ(app->Ask("msgbox " + std::to_string(kind) + " 366 365"), "ok");
        ASSERT_TRUE(WaitWindow(*app, "MessageBox", true));
        EXPECT_EQ(app->Ask("lastbox"), "-1");
        ASSERT_EQ(app->Ask("popups"), "ok");
        ASSERT_TRUE(WaitWindow(*app, "MessageBox", false));
        EXPECT_TRUE(WaitUntil([&] { return app->Ask("lastbox") == "2"; })) << "kind " << kind;
    }
    // Confirmed, the result differs from cancel.
    ASSERT_EQ(app->Ask("msgbox 4 366 365"), "ok");
    ASSERT_TRUE(WaitWindow(*app, "MessageBox", true));
    ASSERT_EQ(app->Ask("click MessageBox 33"), "ok");
    EXPECT_TRUE(WaitUntil([&] { return app->Ask("lastbox") == "1"; }));
}

}  // namespace
}  // namespace kv::test

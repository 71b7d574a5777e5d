// The settings page as a user meets it: the language, start with the session, restoring the
// defaults and the update buttons, with the real program, the simulator and an update server
// on 127.0.0.1.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/LanguageTexts.h"
#include "tests/gui/Answers.h"
#include "tests/gui/GuiSession.h"
#include "tests/gui/ProgramCopy.h"
#include "tests/gui/StoreFile.h"
#include "tests/support/FileText.h"
#include "tests/support/KbsimProcess.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/Spawn.h"
#include "tests/support/TempDir.h"

namespace kv::test {
namespace {

namespace fs = std::filesystem;

// Loads the English texts once, on the first call, from the language files under the build
// directory, and returns the dialog text with the given number; tests compare labels to it after
// switching away from the desktop's language.
std::string English(int number) {
    static LanguageTexts texts(std::string(KEYVANE_BIN_DIR) + "/", kLanguageEnglish);
    return texts.GetText(kDialogSection, number);
}

// Each test gets its own home and simulator folders and a simulated keyboard of type 201, which is
// built with the fixture and so is already present when a test calls Start.
class SettingsPageTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(DisplayReady()) << "no X server or Wayland compositor"; }

    // The program with a keyboard, on the settings tab.
    std::unique_ptr<KeyvaneProcess> Start(const std::string& program = {}) {
        // `program` is handed on to KeyvaneProcess; UpdateTest passes its ProgramCopy's executable
        // here, other tests leave it empty.
        auto app = std::make_unique<KeyvaneProcess>(home.path(), sim.path(), std::vector<std::string>{}, true, program);
        EXPECT_TRUE(app->Ready());
        // The first tab must be showing before the tab bar is clicked; the click picks entry 5 of
        // control 49, and the second wait confirms the settings tab is current.
        EXPECT_TRUE(WaitUntil([&] { return app->State()["tab"] == "1"; }, std::chrono::seconds(15)));
        EXPECT_EQ(app->Ask("click main 49 5"), "ok");
        EXPECT_TRUE(WaitUntil([&] { return app->State()["tab"] == "5"; }));
        return app;
    }
    // Paths inside the temporary home: the config file, the session's autostart entry and the
    // store of the K7, the model the type 201 keyboard brings.
    std::string Conf() const { return ReadFile(home.path() + "/config/Keyvane/Keyvane.conf"); }
    std::string Entry() const { return home.path() + "/config/autostart/Keyvane.desktop"; }
    std::string Db() const { return home.path() + "/data/Keyvane Files/db/Keyvane K7_data_v1.db"; }
    // The start-with-session box is control 247; its answer holds checked=1 while it is ticked.
    static bool Checked(const KeyvaneProcess& app) {
        return app.Ask("control main 247").find("checked=1") != std::string::npos;
    }

    TempDir home{"kv-gui-settings"};
    TempDir sim{"kv-gui-settings-sim"};
    // Declared after `sim`, so that folder exists when the simulated keyboard starts under the
    // name kb0.
    KbsimProcess keyboard{sim.path(), 201, 0, "kb0"};
};

TEST_F(SettingsPageTest, ChoosingEnglishShowsItAtOnceAndAfterARestart) {
    auto app = Start();
    EXPECT_NE(Conf().find("LCID=1046"), std::string::npos) << "a Brazilian desktop starts in Portuguese";
    EXPECT_EQ(Title(app->Ask("control main 245")), Text(150));
    // The combo must list every shipped language, and its current entry must carry the id the
    // config holds.
    const ListView list = ParseList(app->Ask("combo main 246"));
    ASSERT_EQ(list.Names(), (std::vector<std::string>{"English", "Português brasileiro"})) << "every shipped language";
    EXPECT_EQ(list.items[static_cast<size_t>(list.cur)].first, 1046);

    // Picking entry 0 must relabel the page at once, without a restart, and store 1033 in the
    // config.
    ASSERT_EQ(app->Ask("pick main 246 0"), "ok");
    ASSERT_TRUE(WaitUntil([&] { return Title(app->Ask("control main 245")) == English(150); }));
    EXPECT_EQ(Title(app->Ask("control main 249")), English(153));
    EXPECT_EQ(Title(app->Ask("control main 39")), English(56)) << "the page title too";
    EXPECT_NE(Conf().find("LCID=1033"), std::string::npos);

    // Resetting the pointer ends the first program before the second start, so that start reads
    // the stored choice.
    app.reset();
    app = Start();
    EXPECT_EQ(Title(app->Ask("control main 245")), English(150));
    EXPECT_EQ(ParseList(app->Ask("combo main 246")).cur, 0);
}

TEST_F(SettingsPageTest, StartWithTheSessionCreatesAndRemovesTheAutostartEntry) {
    auto app = Start();
    EXPECT_FALSE(Checked(*app));
    ASSERT_EQ(app->Ask("click main 247"), "ok");
    // The entry is written after the click returns, so the test waits for the file before looking
    // at the box.
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(Entry()); }));
    EXPECT_TRUE(Checked(*app));
    // The entry must pass the desktop-file validator, and its Exec line, matched as a whole line,
    // must name the resolved path of the built program.
    const ToolResult valid = RunTool({"/usr/bin/desktop-file-validate", Entry()});
    EXPECT_EQ(valid.code, 0) << valid.out;
    EXPECT_NE(
        ReadFile(Entry()).find("\nExec=" + fs::canonical(std::string(KEYVANE_BIN_DIR) + "/keyvane").string() + "\n"),
        std::string::npos)
        << ReadFile(Entry());

    // Read again at the next start.
    app.reset();
    // The second start learns the state from the file on disk, so the box is ticked; unticking
    // must remove the file.
    app = Start();
    EXPECT_TRUE(Checked(*app));
    ASSERT_EQ(app->Ask("click main 247"), "ok");
    ASSERT_TRUE(WaitUntil([&] { return !fs::exists(Entry()); }));
    EXPECT_FALSE(Checked(*app));
}

TEST_F(SettingsPageTest, RestoreDefaultsGivesAFreshStoreAndResetsTheKeyboard) {
    auto app = Start();
    // A profile added straight to the store while the program runs; the confirmed restore must
    // drop it.
    ASSERT_TRUE(Exec(Db(), "INSERT INTO t_profile_data(name) VALUES ('Gamer');"));
    ASSERT_EQ(Query(Db(), "SELECT count(*) FROM t_profile_data WHERE name = 'Gamer';").at(0).at(0), "1");
    // Ticking the autostart and choosing English first gives the restore settings to undo.
    ASSERT_EQ(app->Ask("click main 247"), "ok");
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(Entry()); }));
    ASSERT_EQ(app->Ask("pick main 246 0"), "ok");  // English
    ASSERT_TRUE(WaitUntil([&] { return Conf().find("LCID=1033") != std::string::npos; }));

    // Cancelled: nothing changes.
    ASSERT_EQ(app->Ask("click main 249"), "ok");
    // Answered with 34, the box returns its English text; the entry and the added profile still
    // being there show nothing was reset.
    EXPECT_EQ(AnswerBox(*app, 34), English(167));
    EXPECT_TRUE(fs::exists(Entry()));
    EXPECT_EQ(Query(Db(), "SELECT count(*) FROM t_profile_data WHERE name = 'Gamer';").at(0).at(0), "1");

    // The simulator's log must hold no reset before the confirmed restore, so a reset found
    // afterwards comes from the restore.
    const size_t resetsBefore = keyboard.Log().find("reset");
    ASSERT_EQ(app->Ask("click main 249"), "ok");
    EXPECT_EQ(AnswerBox(*app, 33), English(167));
    ASSERT_TRUE(WaitUntil([&] { return keyboard.Log().find("reset") != std::string::npos; }, std::chrono::seconds(10)))
        << keyboard.Log();
    EXPECT_EQ(resetsBefore, std::string::npos);
    // Waits until the program is enabled again with no jobs queued, so the store is read only
    // after the restore's work is done.
    ASSERT_TRUE(WaitUntil([&] { return app->State()["enabled"] == "1" && app->State()["jobs"] == "0"; }));
    EXPECT_EQ(Query(Db(), "SELECT count(*) FROM t_profile_data WHERE name = 'Gamer';").at(0).at(0), "0");
    EXPECT_FALSE(Query(Db(), "SELECT count(*) FROM t_profile_data;").empty()) << "a fresh store with its defaults";
    EXPECT_FALSE(fs::exists(Entry()));
    EXPECT_FALSE(Checked(*app));
    // The restore also brings back exit_mode 0 and the desktop's locale, so the language label
    // matches Text(150) again, as at a first start.
    EXPECT_NE(Conf().find("exit_mode=0"), std::string::npos);
    EXPECT_NE(Conf().find("LCID=1046"), std::string::npos) << "the desktop's language";
    EXPECT_EQ(Title(app->Ask("control main 245")), Text(150));
    // The model stays the one of the plugged-in 201 keyboard.
    EXPECT_EQ(app->State()["device_type"], "201");
}

TEST_F(SettingsPageTest, ResetProfileEmptiesTheShownProfileAndTheCustomSetListGoesBackToItsFirstSet) {
    auto app = Start();
    // The per-key mode on the lighting page, its third custom set chosen.
    ASSERT_EQ(app->Ask("click main 49 3"), "ok");
    // Waits for mode entry 8, then counts the '|' before it to get its row; for an answer
    // "|0:a|3:b|8:c", two '|' come before "|8:", so row 2 is selected.
    ASSERT_TRUE(WaitUntil([&] { return app->Ask("list main 71").find("|8:") != std::string::npos; }));
    const std::string modes = app->Ask("list main 71");
    const int perKey = static_cast<int>(std::count(modes.begin(), modes.begin() + modes.find("|8:"), '|'));
    ASSERT_EQ(app->Ask("select main 71 " + std::to_string(perKey)), "ok");
    // The custom-set combo, control 110, is shown only in this mode, so the test waits for it
    // before picking entry 2, the third set.
    ASSERT_TRUE(WaitUntil([&] { return app->Ask("control main 110").find("shown=1") != std::string::npos; }));
    ASSERT_EQ(app->Ask("pick main 110 2"), "ok");
    // rfind at position 0 checks that the answer starts with cur=2|.
    ASSERT_TRUE(WaitUntil([&] { return app->Ask("combo main 110").rfind("cur=2|", 0) == 0; }));
    // A key of every profile assigned behind the key page's back.
    ASSERT_TRUE(Exec(Db(),
                     "INSERT INTO t_key_macro_data(profile, fn_layer, key_code, macro_type, macro_value) "
                     "SELECT profile, 0, 4, 1, 5 FROM t_profile_data;"));
    const std::string count = "SELECT count(*) FROM t_key_macro_data;";
    // The insert adds one key row per profile, so at least two rows means at least two profiles,
    // and resetting just one leaves rows behind.
    const int before = std::stoi(Query(Db(), count).at(0).at(0));
    ASSERT_GE(before, 2);

    ASSERT_EQ(app->Ask("click main 49 5"), "ok");
    ASSERT_TRUE(WaitUntil([&] { return app->State()["tab"] == "5"; }));
    // Control 248 resets the shown profile; the box is answered with 33 and its text is not
    // checked.
    ASSERT_EQ(app->Ask("click main 248"), "ok");
    AnswerBox(*app, 33);
    EXPECT_TRUE(WaitUntil([&] { return std::stoi(Query(Db(), count).at(0).at(0)) == before - 1; }))
        << "only the shown profile's keys go";
    // After the reset the custom-set combo must fall back to entry 0.
    EXPECT_TRUE(WaitUntil([&] { return app->Ask("combo main 110").rfind("cur=0|", 0) == 0; }))
        << app->Ask("combo main 110");
}

// The current model is selected again after the reset, not the catalogue's first: a K3's
// owner stays on the K3.
TEST_F(SettingsPageTest, RestoreDefaultsOnAK3KeepsTheK3) {
    // The fixture's K7 is unplugged and a K3 plugged in as kb1 before the start, so the K3 is the
    // only keyboard present.
    ASSERT_TRUE(keyboard.Unplug());
    KbsimProcess k3(sim.path(), 100, 0, "kb1");
    ASSERT_TRUE(k3.Ready());
    auto app = Start();
    ASSERT_EQ(app->State()["device_type"], "100");
    // The K3 keeps its own store file, named after the model.
    const std::string db = home.path() + "/data/Keyvane Files/db/Keyvane K3_data_v1.db";
    ASSERT_TRUE(Exec(db, "INSERT INTO t_profile_data(name) VALUES ('Gamer');"));
    ASSERT_EQ(app->Ask("click main 249"), "ok");
    // No language was chosen here, so the box's text is compared with Text rather than English.
    EXPECT_EQ(AnswerBox(*app, 33), Text(167));
    ASSERT_TRUE(WaitUntil([&] { return k3.Log().find("reset") != std::string::npos; }, std::chrono::seconds(10)))
        << k3.Log();
    ASSERT_TRUE(WaitUntil([&] { return app->State()["enabled"] == "1" && app->State()["jobs"] == "0"; }));
    // After the restore the model is still the K3, and the profile added to the K3's store is
    // gone.
    EXPECT_EQ(app->State()["device_type"], "100");
    EXPECT_EQ(Query(db, "SELECT count(*) FROM t_profile_data WHERE name = 'Gamer';").at(0).at(0), "0");
}

TEST_F(SettingsPageTest, UpdateButtonsWithoutAServerStayAsTheyWere) {
    auto app = Start();  // the shipped configuration's update server does not exist
    // status=0 means the button offers nothing; both buttons must keep that status after being
    // pressed.
    ASSERT_EQ(app->Ask("upgrade main 250"), "status=0");
    ASSERT_EQ(app->Ask("click main 250"), "ok");
    EXPECT_EQ(AnswerBox(*app, 33), Text(175)) << "nothing newer is known";
    ASSERT_EQ(app->Ask("click main 251"), "ok");
    EXPECT_EQ(AnswerBox(*app, 34), Text(177)) << "asked even when nothing is known; cancelled";
    EXPECT_EQ(app->Ask("upgrade main 250"), "status=0");
    EXPECT_EQ(app->Ask("upgrade main 251"), "status=0");
    // The update button's label stays Text(156).
    EXPECT_EQ(Title(app->Ask("control main 250")), Text(156));
}

// A copy of the program whose config.xml names the local update server and a test key.
class UpdateTest : public SettingsPageTest {
protected:
    // The base SetUp runs first, so the display check comes before the program copy is built.
    void SetUp() override {
        SettingsPageTest::SetUp();
        ASSERT_TRUE(maker.Ok()) << "minisign is missing (scripts/bootstrap)";
        // The copy gets links to the files listed here, which the program looks for in its own
        // folder.
        copy = std::make_unique<ProgramCopy>(
            "update", std::vector<std::string>{"language", "layouts", "skins", "vhidctl", "vhidd", "keyvane-fetch",
                                               "keyvane-live.so"});
        // Only the upgrade element of the build's config.xml is replaced: its URL points at the
        // local server's update folder and its public key is the test key, so archives signed by
        // `maker` verify.
        std::string config = ReadFile(std::string(KEYVANE_BIN_DIR) + "/config.xml");
        const std::string from = "<upgrade url=\"https://keyvane.example/update/\" public_key=\"\"/>";
        const size_t at = config.find(from);
        ASSERT_NE(at, std::string::npos);
        config.replace(at, from.size(),
                       "<upgrade url=\"" + server.Base() + "update/\" public_key=\"" + maker.PublicKey() + "\"/>");
        // Written into the copy's folder, where the copied program reads config.xml.
        std::ofstream(copy->Folder() + "config.xml") << config;
    }
    // The marker the update script writes by a relative name is expected here, so the script must
    // run with this folder as its working directory.
    std::string Temp() const { return home.path() + "/data/Keyvane Files/temp/"; }

    // Built in SetUp only after the base's checks have passed.
    std::unique_ptr<ProgramCopy> copy;
    LocalHttpServer server;
    TempDir keys{"kv-gui-update-keys"};
    // Declared after `keys`, so the key folder exists before the key is made in it.
    MinisignKey maker{keys.path()};
    // The update's payload: a shell script that leaves a marker when it runs.
    const std::string program = "#!/bin/sh\necho started > started.marker\n";
};

TEST_F(UpdateTest, ASignedUpdateRunsAndTheProgramEnds) {
    const std::string exe = "Keyboard-Software-1.0.1.exe";
    // The server offers version 1.0.1.
    server.Serve("update/version", "1.0.1");
    // Large enough to see its progress on the button.
    server.Serve("update/Keyboard-Software-1.0.1.zip", ZipMaker::Make({{exe, program, 0100755},
                                                                       {exe + ".minisig", maker.Sign(program)},
                                                                       {"data.bin", std::string(3 << 20, 'k')}}));
    // Built directly rather than through Start, since the program is expected to end on its own
    // before any tab could be clicked.
    KeyvaneProcess app(home.path(), sim.path(), {}, true, copy->Program());
    ASSERT_TRUE(app.Ready());
    // Job 12 at the start finds 1.0.1 newer than 1.0.0, downloads it, checks its signature and
    // starts it; the program then ends.
    EXPECT_EQ(app.WaitExit(30000), 0);
    // The marker proves the script ran, and a single request shows the archive was fetched only
    // once.
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(Temp() + "started.marker"); }));
    EXPECT_EQ(server.Requests("update/Keyboard-Software-1.0.1.zip"), 1);
}

TEST_F(UpdateTest, AnUnsignedUpdateIsDeletedAndTheProgramGoesOn) {
    const std::string exe = "Keyboard-Software-1.0.1.exe";
    server.Serve("update/version", "1.0.1");
    // The archive holds the script but no .minisig file, so its signature check cannot pass.
    server.Serve("update/Keyboard-Software-1.0.1.zip", ZipMaker::Make({{exe, program, 0100755}}));
    auto app = Start(copy->Program());
    // The check at the start downloaded and refused it; the button says an update is offered.
    ASSERT_TRUE(WaitUntil([&] { return app->Ask("upgrade main 250") == "status=1"; }, std::chrono::seconds(20)));
    EXPECT_TRUE(app->Running());
    EXPECT_FALSE(fs::exists(Temp() + exe));
    // Pressed: downloaded again, refused again, and said so.
    ASSERT_EQ(app->Ask("click main 250"), "ok");
    EXPECT_EQ(AnswerBox(*app, 33), Text(462));
    // Two requests: one from the check at the start and one from the press.
    EXPECT_EQ(server.Requests("update/Keyboard-Software-1.0.1.zip"), 2);
    EXPECT_FALSE(fs::exists(Temp() + "started.marker"));
    EXPECT_TRUE(app->Running());
}

TEST_F(UpdateTest, AStalledDownloadDoesNotHoldBackALightingJob) {
    server.Serve("update/version", "1.0.1");
    // Stall mode keeps the archive's request open without completing it.
    server.Serve("update/Keyboard-Software-1.0.1.zip", "", LocalHttpServer::Mode::Stall);
    auto app = Start(copy->Program());
    // The check at the start is stuck in the download; a lighting job queued now still runs.
    ASSERT_TRUE(WaitUntil([&] { return server.Requests("update/Keyboard-Software-1.0.1.zip") == 1; }));
    // `run` counts the jobs that have run; the pushed job must raise it within 3 seconds while the
    // download is still stuck.
    const int run = std::stoi(app->State()["run"]);
    ASSERT_EQ(app->Ask("push 7"), "ok");
    EXPECT_TRUE(WaitUntil([&] { return std::stoi(app->State()["run"]) > run && app->State()["jobs"] == "0"; },
                          std::chrono::seconds(3)));
    // The part of text 460 before its '%' is the progress label without its number; the button's
    // title must begin with it.
    const std::string downloading = Text(460).substr(0, Text(460).find('%'));
    EXPECT_EQ(Title(app->Ask("control main 250")).rfind(downloading, 0), 0u) << "the button shows the download";
    // The button stays disabled while the download is in progress.
    EXPECT_NE(app->Ask("control main 250").find("enabled=0"), std::string::npos);
}

}  // namespace
}  // namespace kv::test

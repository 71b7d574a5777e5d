// Keys given a program, a web address, a text or a profile switch on the key page, in the real
// program under Xvfb against the simulated keyboard and the driver service it starts: the
// rows the editor stores are those an exported and imported profile has, the tips show the
// values, and pressing the keys does what they say.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/gui/Answers.h"
#include "tests/gui/GuiSession.h"
#include "tests/gui/StoreFile.h"
#include "tests/support/FileText.h"
#include "tests/support/KbsimControl.h"
#include "tests/support/KbsimProcess.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/Spawn.h"
#include "tests/support/TempDir.h"
#include "ui/CUIMessageBox.h"
#include "ui/TextIds.h"

namespace kv::test {
namespace {

// Keys of the simulated keyboard.
constexpr int kA = 4, kC = 6, kE = 8, kF = 9, kG = 10, kH = 11;
// The key menu's entries, in their order.
enum MenuEntry { kRestore = 0, kProgram = 3, kWebAddress = 4, kText = 5, kProfileSwitch = 6 };
// The editor's controls.
constexpr int kApply = 44, kClose = 32, kValueList = 37, kField = 39, kChoose = 40, kTextField = 41;

std::string Fill(std::string text, const std::string& value) {
    if (const auto at = text.find("%1"); at != std::string::npos) text.replace(at, 2, value);
    return text;
}

class KeyKindsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(DisplayReady()) << "no X server or Wayland compositor";
        // The desktop's opener is ours: it writes down what it was asked to open.
        std::filesystem::create_directories(home.path() + "/bin");
        const std::string opener = home.path() + "/bin/xdg-open";
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" << Opened() << ".part'\nmv '" << Opened()
                              << ".part' '" << Opened() << "'\n";
        std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
        const char* path = std::getenv("PATH");
        pathEnv = std::make_unique<ScopedEnv>("PATH", home.path() + "/bin:" + (path ? path : "/usr/bin:/bin"));

        keyboard = std::make_unique<KbsimProcess>(sim.path(), 201, 0);
        ASSERT_TRUE(keyboard->Ready());
        app = std::make_unique<KeyvaneProcess>(home.path(), sim.path());
        ASSERT_TRUE(app->Ready());
        ASSERT_TRUE(WaitUntil(
            [&] {
                return app->State()["tab"] == "1" && List().items.size() == 3 &&
                       app->Ask("remap").find("connected=1") != std::string::npos;
            },
            std::chrono::seconds(15)))
            << app->Ask("remap");
    }

    std::string Opened() const { return home.path() + "/opened"; }
    std::string Db() const { return home.path() + "/data/Keyvane Files/db/Keyvane K7_data_v1.db"; }
    std::string Q1(const std::string& sql) const {
        const Rows rows = Query(Db(), sql);
        return rows.empty() || rows[0].empty() ? std::string() : rows[0][0];
    }
    ListView List() const { return ParseList(app->Ask("list main 66")); }
    // code -> "kind/detail" of the marked keys.
    std::map<int, std::string> Tips() const {
        std::map<int, std::string> tips;
        const auto parts = Split(app->Ask("keys main 67"), '|');
        for (size_t i = 1; i < parts.size(); ++i) {
            const auto colon = parts[i].find(':');
            tips[std::stoi(parts[i].substr(0, colon))] = parts[i].substr(colon + 1);
        }
        return tips;
    }
    // Every key row of a profile without its ids, by key.
    Rows KeyRows(const std::string& profile) const {
        return Query(Db(),
                     "SELECT key_code, fn_layer, layout_value, layout_desc, macro_type, macro_value, macro_value2, "
                     "macro_value3, macro_desc FROM t_key_macro_data WHERE profile = " +
                         profile + " ORDER BY key_code");
    }
    std::string Profile(int index) const { return std::to_string(List().items.at(index).first); }
    void SelectProfile(int index) {
        ASSERT_EQ(app->Ask("select main 66 " + std::to_string(index)), "ok");
        ASSERT_TRUE(WaitUntil([&] { return List().cur == index; }));
    }
    // Right-clicks the key and chooses the menu entry; the editor opens for the new kinds.
    void MenuOn(int key, int entry, bool editor = true) {
        ASSERT_EQ(app->Ask("pickkey main 67 " + std::to_string(key) + " right"), "ok");
        ASSERT_TRUE(WaitWindow(*app, "Menu_Window", true));
        ASSERT_EQ(app->Ask("menu " + std::to_string(entry)), "ok");
        ASSERT_TRUE(WaitWindow(*app, "Menu_Window", false));
        if (editor) {
            ASSERT_TRUE(WaitWindow(*app, "CustomKeyDlg", true));
            // A Wayland compositor gives the new window the keyboard a moment later; keys typed
            // before that (Enter above all) would go to a field that is about to lose its focus.
            if (WaylandSession::Active()) {
                ASSERT_TRUE(WaitUntil([&] { return app->Ask("active CustomKeyDlg") == "1"; }));
            }
        }
    }
    void Ask(const std::string& command) { ASSERT_EQ(app->Ask(command), "ok") << command; }
    void Apply() {
        Ask("click CustomKeyDlg " + std::to_string(kApply));
        ASSERT_TRUE(WaitWindow(*app, "CustomKeyDlg", false));
    }
    void Key(bool press, int usage) {
        const ToolResult r =
            KbsimControl(sim.path()).Send(std::string(press ? "press " : "release ") + std::to_string(usage));
        EXPECT_EQ(r.code, 0) << r.out;
    }
    void Tap(int usage) {
        Key(true, usage);
        Key(false, usage);
    }
    std::string Kbsim() const { return KbsimControl(sim.path()).Send("state").out; }

    TempDir home{"kv-kinds-home"};
    TempDir sim{"kv-kinds-sim"};
    std::unique_ptr<ScopedEnv> pathEnv;
    std::unique_ptr<KbsimProcess> keyboard;
    std::unique_ptr<KeyvaneProcess> app;
};

TEST_F(KeyKindsTest, EveryKindFromTheKeyMenuIsStoredAsAnImportStoresItAndDoesItsThing) {
    const std::string first = Profile(0), second = Profile(1);
    const std::string marker = home.path() + "/started";
    const std::string program = home.path() + "/my marker.sh";  // one name, never two arguments
    std::ofstream(program) << "#!/bin/sh\necho \"$$\" >> '" << marker << "'\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    const std::string address = "http://127.0.0.1:8123/keyvane?from=key";
    const std::string typed = "Olá, 世界";

    // A program, chosen with the file chooser.
    MenuOn(kE, kProgram);
    Ask("click CustomKeyDlg " + std::to_string(kChoose));
    ASSERT_TRUE(WaitUntil([&] { return app->Ask("filedialog " + program) == "ok"; }));
    ASSERT_TRUE(WaitUntil([&] { return app->Ask("text CustomKeyDlg 39") == "text=" + program; }));
    Apply();
    // A web address, a text and the second profile.
    MenuOn(kF, kWebAddress);
    Ask("type CustomKeyDlg " + std::to_string(kField) + " " + address);  // Enter applies
    ASSERT_TRUE(WaitWindow(*app, "CustomKeyDlg", false));
    MenuOn(kG, kText);
    Ask("type CustomKeyDlg " + std::to_string(kTextField) + " " + typed);
    Apply();
    MenuOn(kH, kProfileSwitch);
    Ask("pick CustomKeyDlg " + std::to_string(kValueList) + " 1");
    Apply();

    const std::string secondName = List().items[1].second;
    EXPECT_TRUE(WaitUntil([&] {
        auto tips = Tips();
        return tips[kE] == Text(text::kKindProgram) + "/" + program &&
               tips[kF] == Text(text::kKindWebsite) + "/" + address &&
               tips[kG] == Text(text::kKindText) + "/" + typed &&
               tips[kH] == Text(text::kKindProfileSwitch) + "/" + secondName;
    })) << app->Ask("keys main 67");
    const Rows made = KeyRows(first);
    ASSERT_EQ(made.size(), 4u);
    const std::vector<std::string> kinds = {"8", "9", "10", "11"};
    for (size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE(made[i][0]);
        EXPECT_EQ(made[i][4], kinds[i]);
        const Rows other =
            Query(Db(), "SELECT macro_desc, param, type FROM t_key_otherdata WHERE macro_value = " + made[i][5]);
        ASSERT_EQ(other.size(), 1u) << "the key names its row";
        EXPECT_EQ(other[0][2], kinds[i]);
    }
    EXPECT_EQ(Query(Db(), "SELECT macro_desc, param FROM t_key_otherdata ORDER BY macro_value"),
              (Rows{{program, program}, {address, ""}, {typed, ""}, {secondName, second}}));

    // Exported and imported again: the confirmation lists the four, and the new profile's rows
    // are the editor's rows.
    const std::string file = home.path() + "/Mine.xml";
    Ask("click main 64");
    ASSERT_TRUE(WaitUntil([&] { return app->Ask("filedialog " + file) == "ok"; }));
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(file); }));
    Ask("click main 63");
    ASSERT_TRUE(WaitUntil([&] { return app->Ask("filedialog " + file) == "ok"; }));
    ASSERT_TRUE(WaitWindow(*app, "MessageBox", true));
    const std::string shown = app->Ask("control MessageBox " + std::to_string(CUIMessageBox::kDetails));
    for (const std::string& does :
         {Fill(Text(text::kImportStarts), program), Fill(Text(text::kImportOpens), address),
          Fill(Text(text::kImportTypes), typed), Fill(Text(text::kImportSwitches), secondName)})
        EXPECT_NE(shown.find(does), std::string::npos) << does << "\n" << shown;
    AnswerBox(*app, CUIMessageBox::kFirstButton);
    ASSERT_TRUE(WaitUntil([&] { return List().items.size() == 4 && List().cur == 3; }));
    const std::string imported = Profile(3);
    EXPECT_EQ(KeyRows(imported), made);
    EXPECT_EQ(Q1("SELECT count(*) FROM t_key_otherdata"), "4") << "the import shares the rows";

    // The editor's profile again; each key does its thing.
    SelectProfile(0);
    ASSERT_TRUE(WaitUntil([&] { return app->Ask("remap").find("profile=" + first) != std::string::npos; }));
    ASSERT_TRUE(WaitUntil([&] { return app->Ask("remap").find("settled=1") != std::string::npos; }));
    Tap(kE);
    EXPECT_TRUE(WaitUntil([&] { return !ReadFile(marker).empty(); })) << "the program started";
    Tap(kF);
    EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(Opened()); })) << "the opener ran";
    EXPECT_EQ(ReadFile(Opened()), address + "\n");

    // The text target is an X client; text typed into a Wayland client has a test of its own.
    if (!WaylandSession::Active()) {
        const std::string out = home.path() + "/typed.txt";
        std::vector<std::string> env = KeyvaneProcess::Environment(home.path());
        pid_t target = SpawnQuiet({std::string(KEYVANE_BIN_DIR) + "/text_target", out, "kept"}, &env);
        ASSERT_GT(target, 0);
        ASSERT_TRUE(WaitUntil([&] { return ReadFile(out).find("ready") != std::string::npos; }));
        Tap(kG);
        EXPECT_TRUE(WaitUntil([&] { return ReadFile(out).find("text " + typed) != std::string::npos; },
                              std::chrono::seconds(8)))
            << ReadFile(out);
        EndProcess(target, SIGTERM);
    }

    // In the second profile A is C: the switch carries that out, and the keyboard's slots follow.
    ASSERT_TRUE(Exec(Db(),
                     "INSERT INTO t_key_macro_data(profile, fn_layer, key_code, layout_value, layout_desc, "
                     "macro_type, macro_value, macro_value2, macro_value3, macro_desc) VALUES (" +
                         second + ", 0, 4, 0, '', 2, 6, 0, 0, 'C')"));
    Tap(kH);
    EXPECT_TRUE(WaitUntil([&] {
        const std::string remap = app->Ask("remap");
        return remap.find("profile=" + second) != std::string::npos && remap.find("settled=1") != std::string::npos;
    })) << app->Ask("remap");
    std::string state;
    EXPECT_TRUE(WaitUntil(
        [&] {
            state = Kbsim();
            return state.find(R"("key_code":4,"value":6)") != std::string::npos;
        },
        std::chrono::seconds(10)))
        << state.substr(0, 600);
    EXPECT_EQ(Tips().count(kA), 1u) << "the page shows the second profile";

    // Restoring a key takes its row away once no key names it: first the imported copy's key,
    // then the editor's.
    const std::string programRow = made[0][5];
    SelectProfile(3);
    MenuOn(kE, kRestore, false);
    ASSERT_TRUE(WaitUntil([&] { return KeyRows(imported).size() == 3; }));
    EXPECT_EQ(Q1("SELECT count(*) FROM t_key_otherdata WHERE macro_value = " + programRow), "1");
    SelectProfile(0);
    MenuOn(kE, kRestore, false);
    ASSERT_TRUE(WaitUntil([&] { return KeyRows(first).size() == 3; }));
    EXPECT_EQ(Q1("SELECT count(*) FROM t_key_otherdata WHERE macro_value = " + programRow), "0");
    EXPECT_EQ(Tips().count(kE), 0u);
    EXPECT_EQ(Q1("SELECT count(*) FROM t_key_otherdata"), "3");
}

TEST_F(KeyKindsTest, BadValuesAreRefusedInTheEditorAndNothingIsStored) {
    const std::string notes = home.path() + "/notes.txt";
    std::ofstream(notes) << "not a program\n";
    struct Case {
        const char* what;
        int entry;
        int field;
        std::string value;  // empty: nothing typed
        std::string message;
    };
    const std::string tooLong(1001, 'a');
    const std::vector<Case> cases = {
        {"no program", kProgram, kField, "", Text(text::kProgramMissing)},
        {"a file that may not run", kProgram, kField, notes, Text(text::kProgramNotExecutable)},
        {"a file address", kWebAddress, kField, "file:///etc/passwd", Text(text::kNotAWebAddress)},
        {"a script address", kWebAddress, kField, "javascript:alert(1)", Text(text::kNotAWebAddress)},
        {"a text too long", kText, kTextField, tooLong, Fill(Text(text::kTextTooLong), "1000")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MenuOn(kC, c.entry);
        if (!c.value.empty())
            Ask((c.field == kField ? "typekeys" : "type") + std::string(" CustomKeyDlg ") + std::to_string(c.field) +
                " " + c.value);
        Ask("click CustomKeyDlg " + std::to_string(kApply));
        EXPECT_EQ(AnswerBox(*app, CUIMessageBox::kFirstButton), c.message);
        EXPECT_NE(app->Ask("window CustomKeyDlg").find("visible=1"), std::string::npos) << "the editor stays open";
        Ask("click CustomKeyDlg " + std::to_string(kClose));
        ASSERT_TRUE(WaitWindow(*app, "CustomKeyDlg", false));
        EXPECT_EQ(Q1("SELECT count(*) FROM t_key_macro_data"), "0");
        EXPECT_EQ(Q1("SELECT count(*) FROM t_key_otherdata"), "0");
        EXPECT_EQ(Tips().count(kC), 0u);
    }
}

}  // namespace
}  // namespace kv::test

// Importing a profile whose keys start a program, in the real program under Xvfb: the user
// sees what the keys would do before anything is stored, a "no" changes nothing, a "yes"
// makes the profile current and then says what the file had that this keyboard cannot take.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/gui/Answers.h"
#include "tests/gui/GuiSession.h"
#include "tests/gui/StoreFile.h"
#include "tests/support/KbsimProcess.h"
#include "tests/support/TempDir.h"
#include "ui/CUIMessageBox.h"
#include "ui/TextIds.h"

namespace kv::test {
namespace {

constexpr int kKeyA = 4, kKeyB = 5;
constexpr int kNoSuchKey = 200;

// A language text with its "%1" filled in.
std::string Fill(std::string text, const std::string& value) {
    if (const auto at = text.find("%1"); at != std::string::npos) text.replace(at, 2, value);
    return text;
}

class ImportConfirmTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(DisplayReady()) << "no X server or Wayland compositor";
        keyboard = std::make_unique<KbsimProcess>(sim.path(), 201, 0);
        ASSERT_TRUE(keyboard->Ready());
        app = std::make_unique<KeyvaneProcess>(home.path(), sim.path());
        ASSERT_TRUE(app->Ready());
        ASSERT_TRUE(WaitUntil([&] { return app->State()["tab"] == "1" && List().items.size() == 3; },
                              std::chrono::seconds(15)));
    }

    std::string Db() const { return home.path() + "/data/Keyvane Files/db/Keyvane K7_data_v1.db"; }
    std::string Q1(const std::string& sql) const {
        const Rows rows = Query(Db(), sql);
        return rows.empty() || rows[0].empty() ? std::string() : rows[0][0];
    }
    ListView List() const { return ParseList(app->Ask("list main 66")); }
    std::string Active() const { return Q1("SELECT group_concat(profile) FROM t_profile_data WHERE status = 1"); }
    // The shown text of a control of the open message box.
    std::string BoxText(int id) const {
        const std::string answer = app->Ask("control MessageBox " + std::to_string(id));
        const auto at = answer.find("|title=");
        return at == std::string::npos ? answer : answer.substr(at + 7);
    }
    void Import(const std::string& path) {
        ASSERT_EQ(app->Ask("click main 63"), "ok");
        ASSERT_TRUE(WaitUntil([&] { return app->Ask("filedialog " + path) == "ok"; }));
        ASSERT_TRUE(WaitWindow(*app, "MessageBox", true));
    }

    TempDir home{"kv-import-home"};
    TempDir sim{"kv-import-sim"};
    std::unique_ptr<KbsimProcess> keyboard;
    std::unique_ptr<KeyvaneProcess> app;
};

TEST_F(ImportConfirmTest, KeysThatStartProgramsAreShownFirstAndNoLeavesEverythingAsItWas) {
    // The file names the program by the id of a row of this store, as files from another
    // installation of the program do.
    ASSERT_TRUE(
        Exec(Db(), "INSERT INTO t_key_otherdata(macro_desc, param, type) VALUES ('Notes', '/usr/bin/true', 8)"));
    const std::string program = Q1("SELECT max(macro_value) FROM t_key_otherdata");
    const auto item = [](int key, int kind, const std::string& value) {
        return "<item fn_layer=\"0\" key_code=\"" + std::to_string(key) +
               "\" layout_value=\"0\" layout_desc=\"\" macro_type=\"" + std::to_string(kind) + "\" macro_value=\"" +
               value + "\" macro_value2=\"0\" macro_value3=\"0\" macro_desc=\"Calculator\"/>\r\n";
    };
    const std::string file = home.path() + "/Tools.xml";
    std::ofstream(file, std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<profile>\r\n<profileinfo name=\"Tools\"/>\r\n<keyitems>\r\n"
        << item(kKeyA, 8, program) << item(kKeyB, 2, "30") << item(kNoSuchKey, 2, "31")
        << "</keyitems>\r\n</profile>\r\n";

    const ListView before = List();
    const std::string active = Active();
    const std::string profiles = Q1("SELECT count(*) FROM t_profile_data");
    const std::string rows = Q1("SELECT count(*) FROM t_key_macro_data");

    Import(file);
    EXPECT_EQ(BoxText(CUIMessageBox::kBody), Text(text::kImportActionsQuestion));
    // What the key would really run, whatever the file's description calls it.
    const std::string shown = BoxText(CUIMessageBox::kDetails);
    EXPECT_EQ(shown, "A: " + Fill(Text(text::kImportStarts), "/usr/bin/true")) << shown;
    if (const char* shot = std::getenv("KEYVANE_IMPORT_BOX_SHOT")) {
        EXPECT_EQ(app->Ask(std::string("grab MessageBox ") + shot), "ok");
    }
    // No: from the keyboard, the box starts on its safe answer.
    ASSERT_TRUE(XServer::XdoTool("key Return"));
    ASSERT_TRUE(WaitWindow(*app, "MessageBox", false)) << "Return answered the box";
    EXPECT_EQ(List().items, before.items);
    EXPECT_EQ(List().cur, before.cur);
    EXPECT_EQ(Active(), active);
    EXPECT_EQ(Q1("SELECT count(*) FROM t_profile_data"), profiles);
    EXPECT_EQ(Q1("SELECT count(*) FROM t_key_macro_data"), rows);

    // Yes: stored, current, and then told about the key this keyboard does not have.
    Import(file);
    EXPECT_EQ(AnswerBox(*app, CUIMessageBox::kFirstButton), Text(text::kImportActionsQuestion));
    ASSERT_TRUE(WaitWindow(*app, "MessageBox", true));
    EXPECT_EQ(BoxText(CUIMessageBox::kBody), Text(text::kImportChanged));
    const std::string changes = BoxText(CUIMessageBox::kDetails);
    EXPECT_EQ(changes, Fill(Text(text::kImportLeftOutKeys), "1") + "\\n    " +
                           Fill(Text(text::kImportKeyCode), std::to_string(kNoSuchKey)))
        << changes;
    AnswerBox(*app, CUIMessageBox::kFirstButton);
    const ListView after = List();
    ASSERT_EQ(after.items.size(), before.items.size() + 1);
    EXPECT_EQ(after.cur, static_cast<int>(before.items.size()));
    EXPECT_EQ(after.items.back().second, "Tools");
    const std::string made = std::to_string(after.items.back().first);
    EXPECT_TRUE(WaitUntil([&] { return Active() == made; }));
    EXPECT_EQ(Q1("SELECT group_concat(k, ',') FROM (SELECT key_code || ':' || macro_type || ':' || macro_value AS k "
                 "FROM t_key_macro_data WHERE profile = " +
                 made + " ORDER BY key_code)"),
              "4:8:" + program + ",5:2:30");

    // A file made for another keyboard: said, with the keys, and nothing stored or asked.
    const std::string foreign = home.path() + "/Foreign.xml";
    std::ofstream(foreign, std::ios::binary)
        << "<profile><keyitems>" << item(kNoSuchKey, 8, program) << "</keyitems></profile>";
    Import(foreign);
    EXPECT_EQ(BoxText(CUIMessageBox::kDetails), Fill(Text(text::kImportLeftOutKeys), "1") + "\\n    " +
                                                    Fill(Text(text::kImportKeyCode), std::to_string(kNoSuchKey)));
    EXPECT_EQ(AnswerBox(*app, CUIMessageBox::kFirstButton), Text(text::kImportNothingUsable));
    EXPECT_EQ(List().items.size(), after.items.size());
    EXPECT_EQ(Active(), made);
}

}  // namespace
}  // namespace kv::test

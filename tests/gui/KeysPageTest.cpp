// The key-assignment page as a user works it: the profile list and the keyboard picture of
// the real program under Xvfb, against the simulated keyboard of both command sets.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "store/ProfileStore.h"
#include "tests/gui/Answers.h"
#include "tests/gui/GuiSession.h"
#include "tests/gui/StoreFile.h"
#include "tests/support/KbsimControl.h"
#include "tests/support/KbsimProcess.h"
#include "tests/support/TempDir.h"
#include "ui/NameRules.h"

namespace kv::test {
namespace {

// "sel=<code> enabled=<0|1>|<code>:<tip>|..." of the keyboard picture: the marked keys.
struct PictureView {
    int selected = -1;
    bool enabled = false;
    std::map<int, std::string> marked;  // code -> "kind/detail" tip
};

PictureView ParsePicture(const std::string& answer) {
    PictureView view;
    const auto parts = Split(answer, '|');
    if (std::sscanf(parts[0].c_str(), "sel=%d", &view.selected) != 1) return view;
    view.enabled = parts[0].find("enabled=1") != std::string::npos;
    for (size_t i = 1; i < parts.size(); ++i) {
        const auto colon = parts[i].find(':');
        view.marked[std::stoi(parts[i].substr(0, colon))] = parts[i].substr(colon + 1);
    }
    return view;
}

// The simulated keyboard, chosen on the home page when it is not the model the program
// starts with; its store is named after it.

struct Model {
    int device_type;
    const char* name;
};
void PrintTo(const Model& m, std::ostream* os) { *os << m.name; }

class KeysPageTest : public ::testing::TestWithParam<Model> {
protected:
    static constexpr int kKeyA = 4, kKeyB = 5, kKeyC = 6, kKeyD = 7, kKeyE = 8;

    void SetUp() override {
        ASSERT_TRUE(DisplayReady()) << "no X server or Wayland compositor";
        keyboard = std::make_unique<KbsimProcess>(sim.path(), GetParam().device_type, 0);
        ASSERT_TRUE(keyboard->Ready());
        app = std::make_unique<KeyvaneProcess>(home.path(), sim.path());
        ASSERT_TRUE(app->Ready());
        ASSERT_TRUE(
            WaitUntil([&] { return app->State()["tab"] == "1" && List().items.size() == 3; }, std::chrono::seconds(15)))
            << app->Ask("list main 66");
        if (GetParam().device_type != 201) {  // the legacy model is the second card
            ASSERT_TRUE(ChooseSecondModel(*app, GetParam().device_type)) << app->Ask("state");
            // The old model's list also has three rows: the new store's are there once its
            // reload is done.
            ASSERT_TRUE(WaitUntil([&] { return List().items.size() == 3; })) << app->Ask("list main 66");
        }
    }

    // Jobs the worker has taken off its queue, run or dropped.
    uint64_t JobsDone() const { return test::JobsDone(*app); }
    std::string Db() const {
        return home.path() + "/data/Keyvane Files/db/" + std::string(GetParam().name) + "_data_v1.db";
    }
    Rows Q(const std::string& sql) const { return Query(Db(), sql); }
    // The first column of the first row, "" when there is none.
    std::string Q1(const std::string& sql) const {
        const Rows rows = Q(sql);
        return rows.empty() || rows[0].empty() ? std::string() : rows[0][0];
    }
    // kind, value, value2, value3, desc of a key's row in a profile, empty when it has none.
    std::vector<std::string> Row(int profile, int key) const {
        const Rows rows =
            Q("SELECT macro_type, macro_value, macro_value2, macro_value3, macro_desc FROM "
              "t_key_macro_data WHERE profile = " +
              std::to_string(profile) + " AND fn_layer = 0 AND key_code = " + std::to_string(key));
        return rows.empty() ? std::vector<std::string>{} : rows[0];
    }
    int ActiveProfile() const {
        const Rows rows = Q("SELECT profile FROM t_profile_data WHERE status = 1");
        return rows.size() == 1 ? std::stoi(rows[0][0]) : -static_cast<int>(rows.size());
    }

    ListView List() const { return ParseList(app->Ask("list main 66")); }
    PictureView Picture() const { return ParsePicture(app->Ask("keys main 67")); }
    uint64_t Applies() const {
        uint64_t n = 0;
        std::sscanf(app->Ask("remap").c_str(), "applies=%lu", &n);
        return n;
    }
    bool WaitWindow(const std::string& caption, bool present) const { return test::WaitWindow(*app, caption, present); }
    std::string AnswerBox(int button) const { return test::AnswerBox(*app, button); }
    void SelectProfile(int index) {
        ASSERT_EQ(app->Ask("select main 66 " + std::to_string(index)), "ok");
        ASSERT_TRUE(WaitUntil([&] { return List().cur == index; }));
    }
    void PickKey(int code, bool right = false) {
        ASSERT_EQ(app->Ask("pickkey main 67 " + std::to_string(code) + (right ? " right" : "")), "ok");
        if (right)
            ASSERT_TRUE(WaitWindow("Menu_Window", true));
        else
            ASSERT_TRUE(WaitUntil([&] { return Picture().selected == code; }));
    }
    void Menu(int index) {
        ASSERT_EQ(app->Ask("menu " + std::to_string(index)), "ok");
        ASSERT_TRUE(WaitWindow("Menu_Window", false));
    }
    // Chooses a function and waits until the key's row says so.
    void Choose(int code) { ASSERT_EQ(app->Ask("choose main 69 " + std::to_string(code)), "ok"); }

    TempDir home{"kv-keys-home"};
    TempDir sim{"kv-keys-sim"};
    std::unique_ptr<KbsimProcess> keyboard;
    std::unique_ptr<KeyvaneProcess> app;
};

TEST_P(KeysPageTest, AFreshStoreHasThreeDefaultProfilesAndAddUsesTheFirstFreeNumber) {
    const std::string prefix = Text(65);
    ListView list = List();
    EXPECT_EQ(list.Names(), (std::vector<std::string>{prefix + " 1", prefix + " 2", prefix + " 3"}));
    EXPECT_EQ(list.cur, 0);
    const int first = list.items[0].first;
    EXPECT_EQ(ActiveProfile(), first);
    EXPECT_EQ(Q1("SELECT count(*) FROM t_configdata"), "11") << "the fixed rows, once";

    ASSERT_EQ(app->Ask("click main 60"), "ok");
    ASSERT_TRUE(WaitUntil([&] { return List().items.size() == 4; }));
    list = List();
    EXPECT_EQ(list.items[3].second, prefix + " 4");
    EXPECT_EQ(list.cur, 3) << "the new profile is shown";
    EXPECT_EQ(ActiveProfile(), first) << "adding does not make it active";

    // Selecting makes a profile the only active one.
    SelectProfile(1);
    EXPECT_TRUE(WaitUntil([&] { return ActiveProfile() == List().items[1].first; }));

    // Delete "<prefix> 2"; the next add takes its number again.
    ASSERT_EQ(app->Ask("click main 61"), "ok");
    EXPECT_EQ(AnswerBox(33), Text(290));
    ASSERT_TRUE(WaitUntil([&] { return List().items.size() == 3; }));
    EXPECT_EQ(List().Names(), (std::vector<std::string>{prefix + " 1", prefix + " 3", prefix + " 4"}));
    ASSERT_EQ(app->Ask("click main 60"), "ok");
    ASSERT_TRUE(WaitUntil([&] { return List().items.size() == 4; }));
    EXPECT_EQ(List().items[3].second, prefix + " 2");
    EXPECT_EQ(Q1("SELECT count(*) FROM t_configdata"), "11");
}

TEST_P(KeysPageTest, DeletingAsksAndThenUploadsTheNewCurrentProfileToTheKeyboard) {
    // Profile 2 gives A the function B.
    SelectProfile(1);
    const int second = List().items[1].first;
    PickKey(kKeyA);
    Choose(kKeyB);
    ASSERT_TRUE(WaitUntil([&] { return !Row(second, kKeyA).empty(); }));
    SelectProfile(0);

    // Cancelled: nothing goes.
    ASSERT_EQ(app->Ask("click main 61"), "ok");
    EXPECT_EQ(AnswerBox(34), Text(290));
    EXPECT_EQ(List().items.size(), 3u);

    const uint64_t applies = Applies();
    const uint64_t run = std::stoull(app->State()["run"]);
    ASSERT_EQ(app->Ask("click main 61"), "ok");
    AnswerBox(33);
    ASSERT_TRUE(WaitUntil([&] { return List().items.size() == 2; }));
    // The first was deleted: the one after it is current, shown, selected and active.
    EXPECT_EQ(List().cur, 0);
    EXPECT_EQ(List().items[0].first, second);
    EXPECT_EQ(ActiveProfile(), second);
    EXPECT_EQ(Picture().marked.count(kKeyA), 1u);
    EXPECT_GT(Applies(), applies) << "the key filter follows the new current profile";
    ASSERT_TRUE(WaitUntil([&] { return std::stoull(app->State()["run"]) > run; }, std::chrono::seconds(10)))
        << "job 6 ran";
    ASSERT_TRUE(WaitUntil([&] { return app->State()["enabled"] == "1"; }));
    // The keyboard holds profile 2's assignment once the deletion's upload is done (the
    // selection above uploaded profile 1 just before it).
    std::string state;
    const bool uploaded = WaitUntil(
        [&] {
            state = KbsimControl(sim.path()).Send("state").out;
            if (GetParam().device_type > 200)
                return state.find(R"("slot":1,"key_code":4,"value":5)") != std::string::npos;
            const auto keys = state.find(R"("keys":[)");
            return keys != std::string::npos && state.find(R"("value":5,"kind":32)", keys) != std::string::npos;
        },
        std::chrono::seconds(10));
    EXPECT_TRUE(uploaded) << state.substr(0, 600);
}

TEST_P(KeysPageTest, RenamingRefusesFilteredWordsInAnyCaseAndEmptyNames) {
    const std::string prefix = Text(65);
    const int first = List().items[0].first;
    std::string word = ForbiddenNameParts().front();
    std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::toupper(c); });
    for (const std::string& refused : {"My " + word + " keys", std::string("   ")}) {
        SCOPED_TRACE(refused);
        ASSERT_EQ(app->Ask("rename main 66 " + refused), "ok");
        EXPECT_EQ(AnswerBox(33), Text(330));
        EXPECT_TRUE(WaitUntil([&] { return List().items[0].second == prefix + " 1"; })) << app->Ask("list main 66");
        EXPECT_EQ(Q1("SELECT name FROM t_profile_data WHERE profile = " + std::to_string(first)), prefix + " 1");
    }
    // Another profile's name is fine.
    ASSERT_EQ(app->Ask("rename main 66 " + prefix + " 2"), "ok");
    EXPECT_TRUE(WaitUntil([&] {
        return Q1("SELECT name FROM t_profile_data WHERE profile = " + std::to_string(first)) == prefix + " 2";
    }));
    EXPECT_EQ(List().items[0].second, prefix + " 2");
}

TEST_P(KeysPageTest, KeysTakeFunctionsMenusAndShortcutsAndShowThemAsTips) {
    const int profile = List().items[0].first;
    // No key chosen yet: a function goes nowhere.
    Choose(kKeyB);
    EXPECT_TRUE(WaitUntil([&] { return app->Ask("funcs main 69").rfind("checked=0", 0) == 0; }));
    EXPECT_EQ(Q1("SELECT count(*) FROM t_key_macro_data"), "0");
    EXPECT_TRUE(Picture().marked.empty());

    // A key function below 500 is kind 2, a keyboard function from 500 kind 12.
    PickKey(kKeyA);
    Choose(kKeyB);
    ASSERT_TRUE(WaitUntil([&] { return !Row(profile, kKeyA).empty(); }));
    EXPECT_EQ(Row(profile, kKeyA), (std::vector<std::string>{"2", "5", "0", "0", "B"}));
    EXPECT_EQ(Picture().marked[kKeyA], Text(205) + "/B");
    EXPECT_EQ(app->Ask("funcs main 69").substr(0, 9), "checked=5");
    PickKey(kKeyB);
    Choose(500);
    ASSERT_TRUE(WaitUntil([&] { return !Row(profile, kKeyB).empty(); }));
    EXPECT_EQ(Row(profile, kKeyB)[0], "12");
    EXPECT_EQ(Row(profile, kKeyB)[4], Text(390));

    // Disable, then restore: the row, the mark and the tip come and go.
    PickKey(kKeyC, true);
    Menu(7);
    ASSERT_TRUE(WaitUntil([&] { return !Row(profile, kKeyC).empty(); }));
    EXPECT_EQ(Row(profile, kKeyC), (std::vector<std::string>{"1", "1", "0", "0", Text(202)}));
    EXPECT_EQ(Picture().marked[kKeyC], Text(202));
    PickKey(kKeyC, true);
    Menu(0);
    ASSERT_TRUE(WaitUntil([&] { return Row(profile, kKeyC).empty(); }));
    EXPECT_EQ(Picture().marked.count(kKeyC), 0u);

    // A shortcut through the custom key editor: the third is kind 7, value 3, text 703.
    PickKey(kKeyD, true);
    Menu(2);
    ASSERT_TRUE(WaitWindow("CustomKeyDlg", true));
    ASSERT_EQ(app->Ask("pick CustomKeyDlg 37 2"), "ok");
    ASSERT_EQ(app->Ask("click CustomKeyDlg 44"), "ok");
    ASSERT_TRUE(WaitUntil([&] { return !Row(profile, kKeyD).empty(); }));
    EXPECT_EQ(Row(profile, kKeyD), (std::vector<std::string>{"7", "3", "0", "0", Text(703)}));
    EXPECT_TRUE(WaitUntil([&] { return Picture().marked[kKeyD] == Text(209) + "/" + Text(703); }));

    // A macro without events cannot be given to a key; the editor stays open.
    PickKey(kKeyE, true);
    Menu(1);
    ASSERT_TRUE(WaitWindow("CustomKeyDlg", true));
    ASSERT_EQ(app->Ask("click CustomKeyDlg 44"), "ok");
    EXPECT_EQ(AnswerBox(33), Text(293));
    EXPECT_NE(app->Ask("window CustomKeyDlg").find("visible=1"), std::string::npos);
    ASSERT_EQ(app->Ask("click CustomKeyDlg 32"), "ok");
    ASSERT_TRUE(WaitWindow("CustomKeyDlg", false));
    EXPECT_TRUE(Row(profile, kKeyE).empty());

    // Every change reached the key filter, for this profile.
    EXPECT_NE(app->Ask("remap").find("profile=" + std::to_string(profile)), std::string::npos);
}

TEST_P(KeysPageTest, StoredActionsStartProgramsWithoutAShellAndSwitchProfiles) {
    const ListView list = List();
    const int first = list.items[0].first, second = list.items[1].first;
    // Profile 2 has A assigned; a stored action switches to it without touching the list.
    SelectProfile(1);
    PickKey(kKeyA);
    Choose(kKeyB);
    ASSERT_TRUE(WaitUntil([&] { return !Row(second, kKeyA).empty(); }));
    SelectProfile(0);
    ASSERT_TRUE(WaitUntil([&] { return Picture().marked.empty(); }));

    // A program the row names: started as it is, its text never split into arguments.
    const std::string marker = home.path() + "/started";
    const std::string program = home.path() + "/program.sh";
    std::ofstream(program) << "#!/bin/sh\ntouch '" << marker << "'\n";
    ::chmod(program.c_str(), 0755);
    int run = 0, split = 0, toProfile = 0, nowhere = 0;
    {
        ProfileStore store;
        ASSERT_TRUE(store.OpenDeviceDatabase(home.path() + "/data/Keyvane Files/", GetParam().name));
        run = store.AddKeyOtherData("run", program, 8);
        split = store.AddKeyOtherData("split", "/bin/touch " + home.path() + "/split", 8);
        toProfile = store.AddKeyOtherData("switch", std::to_string(second), 11);
        nowhere = store.AddKeyOtherData("switch", "999", 11);
        store.Close();
    }
    for (int id : {split, nowhere, run, 12345}) ASSERT_EQ(app->Ask("post 0x0444 0 " + std::to_string(id)), "ok");
    EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(marker); }));
    EXPECT_FALSE(std::filesystem::exists(home.path() + "/split"));
    EXPECT_TRUE(Picture().marked.empty()) << "a profile that does not exist changes nothing";

    ASSERT_EQ(app->Ask("post 0x0444 0 " + std::to_string(toProfile)), "ok");
    EXPECT_TRUE(WaitUntil([&] { return Picture().marked.count(kKeyA) == 1; }));
    EXPECT_NE(app->Ask("remap").find("profile=" + std::to_string(second)), std::string::npos);
    EXPECT_EQ(List().cur, 0) << "the list keeps its selection";
    EXPECT_EQ(ActiveProfile(), first) << "and the store its active profile";
}

TEST_P(KeysPageTest, ChangesTheStoreRefusesAreSaidAndTheListShowsWhatIsStored) {
    const std::string prefix = Text(65);
    // Another program makes the store refuse new, deleted and renamed profiles.
    ASSERT_TRUE(
        Exec(Db(),
             "CREATE TRIGGER refuse_add BEFORE INSERT ON t_profile_data BEGIN SELECT RAISE(ABORT, 'no'); END;"
             "CREATE TRIGGER refuse_delete BEFORE DELETE ON t_profile_data BEGIN SELECT RAISE(ABORT, 'no'); END;"
             "CREATE TRIGGER refuse_rename BEFORE UPDATE OF name ON t_profile_data "
             "BEGIN SELECT RAISE(ABORT, 'no'); END;"));
    const std::vector<std::string> stored{prefix + " 1", prefix + " 2", prefix + " 3"};

    ASSERT_EQ(app->Ask("click main 60"), "ok");
    EXPECT_EQ(AnswerBox(33), Text(296));
    EXPECT_EQ(List().Names(), stored);

    SelectProfile(1);
    ASSERT_EQ(app->Ask("click main 61"), "ok");
    EXPECT_EQ(AnswerBox(33), Text(290));
    EXPECT_EQ(AnswerBox(33), Text(296));
    EXPECT_EQ(List().Names(), stored);
    EXPECT_EQ(List().cur, 1) << "still on the profile the user was on";

    ASSERT_EQ(app->Ask("rename main 66 Games"), "ok");
    EXPECT_EQ(AnswerBox(33), Text(296));
    EXPECT_TRUE(WaitUntil([&] { return List().Names() == stored; })) << app->Ask("list main 66");
    EXPECT_EQ(Q1("SELECT count(*) FROM t_profile_data"), "3");
}

INSTANTIATE_TEST_SUITE_P(Models, KeysPageTest, ::testing::Values(Model{201, "Keyvane K7"}, Model{100, "Keyvane K3"}),
                         [](const auto& info) { return std::string(info.param.name).substr(8); });

}  // namespace
}  // namespace kv::test

/*
 * Drives the custom key dialog through its modal loop as a user would, for each assignment mode,
 * and checks what lands in a fresh ProfileStore. Run opens the dialog with ShowCustomKeyDlg after
 * queuing a zero-delay timer, so each step runs inside the dialog's own loop once it is shown. A
 * step finds the open dialog by caption and acts on its controls. After the last step a delayed
 * timer ends any dialog still open, so a stuck one cannot hang the run. The text source and
 * language are swapped per test, so expected labels come from the Portuguese texts or from "T<n>"
 * ids.
 */
#include "keys/CustomKeyDlg.h"

#include "tests/keys/KeysTestSupport.h"

#include "app/LanguageTexts.h"
#include "keys/ActionValue.h"
#include "model/KeyCodes.h"
#include "store/KeyOtherData.h"
#include "store/ProfileData.h"
#include "store/ProfileStore.h"
#include "tests/support/TempDir.h"
#include "toolkit/MButton.h"
#include "toolkit/MComboBox.h"
#include "toolkit/MEdit.h"
#include "toolkit/MText.h"
#include "toolkit/MTextEdit.h"
#include "toolkit/Manager.h"
#include "ui/CUIMessageBox.h"
#include "ui/TextIds.h"
#include "ui/UiText.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QPixmap>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>

namespace kv {
namespace {

// The profile every dialog is opened on and every row is read under; the action-mode test asserts
// that the first AddProfile returns it.
constexpr int kProfile = 1;
constexpr int kKey = 0x04;  // A

// "T<n>" where a test must tell the prefix text apart from the shipped one.
std::string NumberText(int number) { return "T" + std::to_string(number); }
// The dialog reads this through CurrentLanguage, so a test sets the language the dialog sees by
// assigning it before Run.
int g_language = kLanguagePortuguese;
int CurrentLanguage() { return g_language; }

class CustomKeyDlgTest : public ::testing::Test {
protected:
    // EnsureApp comes first because every dialog needs the application object. The language is
    // reset here because a test that assigns g_language would otherwise pass it on to the next
    // test.
    void SetUp() override {
        EnsureApp();
        SetUiTextSource(&PortugueseText);
        g_language = kLanguagePortuguese;
        SetUiLanguageSource(&CurrentLanguage);
        Fresh();
    }

    // A new store in a new folder, for each case of a table.
    void Fresh() {
        // The old store is released before the folder it opened is replaced.
        store_.reset();
        dir_ = std::make_unique<test::TempDir>("kvkeys");
        store_ = std::make_unique<ProfileStore>();
        std::filesystem::create_directory(dir_->path() + "/db");
        ASSERT_TRUE(store_->OpenDeviceDatabase(dir_->path() + "/", "kb"));
    }

    using Step = std::function<void(CustomKeyDlg&)>;
    // No button in these tests gives this result (apply gives 1, closing gives 2), so a dialog
    // ended by the timeout can be told apart.
    static constexpr int kLeftOpen = 99;

    // Opens the dialog as the key page does and runs the steps inside its modal loop, each
    // in its own turn of the loop and only while the dialog is still open. A dialog still
    // open after the last step is ended with kLeftOpen, so a fault cannot hang the test.
    int Run(int mode, std::vector<Step> steps, size_t* stepsRun = nullptr) {
        // Shared between Run and the timers, so a timer that fires after Run returns finds alive
        // false and leaves the closed dialog alone.
        auto state = std::make_shared<RunState>();
        state->steps = std::move(steps);
        // Queued before the modal call, so the first step can only run from inside the dialog's
        // loop.
        QTimer::singleShot(0, [this, state] { RunStep(state, 0); });
        const int result = ShowCustomKeyDlg(nullptr, store(), kKey, kProfile, mode);
        state->alive = false;
        // If ShowCustomKeyDlg returned without running its loop, no step ran and ran stays 0.
        EXPECT_GT(state->ran, 0u) << "the dialog never ran modally";
        if (stepsRun) *stepsRun = state->ran;
        return result;
    }
    int Run(int mode, Step step) { return Run(mode, std::vector<Step>{std::move(step)}); }

    // Adds a macro with the given number of records, alternating type 2 and type 3, all with value
    // 0x41, in index order. Zero events leaves a macro the dialog must refuse.
    int AddMacro(const std::string& name, int events) {
        const int id = store().AddMacro(name);
        for (int i = 0; i < events; ++i) {
            MacroRecord r;
            r.macro_id = id;
            r.type = i % 2 == 0 ? 2 : 3;
            r.record_index = i;
            r.value = 0x41;
            store().AddMacroRecord(r);
        }
        return id;
    }

    // A row the key had before the dialog; stores that must not happen leave it as it was.
    void GiveKeyAShortcut() {
        KeyMacroData row;
        row.profile = kProfile;
        row.key_code = kKey;
        row.macro_type = 7;
        row.macro_value = 5;
        row.macro_desc = "earlier";
        ASSERT_GT(store().SaveKeyAssignment(row), 0);
    }
    void ExpectKeyStillHasItsShortcut() {
        KeyMacroData row;
        ASSERT_TRUE(store().GetKeyAssignment(kProfile, 0, kKey, row));
        EXPECT_EQ(row.macro_type, 7);
        EXPECT_EQ(row.macro_value, 5);
        EXPECT_EQ(row.macro_desc, "earlier");
    }

    // Fails the expectation rather than stopping the test when no row is stored, and returns an
    // empty row so later field checks still report.
    KeyMacroData StoredRow() {
        KeyMacroData row;
        EXPECT_TRUE(store().GetKeyAssignment(kProfile, 0, kKey, row));
        return row;
    }

    struct RunState {
        std::vector<Step> steps;
        bool alive = true;
        size_t ran = 0;
    };
    // Each step first checks that Run is still waiting and that the dialog can be found by
    // caption. If an earlier step closed it, the remaining steps are dropped, which is how tests
    // count the steps that ran.
    void RunStep(const std::shared_ptr<RunState>& state, size_t index) {
        if (!state->alive) return;
        auto* dlg = ModalWindow<CustomKeyDlg>(CustomKeyDlg::kCaption);
        if (!dlg) return;
        state->steps[index](*dlg);
        // Counts finished steps, so a step that ends the dialog still counts.
        state->ran = index + 1;
        if (index + 1 < state->steps.size()) {
            QTimer::singleShot(0, [this, state, index] { RunStep(state, index + 1); });
        } else {
            // After the last step the dialog has three seconds to close on its own; only if it is
            // still open is it ended with kLeftOpen.
            QTimer::singleShot(3000, [state, dlg] {
                if (state->alive) dlg->EndModal(kLeftOpen);
            });
        }
    }

    // Finds the value list, the one-line field and the multi-line text field by control id; each
    // mode shows only some of them.
    static MComboBox* Values(CustomKeyDlg& d) { return d.GetControlAs<MComboBox>(CustomKeyDlg::kValueList); }
    static MEdit* Field(CustomKeyDlg& d) { return d.GetControlAs<MEdit>(ValueRowEditor::kField); }
    static MTextEdit* TextField(CustomKeyDlg& d) { return d.GetControlAs<MTextEdit>(ValueRowEditor::kText); }

    // Every other-data row of the store by id (ids are handed out from 1 on).
    std::map<int, KeyOtherData> OtherRows() {
        std::map<int, KeyOtherData> rows;
        // Reads ids 1 to 99 and treats a row whose type reads back as 0 as absent.
        for (int id = 1; id < 100; ++id) {
            KeyOtherData r;
            store().GetKeyOtherData(id, r.macro_desc, r.param, r.type);
            if (r.type != 0) rows[id] = r;
        }
        return rows;
    }
    // A script the user may run, in the test's folder.
    std::string Script(const std::string& name, bool executable = true) {
        const std::string path = dir_->path() + "/" + name;
        std::ofstream(path) << "#!/bin/sh\nexit 0\n";
        // An executable script gets owner read, write and run; otherwise only read and write, for
        // the not-executable refusal.
        std::filesystem::permissions(
            path, executable ? std::filesystem::perms::owner_all
                             : std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        return path;
    }

    std::unique_ptr<test::TempDir> dir_;
    std::unique_ptr<ProfileStore> store_;
    ProfileStore& store() { return *store_; }
};

// Mode 7 lists one kind and 15 shortcuts with item data 1 to 15 and labels from text ids 701 to
// 715. Choosing index 2 stores value 3 and its label, with every other field zero or empty.
TEST_F(CustomKeyDlgTest, ShortcutModeListsFifteenShortcutsAndStoresTheChosenOne) {
    const int result = Run(7, [](CustomKeyDlg& d) {
        EXPECT_EQ(d.GetControlAs<MText>(CustomKeyDlg::kTitle)->GetTitle(), UiText(209));
        EXPECT_EQ(d.GetControlAs<MText>(CustomKeyDlg::kKeyLabel)->GetTitle(),
                  QString::fromStdString(KeyCodeLabel(kKey)));
        auto* kinds = d.GetControlAs<MComboBox>(CustomKeyDlg::kKindList);
        ASSERT_EQ(kinds->GetCount(), 1);
        EXPECT_EQ(kinds->GetItemText(0), UiText(209));
        EXPECT_EQ(kinds->GetCurData(), 7);
        MComboBox* values = Values(d);
        EXPECT_TRUE(values->IsShown());
        ASSERT_EQ(values->GetCount(), 15);
        for (int n = 1; n <= 15; ++n) {
            EXPECT_EQ(values->GetItemText(n - 1), UiText(700 + n));
            EXPECT_FALSE(values->GetItemText(n - 1).isEmpty());
            EXPECT_EQ(values->GetItemData(n - 1), n);
        }
        EXPECT_EQ(values->GetCurSel(), 0);
        values->ChooseItem(2);
        EXPECT_EQ(values->GetTooltip(), UiText(703));  // the whole name, which the field cuts short
        Click(d.GetControl(CustomKeyDlg::kApply));
    });
    EXPECT_EQ(result, 1);
    const KeyMacroData row = StoredRow();
    EXPECT_EQ(row.macro_type, 7);
    EXPECT_EQ(row.macro_value, 3);
    EXPECT_EQ(row.macro_desc, UiText(703).toStdString());
    // The Portuguese source gives this label, which pins the exact text stored as the description.
    EXPECT_EQ(row.macro_desc, "Recortar (Ctrl+X)");
    EXPECT_EQ(row.fn_layer, 0);
    EXPECT_EQ(row.layout_value, 0);
    EXPECT_EQ(row.layout_desc, "");
    EXPECT_EQ(row.macro_value2, 0);
    EXPECT_EQ(row.macro_value3, 0);
}

// With no macros, or only one without events, apply shows a message titled with text 206 and body
// 293. The second step runs only because the dialog stayed open; closing then returns 2 and the
// earlier row is kept.
TEST_F(CustomKeyDlgTest, AMacroThatCannotPlayIsRefusedAndTheDialogStaysOpen) {
    struct Case {
        const char* what;
        int macros;  // 0: none; 1: one without events
    } cases[] = {{"no macros", 0}, {"a macro without events", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        GiveKeyAShortcut();
        if (c.macros) AddMacro("Vazia", 0);
        Box box;
        bool stillOpen = false;
        size_t steps = 0;
        const int result = Run(3,
                               {[&](CustomKeyDlg& d) {
                                    EXPECT_EQ(Values(d)->GetCount(), c.macros);
                                    // Armed before the click, because the message box opens while
                                    // Click runs.
                                    AnswerNextMessageBox(box);
                                    Click(d.GetControl(CustomKeyDlg::kApply));
                                },
                                [&](CustomKeyDlg& d) {
                                    stillOpen = d.IsWindowVisible();
                                    Click(d.GetControl(CustomKeyDlg::kClose));
                                }},
                               &steps);
        // Two steps ran only if the refusal left the dialog open for the second.
        EXPECT_EQ(steps, 2u);
        EXPECT_TRUE(box.shown);
        EXPECT_EQ(box.title, UiText(206));
        EXPECT_EQ(box.body, UiText(293));
        EXPECT_FALSE(box.body.isEmpty());
        EXPECT_TRUE(stillOpen);
        EXPECT_EQ(result, 2);
        ExpectKeyStillHasItsShortcut();
    }
}

// Macros are listed in the order they were added, with their ids as item data. The chosen one is
// stored under its displayed name, and no message appears.
TEST_F(CustomKeyDlgTest, AMacroWithEventsIsStoredUnderItsShownName) {
    AddMacro("Vazia", 0);
    const int id = AddMacro("Combo de tiro", 4);
    Box box;
    const int result = Run(3, [&](CustomKeyDlg& d) {
        EXPECT_EQ(d.GetControlAs<MText>(CustomKeyDlg::kTitle)->GetTitle(), UiText(206));
        EXPECT_EQ(d.GetControlAs<MComboBox>(CustomKeyDlg::kKindList)->GetCurData(), 3);
        MComboBox* values = Values(d);
        ASSERT_EQ(values->GetCount(), 2);
        EXPECT_EQ(values->GetItemText(0), "Vazia");  // in stored order
        EXPECT_EQ(values->GetItemText(1), "Combo de tiro");
        EXPECT_EQ(values->GetItemData(1), id);
        values->ChooseItem(1);
        AnswerNextMessageBox(box);
        Click(d.GetControl(CustomKeyDlg::kApply));
    });
    EXPECT_FALSE(box.shown);
    EXPECT_EQ(result, 1);
    const KeyMacroData row = StoredRow();
    EXPECT_EQ(row.macro_type, 3);
    EXPECT_EQ(row.macro_value, id);
    EXPECT_EQ(row.macro_desc, "Combo de tiro");
}

// With the numbering source, "Macro 1" is shown and stored as "T331 1" under both languages, and
// "宏 2" becomes "T331 2" under 1046 but stays under 2052. A custom name stays as typed, and the
// macro's own stored name never changes.
TEST_F(CustomKeyDlgTest, DefaultNamedMacrosAreListedAndStoredInTheCurrentLanguage) {
    struct Case {
        int language;
        const char* stored;
        const char* shown;
    } cases[] = {
        {2052, "Macro 1", "T331 1"}, {1046, "Macro 1", "T331 1"},      {1046, "宏 2", "T331 2"},
        {2052, "宏 2", "宏 2"},      {1046, "Meu macro", "Meu macro"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.language) + " " + c.stored);
        Fresh();
        SetUiTextSource(&NumberText);
        g_language = c.language;
        const int id = AddMacro(c.stored, 2);
        const int result = Run(3, [&](CustomKeyDlg& d) {
            ASSERT_EQ(Values(d)->GetCount(), 1);
            EXPECT_EQ(Values(d)->GetItemText(0), QString::fromUtf8(c.shown));
            Click(d.GetControl(CustomKeyDlg::kApply));
        });
        EXPECT_EQ(result, 1);
        const KeyMacroData row = StoredRow();
        EXPECT_EQ(row.macro_value, id);
        EXPECT_EQ(row.macro_desc, c.shown);
        std::vector<MacroData> macros;
        store().LoadMacros(macros);
        EXPECT_EQ(macros.at(0).name, c.stored);  // the stored name never changes
    }
}

// All five ways of closing return 2, including a close message that asks for 1. Each keeps the
// earlier row and leaves no window with the dialog's caption.
TEST_F(CustomKeyDlgTest, EveryWayOfClosingCancelsAndStoresNothing) {
    struct Case {
        const char* what;
        std::function<void(CustomKeyDlg&)> close;
    } cases[] = {
        {"close button", [](CustomKeyDlg& d) { Click(d.GetControl(CustomKeyDlg::kClose)); }},
        {"pop-up sweep", [](CustomKeyDlg& d) { d.PostMessage(msg::kClose, 0); }},
        {"window manager", [](CustomKeyDlg& d) { d.GetSafeHwnd()->close(); }},
        {"close asking for 1", [](CustomKeyDlg& d) { d.PostMessage(msg::kClose, 1); }},
        {"Escape",
         [](CustomKeyDlg& d) {
             QWidget* w = d.GetSafeHwnd();
             w->activateWindow();
             // The key goes to the window only once it is active, so the test waits for that
             // first.
             ASSERT_TRUE(QTest::qWaitForWindowActive(w));
             QTest::keyClick(w, Qt::Key_Escape);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        GiveKeyAShortcut();
        AddMacro("Combo", 2);
        const int result = Run(3, [&](CustomKeyDlg& d) {
            Values(d)->ChooseItem(0);
            c.close(d);
        });
        EXPECT_EQ(result, 2);
        ExpectKeyStillHasItsShortcut();
        EXPECT_EQ(Manager::FindWindow(CustomKeyDlg::kCaption), nullptr);
    }
}

// Enter applies the current choice: index 9 stores shortcut 10 with the label of text 710.
TEST_F(CustomKeyDlgTest, EnterAppliesTheShownChoice) {
    const int result = Run(7, [](CustomKeyDlg& d) {
        QWidget* w = d.GetSafeHwnd();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        Values(d)->ChooseItem(9);
        QTest::keyClick(w, Qt::Key_Enter);
    });
    EXPECT_EQ(result, 1);
    const KeyMacroData row = StoredRow();
    EXPECT_EQ(row.macro_type, 7);
    EXPECT_EQ(row.macro_value, 10);
    EXPECT_EQ(row.macro_desc, UiText(710).toStdString());
}

// The four kinds that name an other-data row: what apply stores is what an imported profile's
// rows hold, and the editor opened again on the key shows the value; applying again leaves
// only the new row.
TEST_F(CustomKeyDlgTest, ActionModesStoreTheKeyAndItsOtherDataAndShowTheValueAgain) {
    // Each case gives a mode, its title text id, how to fill the value, how to read it back when
    // reopened, and the other-data row and key description that apply must store.
    struct Case {
        int mode;
        int title;
        std::function<void(CustomKeyDlg&)> fill;
        std::function<std::string(CustomKeyDlg&)> shown;
        KeyOtherData other;
        std::string desc;
    };
    // Captured by reference because the script path exists only after Fresh makes the case's
    // folder; games is read late in the same way.
    std::string program;  // made in each case's own folder
    const std::string lines = "Olá,\nmundo 世界";
    int games = 0;
    const auto field = [](CustomKeyDlg& d) { return Field(d)->GetText().toStdString(); };
    const std::vector<Case> cases = {
        {8, 210, [&](CustomKeyDlg& d) { Field(d)->SetText(QString::fromStdString(program)); }, field, KeyOtherData{},
         ""},
        {9, 211, [](CustomKeyDlg& d) { Field(d)->SetText(" example.org/a?b=1&c=2 "); }, field,
         KeyOtherData{"example.org/a?b=1&c=2", "", 9}, "example.org/a?b=1&c=2"},
        {10, 212, [&](CustomKeyDlg& d) { TextField(d)->SetText(QString::fromStdString(lines)); },
         [](CustomKeyDlg& d) { return TextField(d)->GetText().toStdString(); }, KeyOtherData{lines, "", 10},
         "Olá, mundo 世界"},
        {11, 213,
         [&](CustomKeyDlg& d) {
             MComboBox* values = Values(d);
             ASSERT_EQ(values->GetCount(), 2);
             EXPECT_EQ(values->GetItemText(0), UiText(text::kDefaultProfileName) + " 1")
                 << "as the profile list names it";
             EXPECT_EQ(values->GetCurData(), games) << "another profile than the key's own comes first";
         },
         [](CustomKeyDlg& d) { return std::to_string(Values(d)->GetCurData()); }, KeyOtherData{}, "Jogos & mais"},
    };
    // Taken by value because other and desc are filled in per iteration.
    for (Case c : cases) {
        SCOPED_TRACE(c.mode);
        Fresh();
        ProfileData p;
        p.name = "Profile 1";  // a default name of another language
        ASSERT_EQ(store().AddProfile(p), kProfile);
        p.name = "Jogos & mais";
        games = store().AddProfile(p);
        // The profile id is known only after AddProfile, so the expected row is completed here.
        if (c.mode == 11) c.other = KeyOtherData{"Jogos & mais", std::to_string(games), 11};
        if (c.mode == 8) {
            program = Script("Meu programa.sh");
            c.other = KeyOtherData{program, program, 8};
            c.desc = program;
        }
        GiveKeyAShortcut();
        const int result = Run(c.mode, [&](CustomKeyDlg& d) {
            EXPECT_EQ(d.GetControlAs<MText>(CustomKeyDlg::kTitle)->GetTitle(), UiText(c.title));
            EXPECT_EQ(d.GetControlAs<MComboBox>(CustomKeyDlg::kKindList)->GetCurData(), c.mode);
            // Only the profile mode shows the value list; the other modes use an edit field.
            EXPECT_EQ(Values(d)->IsShown(), c.mode == 11);
            c.fill(d);
            Click(d.GetControl(CustomKeyDlg::kApply));
        });
        ASSERT_EQ(result, 1);
        const KeyMacroData row = StoredRow();
        EXPECT_EQ(row.macro_type, c.mode);
        EXPECT_EQ(row.macro_desc, c.desc);
        // The action modes leave the key's extra values at zero and its layout fields empty.
        EXPECT_EQ(std::tie(row.macro_value2, row.macro_value3, row.layout_value, row.layout_desc),
                  std::make_tuple(0, 0, 0, std::string()));
        const auto rows = OtherRows();
        ASSERT_EQ(rows.size(), 1u);
        // The key's macro_value holds the id of its other-data row.
        EXPECT_EQ(rows.begin()->first, row.macro_value) << "the key names its row";
        const KeyOtherData& other = rows.begin()->second;
        EXPECT_EQ(std::tie(other.macro_desc, other.param, other.type),
                  std::tie(c.other.macro_desc, c.other.param, c.other.type));

        // Opened again on the key: its value is there; applied, the old row goes.
        std::string shown;
        ASSERT_EQ(Run(c.mode,
                      [&](CustomKeyDlg& d) {
                          shown = c.shown(d);
                          Click(d.GetControl(CustomKeyDlg::kApply));
                      }),
                  1);
        EXPECT_EQ(shown, ActionValue::Shown(c.other));
        const auto after = OtherRows();
        ASSERT_EQ(after.size(), 1u);
        EXPECT_EQ(after.begin()->first, StoredRow().macro_value);
        // After applying again there is still exactly one row, and its id is new, so the old row
        // was removed and a new one added rather than rewritten.
        EXPECT_NE(after.begin()->first, row.macro_value);
    }
}

// Each bad value brings up a message titled with the mode's kind text and carrying the reason. The
// dialog stays open, the earlier key row is kept, and no other-data row is added.
TEST_F(CustomKeyDlgTest, BadValuesAreRefusedWithTheirReasonAndNothingIsStored) {
    struct Case {
        const char* what;
        int mode;
        std::string value;
        int reason;
    };
    // One character over the text limit.
    const std::string tooLong(ActionValue::kMaxTextChars + 1, 'a');
    const std::vector<Case> cases = {
        {"no program", 8, "", text::kProgramMissing},
        {"a file that does not exist", 8, "/nowhere/at/all", text::kProgramMissing},
        {"a file that may not run", 8, "<plain>", text::kProgramNotExecutable},
        {"a folder", 8, "/usr/bin", text::kProgramMissing},
        {"a name without its folder", 8, "sh", text::kProgramNotExecutable},
        {"a file address", 9, "file:///etc/passwd", text::kNotAWebAddress},
        {"a script address", 9, "javascript:alert(1)", text::kNotAWebAddress},
        {"no address", 9, "", text::kNotAWebAddress},
        {"no text", 10, "", text::kTextEmpty},
        {"a text too long", 10, tooLong, text::kTextTooLong},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        // The plain file can only be made once Fresh has created the case's folder, so the table
        // holds a marker instead.
        if (c.value == "<plain>") c.value = Script("notes.txt", false);
        GiveKeyAShortcut();
        Box box;
        bool stillOpen = false;
        const int result = Run(c.mode, {[&](CustomKeyDlg& d) {
                                            if (c.mode == 10)
                                                TextField(d)->SetText(QString::fromStdString(c.value));
                                            else
                                                Field(d)->SetText(QString::fromStdString(c.value));
                                            AnswerNextMessageBox(box);
                                            Click(d.GetControl(CustomKeyDlg::kApply));
                                        },
                                        [&](CustomKeyDlg& d) {
                                            stillOpen = d.IsWindowVisible();
                                            Click(d.GetControl(CustomKeyDlg::kClose));
                                        }});
        EXPECT_EQ(result, 2);
        EXPECT_TRUE(stillOpen);
        EXPECT_TRUE(box.shown);
        EXPECT_EQ(box.title, UiText(200 + c.mode + 2));  // the kind's name, 210 to 212
        QString body = UiText(c.reason);
        // The too-long reason has a placeholder filled with the limit; the '%' check below shows
        // nothing was left unfilled.
        if (c.reason == text::kTextTooLong) body = body.arg(ActionValue::kMaxTextChars);
        EXPECT_EQ(box.body, body);
        EXPECT_FALSE(box.body.contains('%'));
        ExpectKeyStillHasItsShortcut();
        EXPECT_TRUE(OtherRows().empty());
    }
}

// The chooser is answered from a timer queued before the click, because the click opens it and
// blocks the step. The path that comes back must be the link itself, not its target.
TEST_F(CustomKeyDlgTest, TheFileChooserGivesThePathAsChosenWithoutResolvingLinks) {
    const std::string program = Script("tool");
    const std::string link = dir_->path() + "/my tool";
    std::filesystem::create_symlink(program, link);
    std::string shown;
    bool executablesOnly = false;
    Run(8,
        {[&](CustomKeyDlg& d) {
             QTimer::singleShot(0, [&] {
                 QFileDialog* dialog = nullptr;
                 SpinUntil([&] {
                     for (QWidget* top : QApplication::topLevelWidgets())
                         if (auto* f = qobject_cast<QFileDialog*>(top); f && f->isVisible()) dialog = f;
                     return dialog != nullptr;
                 });
                 ASSERT_NE(dialog, nullptr);
                 // The chooser must be filtered to executable files.
                 executablesOnly = (dialog->filter() & QDir::Executable) != 0;
                 // Types the link's path into the chooser's file name box, found by object name,
                 // and accepts it as a user would.
                 dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QString::fromStdString(link));
                 QMetaObject::invokeMethod(dialog, "accept");
             });
             Click(d.GetControl(ValueRowEditor::kChoose));
         },
         [&](CustomKeyDlg& d) {
             shown = Field(d)->GetText().toStdString();
             Click(d.GetControl(CustomKeyDlg::kApply));
         }});
    EXPECT_TRUE(executablesOnly);
    EXPECT_EQ(shown, link);
    const auto rows = OtherRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.begin()->second.param, link);
}

// Moving focus out of the address field ends the edit without applying, so the second step still
// runs; Return in the field then applies and stores the typed address.
TEST_F(CustomKeyDlgTest, EnterInTheAddressFieldAppliesAndLeavingItDoesNot) {
    size_t steps = 0;
    const int result = Run(9,
                           {[](CustomKeyDlg& d) {
                                QWidget* w = d.GetSafeHwnd();
                                w->activateWindow();
                                ASSERT_TRUE(QTest::qWaitForWindowActive(w));
                                Field(d)->Editor()->setFocus();
                                QTest::keyClicks(Field(d)->Editor(), "example.org");
                                // Leaving the field for the kind list ends its edit too.
                                d.SetFocusControl(CustomKeyDlg::kKindList);
                            },
                            [](CustomKeyDlg& d) {
                                EXPECT_TRUE(d.IsWindowVisible()) << "leaving the field applies nothing";
                                Field(d)->Editor()->setFocus();
                                QTest::keyClick(Field(d)->Editor(), Qt::Key_Return);
                            }},
                           &steps);
    EXPECT_EQ(steps, 2u);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(StoredRow().macro_desc, "example.org");
}

// Pictures of every mode for a person to look at, in build/test/screenshots.
TEST_F(CustomKeyDlgTest, Screenshots) {
    AddMacro("Macro 1", 2);
    AddMacro("Combo de tiro rápido com pulo", 6);
    // KEYVANE_BIN_DIR comes from the build; the pictures go in a folder beside it.
    const QString folder = QStringLiteral(KEYVANE_BIN_DIR "/../screenshots");
    QDir().mkpath(folder);
    ProfileData other;
    other.name = "Jogos";
    store().AddProfile(other);
    for (int mode : {3, 7, 8, 9, 10, 11}) {
        QImage shot;
        Run(mode, [&](CustomKeyDlg& d) {
            QCoreApplication::processEvents();
            shot = d.GetSafeHwnd()->grab().toImage();
            Click(d.GetControl(CustomKeyDlg::kClose));
        });
        // The grabbed picture must be exactly the dialog's declared width and height.
        ASSERT_EQ(shot.size(), QSize(CustomKeyDlg::kWidth, CustomKeyDlg::kHeight));
        // The title band is tinted apart from the body below it.
        EXPECT_NE(shot.pixelColor(20, 25), shot.pixelColor(20, 100));
        EXPECT_TRUE(shot.save(folder + QStringLiteral("/custom_key_mode%1.png").arg(mode), "PNG"));
    }
}

}  // namespace
}  // namespace kv

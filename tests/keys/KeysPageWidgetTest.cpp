// The keys page on a window of its own, as the main window hosts it: what the shipped layouts
// cannot show (a key that may not be reassigned), the reload job the worker runs, and a page
// built only after the device side reloaded it.
#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>
#include <memory>
#include <vector>

#include "device/JobSnapshot.h"
#include "device/JobTable.h"
#include "device/PageBridge.h"
#include "device/RemapTableSlot.h"
#include "keys/KeysPage.h"
#include "model/CurrentModel.h"
#include "platform/Settings.h"
#include "store/AssignmentKind.h"
#include "store/KeyMacroData.h"
#include "store/ProfileData.h"
#include "store/ProfileStore.h"
#include "tests/keys/KeysTestSupport.h"
#include "tests/support/TempDir.h"
#include "toolkit/DListBox.h"
#include "toolkit/KeyFuncControl.h"
#include "toolkit/KeyboardCtrl.h"
#include "toolkit/MDialog.h"
#include "ui/IJobQueue.h"
#include "ui/UiText.h"

namespace kv {
namespace {

// Given to SetUiLanguageSource in SetUp next to PortugueseText, so the page takes its language
// number from here.
int Portuguese() { return 1046; }

// Hosts one keys page: builds it on a page container and routes what the main window's
// dispatch rows route to it. Jobs are only recorded; the device side is not under test.
class PageWindow : public MDialog, public IJobQueue {
public:
    // The page's context holds references to model, table, bridge and remap, and page is declared
    // after them so they are already built when it is made; the window goes in twice because it
    // serves as both the MDialog and the IJobQueue.
    PageWindow(ProfileStore& store, Settings& settings, bool buildAtOnce)
        : page(PageContext{*this, *this, store, model, settings, table, bridge, remap, [] {}, [](bool) {}, {}}),
          build_at_once_(buildAtOnce) {}

    // As the main window does when the page's tab first comes to the front.
    void BuildPage() {
        // Control 51 is the tab layout InitUI creates, so BuildPage only works after Create has
        // run InitUI.
        page.Build(*GetControl(51));
        UISize(GetClientRect());
        // Texts are applied after Build, because only then do the page's controls exist to take
        // them.
        page.ApplyTexts();
    }

    // All three queue calls only record the job number and nothing runs; jobs is never cleared, so
    // QueueEmpty stays false after the first push.
    void Push(int job) override { jobs.push_back(job); }
    void PushAndWait(int job) override { jobs.push_back(job); }
    void PushUnlessQueued(int job) override { jobs.push_back(job); }
    bool QueueEmpty() const override { return jobs.empty(); }

    CurrentModel model;
    JobTable table;
    PageBridge bridge;  // no poster: posted work runs at once
    RemapTableSlot remap;
    std::vector<int> jobs;
    KeysPage page;

protected:
    // Connect always runs at creation, while Build is held back when buildAtOnce is false; built_
    // records which, and UISize lays the page out only when InitUI built it.
    void InitUI(const Rect&) override {
        CreateControl("MTabLayout", 51);
        page.Connect();
        if (build_at_once_) page.Build(*GetControl(51));
        built_ = build_at_once_;
    }
    void UISize(const Rect& client) override {
        const Rect area(80, 50, client.Width() - 1, client.Height() - 1);
        GetControl(51)->SetRect(area);
        if (built_) page.Layout(area);
    }
    // Every control notification goes to the page, as the main window's dispatch rows would route
    // it, and the page's answer is returned unchanged.
    int OnMessage(unsigned id, unsigned event, unsigned param, LParam lParam) override {
        return page.OnControl(id, event, param, lParam);
    }
    // Only these three window messages reach the page; any other falls through to MDialog's own
    // handling.
    LResult OnWindowMessage(unsigned message, WParam wParam, LParam lParam) override {
        if (message == 0x0721 || message == 0x0722 || message == 0x0444)
            return page.OnWindowMessage(message, wParam, lParam);
        return MDialog::OnWindowMessage(message, wParam, lParam);
    }

private:
    bool build_at_once_;
    bool built_ = false;
};

class KeysPageWidgetTest : public ::testing::Test {
protected:
    // Order matters here: the Qt application must exist before any window, the text and language
    // sources must be set before the page reads texts, and the db directory must exist before the
    // store opens under dir.
    void SetUp() override {
        EnsureApp();
        SetUiTextSource(&PortugueseText);
        SetUiLanguageSource(&Portuguese);
        std::filesystem::create_directory(dir.path() + "/db");
        ASSERT_TRUE(store.OpenDeviceDatabase(dir.path() + "/", "kb"));
        Open(true);
    }
    // Any window already open is destroyed first, so a test can replace the one SetUp built; store
    // and settings are shared, so whatever the store holds carries over to the new window.
    void Open(bool buildAtOnce) {
        if (window) window->DestroyWindow();
        window = std::make_unique<PageWindow>(store, settings, buildAtOnce);
        ASSERT_TRUE(window->Create(nullptr, "KeysPageHost", ws::kDialogStyle, 0, Rect(0, 0, 1280, 720)));
        window->ShowWindow(sw::kShow);
    }
    // The window goes first because its page holds references to the fixture's store and settings.
    void TearDown() override {
        window->DestroyWindow();
        window.reset();
    }

    // Runs job 5 synchronously through the window's own table, with a fresh model whose only set
    // field is page_flags, so the flags alone decide what the job loads.
    void RunJob5(uint32_t pageFlags) {
        auto model = std::make_shared<KeyboardModel>();
        model->page_flags = pageFlags;
        JobSnapshot job;
        job.model = model;
        window->table.Run(5, job);
    }
    // Both look the page's controls up by id and give null until the page is built, as the
    // deferred test checks.
    DListBox* List() { return window->GetControlAs<DListBox>(66); }
    KeyboardCtrl* Picture() { return window->GetControlAs<KeyboardCtrl>(67); }

    // dir is declared before settings because members are built in order and settings takes its
    // file path from dir.
    test::TempDir dir{"kvkeyspage"};
    ProfileStore store;
    Settings settings = Settings::AtPath(dir.path() + "/settings.conf");
    std::unique_ptr<PageWindow> window;
};

// With flag 0x01 the fresh store yields three profiles, row 0 is selected, and that row's profile
// reaches the remap slot once; with 0x02 nothing is loaded or applied.
TEST_F(KeysPageWidgetTest, JobFiveLoadsTheProfilesOnlyForModelsWithTheKeyPage) {
    RunJob5(0x02);  // a model with the macro page only
    EXPECT_EQ(List()->GetCount(), 0);
    EXPECT_EQ(window->remap.Applies(), 0u);

    RunJob5(0x01);
    ASSERT_EQ(List()->GetCount(), 3);
    EXPECT_EQ(List()->GetCurSel(), 0);
    EXPECT_EQ(window->remap.Applies(), 1u) << "the loaded profile goes to the key filter";
    EXPECT_EQ(window->remap.LastProfile(), List()->GetItemData(0));
    RunJob5(0x01);
    EXPECT_EQ(List()->GetCount(), 3) << "a second load adds no profiles";
}

TEST_F(KeysPageWidgetTest, AReloadBeforeThePageIsBuiltStillCarriesTheProfileOutAndTheBuiltPageShowsIt) {
    // The page is never built here, yet the reloads must still reach the store and the remap slot.
    Open(false);
    ProfileData first, second;
    first.name = "First";
    second.name = "Second";
    // AddProfile returns the new profile's id, which is positive on success; the second id becomes
    // the active profile and gets a disabled assignment on key code 4.
    ASSERT_GT(store.AddProfile(first), 0);
    const int chosen = store.AddProfile(second);
    ASSERT_TRUE(store.SetActiveProfile(chosen));
    KeyMacroData row;
    row.profile = chosen;
    row.key_code = 4;
    row.macro_type = static_cast<int>(AssignmentKind::Disabled);
    row.macro_value = 1;
    ASSERT_NE(store.SaveKeyAssignment(row), 0);

    // There are two reloads: job 5 and the reset reload posted through the bridge, which runs at
    // once because it has no poster, so Applies counts 2.
    RunJob5(0x01);
    window->bridge.PostReloadAfterReset();
    EXPECT_EQ(List(), nullptr) << "nothing was built";
    EXPECT_EQ(window->remap.Applies(), 2u) << "each reload hands the profile to the key filter";
    EXPECT_EQ(window->remap.LastProfile(), chosen);
    EXPECT_EQ(window->bridge.Snapshot().profile, chosen);

    window->BuildPage();
    ASSERT_NE(List(), nullptr);
    EXPECT_EQ(List()->GetCount(), 2);
    EXPECT_EQ(List()->GetCurData(), chosen);
    // The key item can only be added after Build, because the picture exists only then; ApplyTexts
    // runs again so key 4's assignment is marked.
    Picture()->AddKeyItem("A", "A", 4, Rect(10, 10, 46, 46));
    window->page.ApplyTexts();
    EXPECT_TRUE(Picture()->GetKeyCheck(4)) << "the shown profile's assignment is marked";
}

TEST_F(KeysPageWidgetTest, AKeyThatMayNotBeReassignedIsRefusedWhateverIsChosen) {
    RunJob5(0x01);
    KeyboardCtrl* picture = Picture();
    // Giving the picture a rect and a drawing size puts its items on real pixels, so the click
    // below lands on the Fn item.
    picture->SetRect(Rect(350, 120, 1270, 400));
    picture->SetWidthAndHeight(920, 280);
    picture->AddKeyItem("A", "A", 4, Rect(10, 10, 46, 46));
    const int locked = picture->AddKeyItem("Fn", "Fn", 255, Rect(60, 10, 96, 46));

    Box box;
    // The answer is scheduled before the click, because the box runs its own modal loop and the
    // click returns only once the box closes.
    AnswerNextMessageBox(box);
    QTest::mouseClick(picture, Qt::LeftButton, Qt::NoModifier, picture->ItemRect(locked).center());
    ASSERT_TRUE(SpinUntil([&] { return box.shown; }));
    EXPECT_EQ(box.title.toStdString(), PortugueseText(366));
    EXPECT_EQ(box.body.toStdString(), PortugueseText(365));
    EXPECT_EQ(picture->GetSelectItem(), 0) << "the selection is cleared";

    // Choosing a function for it is refused the same way.
    Box again;
    AnswerNextMessageBox(again);
    auto* functions = window->GetControlAs<KeyFuncControl>(69);
    // Choosing function 5 brings up the same refusal, and the store check below finds no rows
    // saved for the first listed profile.
    functions->ChooseItem(functions->FindItem(5));
    ASSERT_TRUE(SpinUntil([&] { return again.shown; }));
    EXPECT_EQ(again.body.toStdString(), PortugueseText(365));
    std::vector<KeyMacroData> rows;
    EXPECT_EQ(store.LoadKeyAssignments(List()->GetItemData(0), 0, rows), 0);
    EXPECT_TRUE(rows.empty());
}

}  // namespace
}  // namespace kv

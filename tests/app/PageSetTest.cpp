// The window's pages built on first need: when each hears what, and a keyboard picture built
// after the model was loaded getting that model's set-up.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/PageSet.h"
#include "model/CurrentModel.h"
#include "tests/support/QtTestApp.h"
#include "toolkit/KeyboardCtrl.h"
#include "toolkit/MDialog.h"
#include "ui/IPage.h"

namespace kv {
namespace {

// Control ids that the slots, the picture entry and Host::InitUI must agree on; the picture sits
// inside the keys container, so kPictures names kKeysContainer as its parent.
constexpr int kKeysContainer = 51;
constexpr int kMacrosContainer = 53;
constexpr int kPictureControl = 67;
// Every container is created with this rect. Each page's Layout receives it, and a picture's model
// rect is shifted by its top-left corner (80, 50).
const Rect kPageRect(80, 50, 1279, 719);

// Each slot ties a route to a tab index and to the container its page is built in. TabChanged
// takes old and new tab indices, so TabChanged(0, 1) shows the keys page.
constexpr PageSet::Slot kSlots[] = {
    {Route::KeysPage, 1, kKeysContainer},
    {Route::MacrosPage, 2, kMacrosContainer},
    {Route::SettingsPage, 5, 54},  // no page added for it
};
constexpr PageSet::Picture kPictures[] = {{kKeyPagePicture, kPictureControl, kKeysContainer}};

// Writes down every call as "<name> <call>"; the keys page builds the picture.
class RecordingPage : public IPage {
public:
    // log and window are held by reference, so both must outlive the page.
    RecordingPage(std::string name, std::vector<std::string>& log, MDialog& window)
        : name_(std::move(name)), log_(log), window_(window) {}

    void Connect() override { Note("connect"); }
    void Build(MControl& container) override {
        Note("build");
        // Only the keys page creates the picture, so PictureOf stays null until that page is
        // built.
        if (name_ == "keys") container.CreateControl("KeyboardCtrl", kPictureControl);
    }
    void Layout(const Rect& page) override {
        Note("layout");
        page_ = page;
        // Records where the picture sits at the moment Layout runs. The third test compares this
        // with the final rect to show the picture is placed before the page lays out.
        if (auto* picture = window_.GetControlAs<KeyboardCtrl>(kPictureControl))
            picture_at_layout_ = picture->GetRect();
    }
    void ApplyTexts() override { Note("texts"); }
    // Returns 1 without noting, so control notifications leave nothing in the log.
    int OnControl(unsigned, unsigned, unsigned, LParam) override { return 1; }
    LResult OnWindowMessage(unsigned, WParam, LParam) override {
        Note("message");
        return 1;
    }
    void OnTabShown(bool shown) override { Note(shown ? "shown" : "hidden"); }

    Rect page_;
    Rect picture_at_layout_;

private:
    void Note(const char* call) { log_.push_back(name_ + " " + call); }

    std::string name_;
    std::vector<std::string>& log_;
    MDialog& window_;
};

class Host : public MDialog {
public:
    // model is declared before pages, so it is constructed before pages takes it by reference.
    Host() : pages(*this, model, kSlots, kPictures) {}

    CurrentModel model;
    PageSet pages;

protected:
    void InitUI(const Rect&) override {
        // Creates all three slot containers, including 54, which has no page, so every slot's
        // container exists once the window is created.
        for (int id : {kKeysContainer, kMacrosContainer, 54}) CreateControl("MTabLayout", id, kPageRect);
    }
};

class PageSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::EnsureApp();
        // Raw pointers are kept so the tests can compare results after ownership passes to the
        // page set.
        keys = new RecordingPage("keys", log, host);
        macros = new RecordingPage("macros", log, host);
        host.pages.Add(Route::KeysPage, std::unique_ptr<IPage>(keys));
        host.pages.Add(Route::MacrosPage, std::unique_ptr<IPage>(macros));
        ASSERT_TRUE(host.Create(nullptr, "PageSetHost", ws::kDialogStyle, 0, Rect(0, 0, 1280, 720)));
    }
    void TearDown() override { host.DestroyWindow(); }

    // Hands back the calls so far and empties the log, so each expectation sees only what the last
    // step caused.
    std::vector<std::string> Taken() { return std::exchange(log, {}); }

    // log is declared before host, so host and the pages it owns are destroyed first while their
    // log reference is still valid.
    std::vector<std::string> log;
    Host host;
    RecordingPage* keys = nullptr;
    RecordingPage* macros = nullptr;
};

using Calls = std::vector<std::string>;

TEST_F(PageSetTest, APageIsBuiltOnceWhenFirstNeededAndOnlyBuiltPagesHearOfLayoutAndTexts) {
    host.pages.ConnectAll();
    EXPECT_EQ(Taken(), (Calls{"keys connect", "macros connect"}));
    host.pages.Layout(kPageRect);
    host.pages.ApplyTexts();
    // Layout and ApplyTexts reach only built pages, and none is built before the first tab change.
    EXPECT_EQ(Taken(), Calls{}) << "nothing is built yet";

    host.pages.TabChanged(0, 1);
    EXPECT_EQ(Taken(), (Calls{"keys build", "keys layout", "keys texts", "keys shown"}));
    EXPECT_EQ(keys->page_, kPageRect) << "laid out on its container";

    host.pages.TabChanged(1, 2);
    EXPECT_EQ(Taken(), (Calls{"keys hidden", "macros build", "macros layout", "macros texts", "macros shown"}));
    host.pages.TabChanged(2, 1);
    EXPECT_EQ(Taken(), (Calls{"keys shown", "macros hidden"}));
    host.pages.ApplyTexts();
    EXPECT_EQ(Taken(), (Calls{"keys texts", "macros texts"}));

    // Ready returns an already built page as it is, so nothing new is logged.
    EXPECT_EQ(host.pages.Ready(Route::MacrosPage), macros);
    EXPECT_EQ(Taken(), Calls{}) << "never built twice";
    EXPECT_EQ(host.pages.Ready(Route::SettingsPage), nullptr) << "a slot without a page";
    EXPECT_EQ(host.pages.Ready(Route::LightingPage), nullptr) << "a route without a slot";
}

TEST_F(PageSetTest, APageTheWindowRoutesToIsBuiltBeforeItHearsAnything) {
    // Ready on an unbuilt page builds it, lays it out and applies texts before returning, so the
    // message that follows reaches a fully set-up page.
    IPage* page = host.pages.Ready(Route::MacrosPage);
    ASSERT_EQ(page, macros);
    page->OnWindowMessage(0x0725, 0, 0);
    EXPECT_EQ(Taken(), (Calls{"macros build", "macros layout", "macros texts", "macros message"}));
}

TEST_F(PageSetTest, APictureBuiltAfterTheModelWasLoadedGetsThatModelsSetUp) {
    struct Case {
        const char* what;
        uint32_t page_flags;
        bool placed;  // the layout had a keyboard
        int keys;
    } cases[] = {
        {"a model with the key page", 0x41, true, 2},
        {"a model without it", 0x02, false, 0},
        {"no layout with a keyboard yet", 0x41, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A window and pages of its own for each case.
        auto fresh = std::make_unique<Host>();
        auto* page = new RecordingPage("keys", log, *fresh);
        fresh->pages.Add(Route::KeysPage, std::unique_ptr<IPage>(page));
        ASSERT_TRUE(fresh->Create(nullptr, "PageSetHost", ws::kDialogStyle, 0, Rect(0, 0, 1280, 720)));

        auto model = std::make_shared<KeyboardModel>();
        model->page_flags = c.page_flags;
        model->picture_rect = KeyRect{10, 20, 930, 300};
        model->picture_image = "kv201.png";
        model->keys.push_back(KeyItem{4, "A", "A key", 1, 0, 0, KeyRect{5, 5, 40, 40}});
        model->keys.push_back(KeyItem{5, "B", "B key", 2, 0, 1, KeyRect{45, 5, 80, 40}});
        fresh->model.Set(model);
        if (c.placed) fresh->pages.SetPicturePlace(kKeyPagePicture, model->picture_rect);
        EXPECT_EQ(fresh->pages.PictureOf(kKeyPagePicture), nullptr) << "not built yet";

        ASSERT_NE(fresh->pages.Ready(Route::KeysPage), nullptr);
        KeyboardCtrl* picture = fresh->pages.PictureOf(kKeyPagePicture);
        ASSERT_NE(picture, nullptr);
        ASSERT_EQ(picture->GetItemCount(), c.keys);
        if (c.keys > 0) {
            EXPECT_EQ(picture->GetItem(0)->code, 4);
            EXPECT_EQ(picture->GetItem(1)->code, 5);
            // The picture size is the model rect's extent: 930-10 by 300-20 gives 920 by 280.
            EXPECT_EQ(picture->GetPictureSize(), QSize(920, 280));
        }
        // Placement shifts the model rect by the container's corner: (10,20,930,300) plus (80,50)
        // gives (90,70,1010,350). Without a place, the rect stays empty.
        EXPECT_EQ(picture->GetRect(), c.placed ? Rect(90, 70, 1010, 350) : Rect())
            << "placed on its page like the pictures built before";
        EXPECT_EQ(page->picture_at_layout_, picture->GetRect()) << "placed before the page lays out around it";
        fresh->DestroyWindow();
    }
}

}  // namespace
}  // namespace kv

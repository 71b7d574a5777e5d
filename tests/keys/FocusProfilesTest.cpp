// The rule from the application in front to the profile carried out, as tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keys/FocusProfiles.h"

namespace kv {
namespace {

const std::vector<ProfileApp> kProfiles = {
    {1, ""}, {2, "supertuxkart"}, {3, "Firefox"}, {4, "supertuxkart"}, {5, "steam_app_42"}};

TEST(FocusProfilesTest, TheExecutableFirstThenTheWindowClassInAnyCase) {
    struct Case {
        FocusedApp app;
        int profile;
    };
    const std::vector<Case> cases = {
        {{"supertuxkart", "SuperTuxKart", "supertuxkart"}, 2},  // the first of two profiles
        {{"firefox-esr", "Firefox-esr", "Navigator"}, 0},       // no profile names it
        {{"firefox", "firefox", "Navigator"}, 3},               // the class, in other letters
        {{"", "", "FIREFOX"}, 3},                               // the instance alone
        {{"SuperTuxKart", "", ""}, 0},                          // executables match exactly
        {{"wine64-preloader", "steam_app_42", "steam_app_42.exe"}, 5},
        {{"", "", ""}, 0},  // a window that says nothing
        {{"keyvane", "keyvane", "keyvane"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.app.executable + "/" + c.app.wm_class + "/" + c.app.wm_instance);
        EXPECT_EQ(FocusProfiles::ProfileFor(c.app, kProfiles), c.profile);
    }
    EXPECT_EQ(FocusProfiles::NameOf({"supertuxkart", "SuperTuxKart", ""}), "supertuxkart");
    EXPECT_EQ(FocusProfiles::NameOf({"", "Firefox", "Navigator"}), "Firefox");
}

TEST(FocusProfilesTest, FocusSwitchesOnlyOnChangeAndTheHandChoiceComesBack) {
    FocusProfiles follow;
    follow.SetHandChoice(1);
    struct Step {
        FocusedApp app;
        int switch_to;  // 0: stays
        int carried;
    };
    const std::vector<Step> steps = {
        {{"xterm", "XTerm", "xterm"}, 0, 1},           // no profile: the hand choice stays
        {{"supertuxkart", "", ""}, 2, 2},              // the game's profile
        {{"", "SuperTuxKart", "supertuxkart"}, 0, 2},  // another window of it: no new switch
        {{"firefox", "Firefox", ""}, 3, 3},
        {{"keyvane", "", ""}, 1, 1},  // back to the hand choice
        {{"xterm", "", ""}, 0, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.app.executable + "/" + s.app.wm_class);
        EXPECT_EQ(follow.OnFocus(s.app, kProfiles), s.switch_to);
        EXPECT_EQ(follow.Carried(), s.carried);
    }
    // A hand choice while a game's profile is carried out is carried out at once.
    follow.OnFocus({"supertuxkart", "", ""}, kProfiles);
    follow.SetHandChoice(3);
    EXPECT_EQ(follow.Carried(), 3);
    EXPECT_EQ(follow.OnFocus({"xterm", "", ""}, kProfiles), 0);
}

TEST(FocusProfilesTest, AStormOfFocusChangesEndsOnTheLastOnesProfile) {
    FocusProfiles follow;
    follow.SetHandChoice(1);
    const FocusedApp game{"supertuxkart", "", ""}, browser{"firefox", "firefox", "Navigator"};
    int switches = 0;
    for (int i = 0; i < 50; ++i) switches += follow.OnFocus(i % 2 ? browser : game, kProfiles) != 0;
    EXPECT_EQ(switches, 50) << "every change is a new profile";
    EXPECT_EQ(follow.Carried(), 3) << "the 50th focus was the browser";
    for (int i = 0; i < 10; ++i) EXPECT_EQ(follow.OnFocus(browser, kProfiles), 0) << "the same again switches nothing";
}

}  // namespace
}  // namespace kv

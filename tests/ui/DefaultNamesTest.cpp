/*
 * Checks, case by case, which stored profile and macro names are shown with the caller's display
 * prefix in place of a built-in one, for languages 1046, 2052 and 1033. Names in languages 1031
 * and 3082, empty names, names in other case and partial prefixes must stay as stored. Matching
 * looks only at the leading bytes, so "ProfileX" becomes "<P>X".
 */
#include <gtest/gtest.h>

#include "ui/DefaultNames.h"

namespace kv {
namespace {

TEST(DefaultNames, ProfileNamesFollowTheLanguage) {
    struct Case {
        int language;
        const char* stored;
        const char* shown;
    } cases[] = {
        {1046, "Profile 2", "<P> 2"},
        {1046, "配置方案 1", "<P> 1"},
        {1046, "Perfil 3", "Perfil 3"},  // its own prefix is left alone
        {2052, "Perfil Gamer", "<P> Gamer"},
        {2052, "Profile", "<P>"},
        {2052, "配置方案 1", "配置方案 1"},
        {1033, "配置方案 1", "<P> 1"},
        {1033, "Perfil 1", "<P> 1"},
        {1033, "Profile 1", "Profile 1"},
        {1046, "profile 2", "profile 2"},  // case-sensitive
        {1046, "Profil", "Profil"},
        {1046, "ProfileX", "<P>X"},
        {1046, "配置", "配置"},
        {1031, "Profile 2", "Profile 2"},  // any other language keeps every name
        {1046, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.language) + " " + c.stored);
        // The display prefix is an argument, so each expected text shows exactly where a
        // replacement took place.
        EXPECT_EQ(DisplayProfileName(c.stored, c.language, "<P>"), c.shown);
    }
}

// Unlike profiles, a stored "Macro" is replaced in 1033 and 1046 even though DefaultMacroPrefix
// gives "Macro" for both. Only 2052 keeps its own "宏 4", and "Macr" is too short to match.
TEST(DefaultNames, MacroNamesFollowTheLanguage) {
    struct Case {
        int language;
        const char* stored;
        const char* shown;
    } cases[] = {
        {1046, "宏 1", "<M> 1"}, {1046, "Macro 1", "<M> 1"},   {1033, "宏宏", "<M>宏"},
        {1033, "Macro", "<M>"},  {2052, "Macro 4", "<M> 4"},   {2052, "宏 4", "宏 4"},
        {2052, "Macr", "Macr"},  {1046, "macro 1", "macro 1"}, {3082, "Macro 1", "Macro 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.language) + " " + c.stored);
        EXPECT_EQ(DisplayMacroName(c.stored, c.language, "<M>"), c.shown);
    }
}

TEST(DefaultNames, BuiltInPrefixes) {
    EXPECT_EQ(DefaultProfilePrefix(2052), "配置方案");
    EXPECT_EQ(DefaultProfilePrefix(1033), "Profile");
    EXPECT_EQ(DefaultProfilePrefix(1046), "Perfil");
    // A language with no built-in prefix yields an empty string.
    EXPECT_EQ(DefaultProfilePrefix(1), "");
    EXPECT_EQ(DefaultMacroPrefix(2052), "宏");
    EXPECT_EQ(DefaultMacroPrefix(1033), "Macro");
    EXPECT_EQ(DefaultMacroPrefix(1046), "Macro");
}

}  // namespace
}  // namespace kv

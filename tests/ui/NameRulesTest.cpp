/*
 * Tests the name rules. IsNameForbidden must find any of the listed parts inside a name whatever
 * its capitals. MakeUniqueName must append the lowest free number to a base, separated by a space,
 * and count a name as taken only on an exact match.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/NameRules.h"

namespace kv {
namespace {

TEST(NameRules, ForbiddenPartsAreFoundAnywhereWhateverTheirCase) {
    // Pinned at 15, so adding or removing a listed part means updating this count.
    ASSERT_EQ(ForbiddenNameParts().size(), 15u);
    const struct {
        const char* name;
        bool forbidden;
    } cases[] = {
        {"Gaming", false},
        {"", false},
        {"My Nazi profile", true},  // capitals are folded first
        {"SUPERXXXMODE", true},     // inside a longer word still counts
        {"Perfil 傻逼 1", true},    // non-Latin parts
        {"Configuração rápida", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsNameForbidden(c.name), c.forbidden) << c.name;
}

// Only an exact "Profile N" counts as taken. "Profile 1 " with a trailing space and a bare
// "Profile" leave 1 free, and a gap at 1 is used before 3.
TEST(NameRules, UniqueNamesTakeTheFirstFreeNumber) {
    const struct {
        std::vector<std::string> existing;
        const char* expected;
    } cases[] = {
        {{}, "Profile 1"},
        {{"Profile 1", "Profile 2"}, "Profile 3"},
        {{"Profile 2"}, "Profile 1"},
        {{"profile 1"}, "Profile 1"},  // the comparison keeps case
        {{"Profile 1 ", "Profile"}, "Profile 1"},
    };
    for (const auto& c : cases) EXPECT_EQ(MakeUniqueName("Profile", c.existing), c.expected);

    std::vector<std::string> full;
    for (int n = 1; n <= 1000; ++n) full.push_back("Macro " + std::to_string(n));
    // With Macro 1 to Macro 1000 all taken, no number in range is free.
    EXPECT_EQ(MakeUniqueName("Macro", full), "Macro 1000") << "past 1000 the last text tried is returned";
}

}  // namespace
}  // namespace kv

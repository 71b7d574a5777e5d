// Which languages the settings page offers and which one a start uses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/LanguageTexts.h"
#include "settings/LanguageChoices.h"
#include "tests/support/TempDir.h"

namespace kv {
namespace {

// Turns choices into plain (id, name) pairs, so the expected lists can be written as literals and
// compared with EXPECT_EQ.
std::vector<std::pair<int, std::string>> Pairs(const std::vector<LanguageChoices::Choice>& choices) {
    std::vector<std::pair<int, std::string>> pairs;
    for (const auto& c : choices) pairs.emplace_back(c.id, c.name);
    return pairs;
}

TEST(LanguageChoicesTest, EveryShippedFileIsOffered) {
    const auto shipped = LanguageChoices::Find(std::string(KEYVANE_SOURCE_DIR) + "/data/");
    EXPECT_EQ(Pairs(shipped),
              (std::vector<std::pair<int, std::string>>{{1033, "English"}, {1046, "Português brasileiro"}}));

    // A file added is a language more; files that are no language file are not.
    test::TempDir dir("kv-languages");
    std::filesystem::create_directories(dir.path() + "/language");
    std::ofstream(dir.path() + "/language/2052.lan") << "[KB.DIALOG]\n459=简体中文\n";
    std::ofstream(dir.path() + "/language/3082.lan") << "[KB.DIALOG]\n150=Idioma\n";  // no name: its number
    std::ofstream(dir.path() + "/language/readme.lan") << "[KB.DIALOG]\n459=x\n";
    std::ofstream(dir.path() + "/language/1031.txt") << "[KB.DIALOG]\n459=Deutsch\n";
    // readme.lan (a name that is not a number) and 1031.txt (the wrong extension) are not offered.
    // 3082 has no key 459, so its name is its number.
    EXPECT_EQ(Pairs(LanguageChoices::Find(dir.path() + "/")),
              (std::vector<std::pair<int, std::string>>{{3082, "3082"}, {2052, "简体中文"}}));
    // A folder that does not exist yields an empty list.
    EXPECT_TRUE(LanguageChoices::Find(dir.path() + "/none/").empty());
}

TEST(LanguageChoicesTest, StartLanguage) {
    const std::vector<LanguageChoices::Choice> shipped = {{1033, "English"}, {1046, "Português brasileiro"}};
    EXPECT_EQ(LanguageChoices::ForFirstStart(true), kLanguagePortuguese);
    EXPECT_EQ(LanguageChoices::ForFirstStart(false), kLanguageEnglish);
    EXPECT_EQ(LanguageChoices::ForStart(1033, shipped), 1033);
    EXPECT_EQ(LanguageChoices::ForStart(1046, shipped), 1046);
    // ForStart keeps an id only if it is among the choices; 2052, which has no file, and 0 both
    // give 1046 here.
    EXPECT_EQ(LanguageChoices::ForStart(2052, shipped), 1046) << "no file for it";
    EXPECT_EQ(LanguageChoices::ForStart(0, shipped), 1046);
}

}  // namespace
}  // namespace kv

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/Paths.h"
#include "platform/Settings.h"

namespace fs = std::filesystem;

namespace {
fs::path TempDir() {
    char tmpl[] = "/tmp/kv-platform-XXXXXX";
    return fs::path(mkdtemp(tmpl));
}
}  // namespace

TEST(Paths, DataRootFollowsXdgDataHomeAndFoldersAreCreatedWithParents) {
    const fs::path dir = TempDir();
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
    const std::string root = kv::Paths::DataRoot("Keyvane");
    EXPECT_EQ(root, dir.string() + "/Keyvane Files/");
    EXPECT_TRUE(kv::Paths::CreateFolderWithParents(root + "db"));
    EXPECT_TRUE(fs::is_directory(root + "db"));
    EXPECT_TRUE(kv::Paths::CreateFolderWithParents(root + "db")) << "an existing folder is success";
    // A file in the way cannot become a folder.
    std::ofstream(dir / "plain").put('x');
    EXPECT_FALSE(kv::Paths::CreateFolderWithParents((dir / "plain" / "sub").string()));
    unsetenv("XDG_DATA_HOME");
    fs::remove_all(dir);
}

TEST(Paths, ExecutableDirIsTheFolderOfThisProgram) {
    const std::string dir = kv::Paths::ExecutableDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    EXPECT_TRUE(fs::exists(dir + "tests_platform"));
}

TEST(Settings, StoredValuesReadAsTheProgramWroteThem) {
    const fs::path dir = TempDir();
    const std::string file = (dir / "Keyvane.conf").string();
    struct Case {
        const char* stored;  // raw INI line, or nullptr for a missing value
        int expected;
    };
    const Case cases[] = {{nullptr, 0}, {"LCID=", 0}, {"LCID=abc", 0}, {"LCID=1033", 1033}, {"LCID=\"2052\"", 2052}};
    for (const Case& c : cases) {
        {
            std::ofstream out(file, std::ios::trunc);
            out << "[General]\n";
            if (c.stored) out << c.stored << "\n";
        }
        auto s = kv::Settings::AtPath(file);
        EXPECT_EQ(s.ReadLanguage(), c.expected) << (c.stored ? c.stored : "(missing)");
    }
    {
        auto s = kv::Settings::AtPath(file);
        s.WriteLanguage(1046);
        s.WriteExitMode(2);
    }
    auto again = kv::Settings::AtPath(file);
    EXPECT_EQ(again.ReadLanguage(), 1046);
    EXPECT_EQ(again.ReadExitMode(), 2);
    fs::remove_all(dir);
}

/*
 * Checks how DataFolder finds the folder that holds config.xml. Each case rebuilds a usr tree
 * under a fresh temporary root and places files where the case says. It then compares what Find
 * returns for the executable folder, given with and without a trailing slash. A second test checks
 * ExecutableDir against the running program's /proc/self/exe link.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "model/DataFolder.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// A fresh tree <root>/usr/bin with config.xml files (or folders of that name) where a case
// puts them.
class DataFolderTree : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable buffer;
        // afterwards it holds the created name. A null return stops the test before root_ is used.
        std::string pattern = (fs::temp_directory_path() / "kv-datafolder-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "usr" / "bin");
    }
    void TearDown() override { fs::remove_all(root_); }

    void PutFile(const std::string& rel) {
        fs::create_directories((root_ / rel).parent_path());
        // The test only needs the file to exist; its text is never read here.
        std::ofstream(root_ / rel) << "<config/>";
    }
    std::string At(const std::string& rel) const { return (root_ / rel).string(); }

    fs::path root_;
};

TEST_F(DataFolderTree, PrefersBesideTheExecutableThenTheInstalledShareFolder) {
    struct Case {
        const char* name;
        const char* beside;     // file put in usr/bin, or ""
        const char* installed;  // file put in usr/share/keyvane, or ""
        const char* expected;   // folder under the root, ending in '/'
    };
    const Case cases[] = {
        {"build tree", "usr/bin/config.xml", "", "usr/bin/"},
        {"installed tree", "", "usr/share/keyvane/config.xml", "usr/share/keyvane/"},
        {"both: the build tree wins", "usr/bin/config.xml", "usr/share/keyvane/config.xml", "usr/bin/"},
        {"neither: named beside the executable", "", "", "usr/bin/"},
        // Only a file counts; another program's share folder is not ours.
        {"a folder named config.xml", "", "usr/share/keyvane/config.xml/x", "usr/bin/"},
        {"another program's share folder", "", "usr/share/other/config.xml", "usr/bin/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Wiping and recreating usr between cases keeps an earlier case's files from deciding a
        // later one, and usr/bin must exist again as the executable folder.
        fs::remove_all(root_ / "usr");
        fs::create_directories(root_ / "usr" / "bin");
        if (*c.beside) PutFile(c.beside);
        if (*c.installed) PutFile(c.installed);
        // Both spellings must give the same folder ending in '/', e.g. root/usr/bin and
        // root/usr/bin/ both give root/usr/bin/ when no installed file wins.
        EXPECT_EQ(DataFolder::Find(At("usr/bin")), At(c.expected));
        EXPECT_EQ(DataFolder::Find(At("usr/bin/")), At(c.expected));
    }
}

TEST(DataFolder, ExecutableDirIsTheTestProgramsFolder) {
    const std::string dir = DataFolder::ExecutableDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    EXPECT_TRUE(fs::is_regular_file(fs::read_symlink("/proc/self/exe")));
    // Because dir ends in '/', appending "x" makes parent_path drop just that name, leaving dir
    // without its slash to compare with the executable's folder.
    EXPECT_EQ(fs::path(dir + "x").parent_path(), fs::read_symlink("/proc/self/exe").parent_path());
}

}  // namespace
}  // namespace kv

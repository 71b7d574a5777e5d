/*
 * Checks how kv::Paths picks per-user data, config and runtime folders from the XDG variables and
 * HOME, how it creates folders, and how kv::Settings reads and writes its INI file. Each case sets
 * the variables through ScopedEnv objects for their lifetime, works inside a fresh TempDir, and
 * compares the returned strings and the permission bits read by ModeOf. Expected paths are written
 * with a "<tmp>" prefix that Environment::Value replaces with the real temporary folder, so the
 * case tables do not depend on where TempDir lands.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/Paths.h"
#include "platform/Settings.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/Spawn.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using kv::test::ScopedEnv;
using kv::test::TempDir;

namespace {

// Returns only the permission bits of the path itself, since lstat does not follow a final
// symlink. The 07777 returned on failure equals none of the modes checked (0700, 0755), so a
// missing path fails the comparison.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 07777;
}

// Sets XDG_DATA_HOME, XDG_CONFIG_HOME and HOME for its lifetime; "<tmp>" in a value
// stands for a fresh folder.
struct Environment {
    Environment(const TempDir& tmp, const char* data, const char* config, const char* home)
        : data_("XDG_DATA_HOME", Value(tmp, data)),
          config_("XDG_CONFIG_HOME", Value(tmp, config)),
          home_("HOME", Value(tmp, home)) {}
    // A nullptr becomes nullopt, which the "nothing set" cases pass to ScopedEnv for an unset
    // variable. Values such as "data" or "" pass through unchanged.
    static std::optional<std::string> Value(const TempDir& tmp, const char* v) {
        if (!v) return std::nullopt;
        std::string s = v;
        // rfind at position 0 matches only a leading "<tmp>", and substr(5) drops those five
        // characters. For example, "<tmp>/data/" becomes tmp.path() + "/data/".
        if (s.rfind("<tmp>", 0) == 0) s = tmp.path() + s.substr(5);
        return s;
    }
    ScopedEnv data_, config_, home_;
};

}  // namespace

TEST(Paths, UserFoldersFollowXdgThenHomeAndNeverFallBackToASharedFolder) {
    struct Case {
        const char* name;
        const char* xdgData;
        const char* xdgConfig;
        const char* home;
        const char* dataRoot;  // expected, "<tmp>" as above; "" for none
        const char* configHome;
    };
    // Relative or empty XDG values fall back to the HOME-based folders. An empty or relative HOME
    // gives "" for both folders, never some shared default.
    const Case cases[] = {
        {"XDG set", "<tmp>/data", "<tmp>/config", "<tmp>/home", "<tmp>/data/Keyvane Files/", "<tmp>/config/"},
        {"XDG with trailing slash", "<tmp>/data/", "<tmp>/config/", nullptr, "<tmp>/data/Keyvane Files/",
         "<tmp>/config/"},
        {"only HOME", nullptr, nullptr, "<tmp>/home", "<tmp>/home/.local/share/Keyvane Files/", "<tmp>/home/.config/"},
        {"relative XDG is ignored", "data", "config", "<tmp>/home", "<tmp>/home/.local/share/Keyvane Files/",
         "<tmp>/home/.config/"},
        {"empty XDG is ignored", "", "", "<tmp>/home", "<tmp>/home/.local/share/Keyvane Files/", "<tmp>/home/.config/"},
        {"nothing set", nullptr, nullptr, nullptr, "", ""},
        {"empty HOME", nullptr, nullptr, "", "", ""},
        {"relative HOME", nullptr, nullptr, "home", "", ""},
    };
    TempDir tmp("kv-paths");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Environment env(tmp, c.xdgData, c.xdgConfig, c.home);
        std::string error;
        const std::string root = kv::Paths::DataRoot("Keyvane", &error);
        // Dereferencing is valid because no expected field is nullptr. The "" for none passes
        // through Value unchanged.
        EXPECT_EQ(root, *Environment::Value(tmp, c.dataRoot));
        EXPECT_EQ(kv::Paths::ConfigHome(), *Environment::Value(tmp, c.configHome));
        // The error text is expected exactly when no data root was found, and it must be left
        // empty otherwise.
        if (root.empty())
            EXPECT_EQ(error, "HOME is not set; cannot find the data folder");
        else
            EXPECT_EQ(error, "");
    }
}

TEST(Paths, FoldersAreCreatedWithParentsForTheUserOnly) {
    TempDir dir("kv-paths");
    // With the umask at 0, a 0700 result shows that the code asked for 0700 itself. The umask is
    // process-wide, so it is put back right after the one call.
    const mode_t previous = ::umask(0);  // the modes must come from the creation, not the umask
    const std::string root = dir.path() + "/share/Keyvane Files/";
    const bool created = kv::Paths::CreateFolderWithParents(root + "db");
    ::umask(previous);
    ASSERT_TRUE(created);
    // Every level the call had to create, parents included, must be private to the user.
    for (const std::string& folder : {dir.path() + "/share", root, root + "db"})
        EXPECT_EQ(ModeOf(folder), 0700u) << folder;
    EXPECT_TRUE(kv::Paths::CreateFolderWithParents(root + "db")) << "an existing folder is success";
    EXPECT_TRUE(kv::Paths::CreateFolderWithParents(root + "db/")) << "a trailing slash is the same folder";

    // Folders that already existed keep their mode.
    ::chmod(dir.path().c_str(), 0755);
    // Creating a child must not tighten the 0755 that its existing parent already has.
    EXPECT_TRUE(kv::Paths::CreateFolderWithParents(dir.path() + "/other"));
    EXPECT_EQ(ModeOf(dir.path()), 0755u);

    // A file in the way cannot become a folder.
    std::ofstream(dir.path() + "/plain").put('x');
    // The call fails because "plain" is a regular file. An empty path is also a failure, not the
    // current folder.
    EXPECT_FALSE(kv::Paths::CreateFolderWithParents(dir.path() + "/plain/sub"));
    EXPECT_FALSE(kv::Paths::CreateFolderWithParents(""));
}

TEST(Paths, PrivateRuntimeDirIsTheUsersOwnOrNone) {
    enum class Runtime { Unset, Private, Shared, Relative };
    enum class Expect { Runtime, Cache, HomeCache, None };
    struct Case {
        const char* name;
        Runtime runtime;
        bool cacheSet;
        bool homeSet;
        Expect expect;
    };
    // A folder with mode 01777 (world-writable, sticky) or a relative XDG_RUNTIME_DIR is rejected.
    // The result then falls back to "Keyvane-runtime/" under the cache folder, then under
    // HOME/.cache, then to "".
    const Case cases[] = {
        {"runtime folder of the user's own", Runtime::Private, true, true, Expect::Runtime},
        {"runtime folder open to others", Runtime::Shared, true, true, Expect::Cache},
        {"relative runtime folder", Runtime::Relative, true, true, Expect::Cache},
        {"no runtime folder", Runtime::Unset, true, true, Expect::Cache},
        {"no runtime folder, no cache variable", Runtime::Unset, false, true, Expect::HomeCache},
        {"nothing set", Runtime::Unset, false, false, Expect::None},
        {"shared runtime folder, nothing else", Runtime::Shared, false, false, Expect::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp("kv-runtime");
        // mkdir modes pass through the umask, so the shared folder is chmod'ed afterwards to be
        // sure it is open to others.
        const std::string priv = tmp.path() + "/private", shared = tmp.path() + "/shared";
        ::mkdir(priv.c_str(), 0700);
        ::mkdir(shared.c_str(), 0777);
        ::chmod(shared.c_str(), 01777);
        std::optional<std::string> runtime;
        if (c.runtime == Runtime::Private) runtime = priv;
        if (c.runtime == Runtime::Shared) runtime = shared;
        if (c.runtime == Runtime::Relative) runtime = "run";
        ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime);
        ScopedEnv cacheEnv("XDG_CACHE_HOME", c.cacheSet ? std::optional(tmp.path() + "/cache") : std::nullopt);
        ScopedEnv homeEnv("HOME", c.homeSet ? std::optional(tmp.path() + "/home") : std::nullopt);

        // The array is ordered like the Expect enumerators, so static_cast<int>(c.expect) picks
        // the entry: Runtime maps to 0, Cache to 1, HomeCache to 2 and None to 3.
        const std::string expected[] = {priv + "/", tmp.path() + "/cache/Keyvane-runtime/",
                                        tmp.path() + "/home/.cache/Keyvane-runtime/", ""};
        const std::string dir = kv::Paths::PrivateRuntimeDir("Keyvane");
        EXPECT_EQ(dir, expected[static_cast<int>(c.expect)]);
        // Whichever folder is returned, including one just created in the cache, must end up as
        // 0700.
        if (!dir.empty()) {
            EXPECT_EQ(ModeOf(dir), 0700u);
        }
    }
}

TEST(Paths, RuntimeFolderInTheCacheThatOthersCanEnterIsRefused) {
    TempDir tmp("kv-runtime");
    ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    ScopedEnv cache("XDG_CACHE_HOME", tmp.path());
    // This folder is made open to others before the call, and the chmod sets 0755 whatever the
    // umask removed.
    ASSERT_EQ(::mkdir((tmp.path() + "/Keyvane-runtime").c_str(), 0755), 0);
    ::chmod((tmp.path() + "/Keyvane-runtime").c_str(), 0755);
    // An existing folder that is too open is refused, not tightened, as the mode check below
    // confirms.
    EXPECT_EQ(kv::Paths::PrivateRuntimeDir("Keyvane"), "");
    EXPECT_EQ(ModeOf(tmp.path() + "/Keyvane-runtime"), 0755u) << "left as it was";
}

TEST(Paths, ExecutableDirIsTheFolderOfThisProgram) {
    const std::string dir = kv::Paths::ExecutableDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    // "tests_platform" is the name of this test program, so the returned folder must be the one
    // holding it.
    EXPECT_TRUE(fs::exists(dir + "tests_platform"));
}

TEST(Settings, StoredValuesReadAsTheProgramWroteThem) {
    TempDir dir("kv-settings");
    const std::string file = dir.path() + "/Keyvane.conf";
    struct Case {
        const char* stored;  // raw INI line, or nullptr for a missing value
        int expected;
    };
    // A missing value, an empty value and a non-numeric value all read as 0, and a quoted number
    // is read without its quotes.
    const Case cases[] = {{nullptr, 0}, {"LCID=", 0}, {"LCID=abc", 0}, {"LCID=1033", 1033}, {"LCID=\"2052\"", 2052}};
    for (const Case& c : cases) {
        {
            // Truncating gives each case a file holding only the section header and the one line,
            // and closing the inner block flushes it before it is read.
            std::ofstream out(file, std::ios::trunc);
            out << "[General]\n";
            if (c.stored) out << c.stored << "\n";
        }
        auto s = kv::Settings::AtPath(file);
        EXPECT_EQ(s.ReadLanguage(), c.expected) << (c.stored ? c.stored : "(missing)");
    }
    EXPECT_EQ(kv::Settings::AtPath(file).ReadScreenCastToken(), "");
    {
        // The values are checked through a new object created after s is destroyed, so they must
        // have reached the file.
        auto s = kv::Settings::AtPath(file);
        s.WriteLanguage(1046);
        s.WriteExitMode(2);
        s.WriteScreenCastToken("5f1c_restore");
    }
    auto again = kv::Settings::AtPath(file);
    EXPECT_EQ(again.ReadLanguage(), 1046);
    EXPECT_EQ(again.ReadExitMode(), 2);
    EXPECT_EQ(again.ReadScreenCastToken(), "5f1c_restore");
    // A second object on the same file (the screen's thread has its own) sees the new token.
    kv::Settings::AtPath(file).WriteScreenCastToken("next_token");
    EXPECT_EQ(kv::Settings::AtPath(file).ReadScreenCastToken(), "next_token");
}

TEST(Settings, FileLivesInTheConfigFolderAndWithoutOneNothingIsWritten) {
    TempDir dir("kv-settings");
    {
        Environment env(dir, nullptr, "<tmp>/config", nullptr);
        kv::Settings s("Keyvane");
        EXPECT_EQ(s.FilePath(), dir.path() + "/config/Keyvane/Keyvane.conf");
        s.WriteLanguage(1033);
        EXPECT_EQ(kv::Settings("Keyvane").ReadLanguage(), 1033);
    }
    // With none of the variables set there is no config folder.
    Environment env(dir, nullptr, nullptr, nullptr);
    const fs::path cwd = fs::current_path();
    // If the code fell back to a relative path, the file would appear in dir, and the check below
    // would catch it.
    fs::current_path(dir.path());  // a relative fallback would land here
    kv::Settings s("Keyvane");
    s.WriteLanguage(1033);
    s.WriteExitMode(1);
    fs::current_path(cwd);
    EXPECT_EQ(s.FilePath(), "");
    // Without a usable file, ReadLanguage gives 1046 while ReadExitMode gives 0.
    EXPECT_EQ(s.ReadLanguage(), 1046) << "as for a file that cannot be used";
    EXPECT_EQ(s.ReadExitMode(), 0);
    EXPECT_FALSE(fs::exists(dir.path() + "/Keyvane"));
    // "/.config/Keyvane" is what an empty HOME joined with "/.config" would produce.
    EXPECT_FALSE(fs::exists("/.config/Keyvane"));
}

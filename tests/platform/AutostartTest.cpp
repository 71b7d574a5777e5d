// The autostart entry: its Exec value for awkward paths, and the file as the desktop's
// validator sees it, created and removed under $XDG_CONFIG_HOME.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/Autostart.h"
#include "platform/Paths.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/Spawn.h"
#include "tests/support/TempDir.h"

namespace kv {
namespace {

TEST(AutostartTest, ExecValues) {
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/keyvane", "/usr/bin/keyvane"},           {"/opt/Key vane/keyvane", "\"/opt/Key vane/keyvane\""},
        {"/opt/a$b/keyvane", "\"/opt/a\\\\$b/keyvane\""},   {"/opt/100%/keyvane", "/opt/100%%/keyvane"},
        {"/opt/a\"b/keyvane", "\"/opt/a\\\\\"b/keyvane\""}, {"/opt/a\\b/keyvane", "\"/opt/a\\\\\\\\b/keyvane\""},
    };
    for (const auto& [path, value] : cases) EXPECT_EQ(Autostart::ExecValue(path), value) << path;
}

TEST(AutostartTest, EntryIsCreatedWhereXdgSaysValidAndRemoved) {
    test::TempDir home("kv-autostart");
    // Points the config home into the temp folder so the entry is written there. The ASSERT checks
    // that Paths reads the variable and adds a trailing slash.
    test::ScopedEnv config("XDG_CONFIG_HOME", home.path() + "/cfg");
    ASSERT_EQ(Paths::ConfigHome(), home.path() + "/cfg/");
    Autostart autostart("Keyvane", Paths::ConfigHome());
    EXPECT_EQ(autostart.EntryPath(), home.path() + "/cfg/autostart/Keyvane.desktop");
    EXPECT_FALSE(autostart.Enabled());
    // The second path has both a space and a %, so the validator also sees the quoted and escaped
    // Exec form.
    for (const std::string exe : {"/usr/bin/keyvane", "/opt/My Keyboard 100%/keyvane"}) {
        ASSERT_TRUE(autostart.Enable(exe));
        EXPECT_TRUE(autostart.Enabled());
        const test::ToolResult check = test::RunTool({"/usr/bin/desktop-file-validate", autostart.EntryPath()});
        EXPECT_EQ(check.code, 0) << exe << ": " << check.out;
        EXPECT_TRUE(check.out.empty()) << check.out;
    }
    // After the enables, no EntryPath + ".part" file may remain next to the entry.
    EXPECT_FALSE(std::filesystem::exists(autostart.EntryPath() + ".part"));
    ASSERT_TRUE(autostart.Disable());
    EXPECT_FALSE(autostart.Enabled());
    EXPECT_TRUE(autostart.Disable()) << "removing what is not there is no failure";
    // With an empty config home there is nowhere to put the entry, so Enable must fail.
    EXPECT_FALSE(Autostart("Keyvane", "").Enable("/usr/bin/keyvane")) << "no config folder, no entry";
}

}  // namespace
}  // namespace kv

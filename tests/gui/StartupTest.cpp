// Start-up refusals of the real program, before any window.
#include <gtest/gtest.h>

#include "tests/support/ScopedEnv.h"
#include "tests/support/Spawn.h"
#include "tests/support/TempDir.h"

namespace kv::test {
namespace {

TEST(Startup, WithoutHomeTheProgramSaysWhyAndExitsWithAnError) {
    TempDir runtime("kv-runtime");  // its own runtime folder, so no running instance is found
    ScopedEnv home("HOME", std::nullopt), data("XDG_DATA_HOME", std::nullopt), config("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.path());
    ScopedEnv platform("QT_QPA_PLATFORM", "offscreen");
    ScopedEnv asan("ASAN_OPTIONS", "detect_leaks=0");
    // A program that did start would run until the deadline and end with 124.
    const ToolResult r = RunTool({"timeout", "60", std::string(KEYVANE_BIN_DIR) + "/keyvane"});
    EXPECT_EQ(r.code, 2) << r.out;
    EXPECT_NE(r.out.find("keyvane: HOME is not set; cannot find the data folder"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace kv::test

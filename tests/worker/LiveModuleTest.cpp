// The live module: the one built beside the test makes the engines; anything else at its
// path is refused with the reason, and nothing is made.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "lighting/LiveModule.h"
#include "tests/support/TempDir.h"

namespace kv::test {
namespace {

TEST(LiveModuleTest, TheModuleBesideTheProgramMakesTheEngines) {
    LiveModule module;
    std::unique_ptr<IScreenEngine> screen = module.MakeScreen({});
    ASSERT_NE(screen, nullptr) << module.Error();
    EXPECT_FALSE(screen->Active());
    EXPECT_FALSE(screen->Available());  // nothing before Start
    EXPECT_EQ(module.Error(), "");
}

// Another shared object than ours: the C library, wherever this system keeps it.
std::string ForeignLibrary() {
    Dl_info info{};
    EXPECT_NE(::dladdr(reinterpret_cast<void*>(&::strlen), &info), 0);
    return info.dli_fname ? info.dli_fname : "";
}

TEST(LiveModuleTest, WhatIsNotTheModuleIsRefusedWithTheReason) {
    TempDir dir;
    const std::string text = dir.path() + "/keyvane-live.so";
    std::ofstream(text) << "not a module\n";
    struct Case {
        std::string path;
        std::string says;
    };
    const Case cases[] = {
        {dir.path() + "/missing/keyvane-live.so", "No such file"},
        {text, "keyvane-live.so"},
        {ForeignLibrary(), "belongs to another version of Keyvane"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        LiveModule module(c.path);
        EXPECT_EQ(module.Error(), "");  // nothing tried yet
        EXPECT_EQ(module.MakeScreen({}), nullptr);
        EXPECT_EQ(module.MakeMusic([](std::span<const int16_t>) {}), nullptr);
        EXPECT_NE(module.Error().find("The music and screen modes cannot be loaded"), std::string::npos);
        EXPECT_NE(module.Error().find(c.says), std::string::npos) << module.Error();
    }
}

}  // namespace
}  // namespace kv::test

// The window follows the keyboard the user has: the only one plugged in becomes the current
// model, a choice made on the home page stays while its keyboard is there, and the model used
// last is the one the next start begins with.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "tests/gui/Answers.h"
#include "tests/gui/GuiSession.h"
#include "tests/support/KbsimProcess.h"
#include "tests/support/TempDir.h"

namespace kv::test {
namespace {

constexpr int kK7 = 201;
constexpr int kK3 = 100;

class ModelFollowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(DisplayReady()) << "no X server or Wayland compositor"; }

    std::unique_ptr<KeyvaneProcess> Start() {
        auto app = std::make_unique<KeyvaneProcess>(home.path(), sim.path());
        EXPECT_TRUE(app->Ready());
        return app;
    }
    // The model is current, its keyboard's pages are in front and its store's reload is done.
    static bool Settled(const KeyvaneProcess& app, int deviceType) {
        return WaitUntil(
            [&] {
                auto s = app.State();
                return ModelLoaded(s, deviceType) && s["present"] == "1";
            },
            std::chrono::seconds(10));
    }
    static std::string Picture(const KeyvaneProcess& app) { return app.Ask("picture main 67"); }
    std::string Db(const std::string& model) const {
        return home.path() + "/data/Keyvane Files/db/" + model + "_data_v1.db";
    }
    std::string Conf() const {
        std::ifstream in(home.path() + "/config/Keyvane/Keyvane.conf");
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    TempDir home{"kv-follow-home"};
    TempDir sim{"kv-follow-sim"};
};

TEST_F(ModelFollowTest, AFreshUserWithOnlyAK3GetsTheK3AndTheNextStartBeginsWithIt) {
    {
        KbsimProcess k3(sim.path(), kK3, 0, "kb0");
        ASSERT_TRUE(k3.Ready());
        auto app = Start();
        ASSERT_TRUE(Settled(*app, kK3)) << app->Ask("state");
        EXPECT_TRUE(std::filesystem::exists(Db("Keyvane K3")));
        EXPECT_EQ(Picture(*app).rfind("image=keyboard/kv100.png keys=", 0), 0u) << Picture(*app);
        EXPECT_NE(Conf().find("device_type=100"), std::string::npos) << Conf();
        EXPECT_EQ(KeyvaneProcess::RunOnce(home.path(), {"--quit"}), 0);
        EXPECT_EQ(app->WaitExit(), 0);
    }
    // No keyboard at all: the K3 is the model from the start, and the K7's store is never
    // opened.
    std::filesystem::remove(Db("Keyvane K7"));
    auto app = Start();
    EXPECT_EQ(app->State()["device_type"], "100");
    ASSERT_TRUE(WaitUntil([&] { return std::stoi("0" + app->State()["run"]) >= 2; }));
    EXPECT_EQ(app->State()["device_type"], "100");
    EXPECT_EQ(app->State()["present"], "0");
    EXPECT_FALSE(std::filesystem::exists(Db("Keyvane K7")));
}

TEST_F(ModelFollowTest, AK3SwappedForAK7BringsTheK7) {
    KbsimProcess k3(sim.path(), kK3, 0, "kb0");
    KbsimProcess k7(sim.path(), kK7, 0, "kb1", {"--unplugged"});
    ASSERT_TRUE(k3.Ready() && k7.Ready());
    auto app = Start();
    ASSERT_TRUE(Settled(*app, kK3)) << app->Ask("state");
    ASSERT_TRUE(k3.Unplug());
    ASSERT_TRUE(WaitUntil([&] { return app->State()["present"] == "0"; }, std::chrono::seconds(10)));
    ASSERT_TRUE(k7.Plug());
    ASSERT_TRUE(Settled(*app, kK7)) << app->Ask("state");
    EXPECT_EQ(Picture(*app).rfind("image=keyboard/kv201.png keys=", 0), 0u) << Picture(*app);
    EXPECT_NE(Conf().find("device_type=201"), std::string::npos) << Conf();
}

TEST_F(ModelFollowTest, WithBothPluggedInTheUsersChoiceStays) {
    KbsimProcess k7(sim.path(), kK7, 0, "kb0");
    KbsimProcess k3(sim.path(), kK3, 0, "kb1");
    ASSERT_TRUE(k7.Ready() && k3.Ready());
    auto app = Start();
    // Both there: the current model (the catalogue's first) stays.
    ASSERT_TRUE(Settled(*app, kK7)) << app->Ask("state");
    ASSERT_TRUE(ChooseSecondModel(*app, kK3)) << app->Ask("state");
    ASSERT_TRUE(Settled(*app, kK3)) << app->Ask("state");

    // The other keyboard comes and goes; the choice holds while its keyboard is there.
    for (const bool plugged : {false, true}) {
        const uint64_t before = JobsDone(*app);
        ASSERT_TRUE(plugged ? k7.Plug() : k7.Unplug());
        ASSERT_TRUE(WaitUntil([&] { return JobsDone(*app) > before && app->State()["jobs"] == "0"; }));
        ASSERT_TRUE(Settled(*app, kK3)) << app->Ask("state");
    }
    EXPECT_NE(Conf().find("device_type=100"), std::string::npos) << Conf();
}

}  // namespace
}  // namespace kv::test

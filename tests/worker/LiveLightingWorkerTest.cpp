// The music and screen modes with every thread they have, as the program runs them: the device
// worker's live step, the music frame loop, the recording thread, the screen sampler and a
// "page" publishing its selections meanwhile, against a private sound server, an X server of
// the test's own and the simulated keyboard. Built for ThreadSanitizer too.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "device/KeyboardCommands.h"
#include "device/LegacyCommands.h"
#include "lighting/LiveLighting.h"
#include "model/KeyboardModelLoader.h"
#include "store/ProfileStore.h"
#include "tests/support/KbsimProcess.h"
#include "tests/support/PulseServer.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/XvfbServer.h"
#include "tests/worker/NoModelView.h"
#include "tests/worker/WorkerRig.h"

namespace kv::test {
namespace {

// A number field of one object of the simulator's state ("live", "music", ...), -1 when absent.
long Field(const std::string& state, const std::string& object, const std::string& field) {
    // The key includes the opening brace, so it matches only an object of that name, not a plain
    // field with the same name.
    const auto at = state.find("\"" + object + "\":{");
    if (at == std::string::npos) return -1;
    const auto f = state.find("\"" + field + "\":", at);
    // A field found past the object's first closing brace belongs to a later object, so it counts
    // as absent.
    if (f == std::string::npos || f > state.find('}', at)) return -1;
    // Skips the opening quote, the name, the closing quote and the colon (size + 3). For
    // "frames":42, stol reads 42 and stops at the next non-digit.
    return std::stol(state.substr(f + field.size() + 3));
}

// The colour (0x00BBGGRR) of a light position in the simulator's last live frame.
uint32_t LiveColour(const std::string& state, int position) {
    const auto at = state.find("\"last_frame\":\"");
    if (at == std::string::npos) return 0xFFFFFFFFu;
    // 14 is the length of the "last_frame":" prefix; the hex text runs up to the next quote.
    const std::string hex = state.substr(at + 14, state.find('"', at + 14) - at - 14);
    // Each position takes six hex digits. A frame too short for this position gives the same
    // all-ones marker as a missing frame, and no 0x00BBGGRR colour can equal it.
    if (hex.size() < static_cast<size_t>(6 * (position + 1))) return 0xFFFFFFFFu;
    uint32_t colour = 0;
    // Pairs come as red, green, blue, and pair i goes to byte i, so "ff0000" becomes 0x0000FF.
    for (int i = 0; i < 3; ++i)
        colour |=
            static_cast<uint32_t>(std::stoul(hex.substr(static_cast<size_t>(6 * position + 2 * i), 2), nullptr, 16))
            << (8 * i);
    return colour;
}

class LiveLightingWorkerTest : public ::testing::Test {
protected:
    // The layout's model takes the test's device type. LiveLighting streams frames through the
    // legacy commands and hands music samples to the current commands. Refresh steps the worker by
    // hand, so it comes before Start, leaving the hand step as the only one taking from the queue.
    void Start(int deviceType, const char* layout) {
        sim = std::make_unique<KbsimProcess>(dir.path(), deviceType, 0);
        ASSERT_TRUE(sim->Ready());
        rig = std::make_unique<WorkerRig>(dir.path());
        KeyboardModel model;
        NoModelView pictures;
        ASSERT_TRUE(LoadKeyboardLayout(std::string(KEYVANE_BIN_DIR) + "/layouts/" + layout, model, pictures));
        model.device_type = deviceType;
        rig->model.Set(std::make_shared<const KeyboardModel>(model));
        current = std::make_unique<KeyboardCommands>(rig->keyboard, store, rig->pages);
        legacy = std::make_unique<LegacyCommands>(rig->keyboard, store, rig->pages);
        live = std::make_unique<LiveLighting>(
            rig->pages,
            [this](const JobSnapshot& j, std::span<const KeyColour> colours) {
                return legacy->StreamKeyColours(j, colours);
            },
            [this](std::span<const int16_t> block) { current->OnMusicSamples(block, static_cast<int>(block.size())); });
        rig->worker.SetLiveStep(live.get());
        rig->pages.Board().SetChangeHook([this] { rig->worker.Wake(); });
        rig->Refresh();
        ASSERT_TRUE(rig->presence.State().matched);
        rig->worker.Start();
    }
    // Sets PULSE_SERVER for the process to the private server playing a tone. The music tests call
    // it before Start, so the variable is set before live lighting begins.
    void StartSound() {
        pulse = std::make_unique<PulseServer>();
        ASSERT_TRUE(pulse->Start());
        ASSERT_TRUE(pulse->PlayTone("kv_a", 1000));
        env = std::make_unique<ScopedEnv>("PULSE_SERVER", pulse->Address());
    }
    // The worker holds a raw pointer to live, so its thread is stopped, within a 10 s bound,
    // before live is destroyed.
    void TearDown() override {
        if (rig) rig->worker.Stop(std::chrono::seconds(10));
        live.reset();
    }
    void Choose(uint32_t flags) {
        rig->pages.Board().Publish([&](Selections& s) { s.light_mode_flags = flags; });
    }
    // The lighting page coming and going in front while the live step runs, as a user clicks.
    void FlipPage(int times) {
        // Visibility alternates on every publish, the lighting tab is in front on every third, and
        // the brightness changes so that each publish differs from the last.
        for (int i = 0; i < times; ++i) {
            rig->pages.Board().Publish([&](Selections& s) {
                s.window_visible = i % 2 == 0;
                s.tab = i % 3 == 0 ? Selections::kLightingTab : 1;
                s.visualizer.back_brightness = 50 + i % 50;
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    long Live(const std::string& field) const { return Field(sim->State(), "live", field); }

    // Declared first: they outlive the threads that use them.
    std::unique_ptr<PulseServer> pulse;
    std::unique_ptr<XvfbServer> x;
    std::unique_ptr<ScopedEnv> env;
    TempDir dir{"kv-live-worker"};
    ProfileStore store;  // the live paths never read it
    std::unique_ptr<KbsimProcess> sim;
    std::unique_ptr<WorkerRig> rig;
    std::unique_ptr<KeyboardCommands> current;
    std::unique_ptr<LegacyCommands> legacy;
    // Declared after current and legacy, whose methods its callbacks call, so it is destroyed
    // before them.
    std::unique_ptr<LiveLighting> live;
};

TEST_F(LiveLightingWorkerTest, TheK3FollowsATonePlayedWhileThePageComesAndGoesAndStopsWithTheMode) {
    StartSound();
    Start(100, "kv100.xml");
    Choose(Selections::kMusicMode);
    FlipPage(200);
    EXPECT_TRUE(WaitUntil([&] { return Live("frames") > 30; }, std::chrono::seconds(10))) << sim->State();

    Choose(0);
    // The 100 ms lets a frame already on its way arrive; after that, no new frame may appear in
    // 400 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const long stopped = Live("frames");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(Live("frames"), stopped) << "no frame after another mode was chosen";
}

TEST_F(LiveLightingWorkerTest, TheK7GetsMusicLevelsWhileThePageComesAndGoes) {
    StartSound();
    Start(201, "kv201.xml");
    Choose(Selections::kMusicMode);
    FlipPage(200);
    EXPECT_TRUE(WaitUntil([&] { return Field(sim->State(), "music", "reports") > 10; }, std::chrono::seconds(10)))
        << sim->State();
    // A level above 0 shows that the tone's samples reach the keyboard.
    EXPECT_TRUE(WaitUntil([&] { return Field(sim->State(), "music", "level") > 0; })) << sim->State();
}

TEST_F(LiveLightingWorkerTest, TheK3TakesTheScreensColourWhileThePageComesAndGoes) {
    constexpr int kPositionA = 59;
    x = std::make_unique<XvfbServer>();
    ASSERT_FALSE(x->Display().empty());
    env = std::make_unique<ScopedEnv>("DISPLAY", x->Display());
    Start(100, "kv100.xml");
    ASSERT_EQ(x->Run({"xsetroot", "-solid", "red"}), 0);
    Choose(Selections::kScreenMode);
    FlipPage(100);
    // Red appears as 0x0000FF in the 0x00BBGGRR form LiveColour returns, and blue as 0xFF0000.
    EXPECT_TRUE(WaitUntil([&] { return LiveColour(sim->State(), kPositionA) == 0x0000FFu; }))
        << std::hex << LiveColour(sim->State(), kPositionA);
    ASSERT_EQ(x->Run({"xsetroot", "-solid", "blue"}), 0);
    FlipPage(100);
    EXPECT_TRUE(WaitUntil([&] { return LiveColour(sim->State(), kPositionA) == 0xFF0000u; }))
        << std::hex << LiveColour(sim->State(), kPositionA);
}

}  // namespace
}  // namespace kv::test

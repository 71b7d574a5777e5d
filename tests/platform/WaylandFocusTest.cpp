// Following the application in front on a wlroots compositor: under a headless sway with Qt
// clients of different app_ids, the focus watcher names the one sway activates, each change
// once, and a storm of focus changes ends on the last one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/FocusWatcher.h"
#include "platform/KWinFocusWatcher.h"
#include "platform/WlrToplevelWatcher.h"
#include "tests/platform/WaylandSession.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/SwayServer.h"
#include "tests/support/TempDir.h"

namespace kv::test {
namespace {

TEST(WlrToplevelApp, AnAppIdIsTheWindowClassAndItsLastPartTheInstance) {
    struct Case {
        const char* app_id;
        const char* wm_class;
        const char* wm_instance;
    };
    for (const Case& c : std::vector<Case>{{"foot", "foot", ""},
                                           {"org.kde.dolphin", "org.kde.dolphin", "dolphin"},
                                           {"org.gnome.Nautilus.desktop", "org.gnome.Nautilus", "Nautilus"},
                                           {"firefox.desktop", "firefox", ""},
                                           {"", "", ""}}) {
        SCOPED_TRACE(c.app_id);
        const WindowApp app = WlrToplevelWatcher::AppOf(c.app_id);
        EXPECT_EQ(app.executable, "") << "Wayland names no process";
        EXPECT_EQ(app.wm_class, c.wm_class);
        EXPECT_EQ(app.wm_instance, c.wm_instance);
    }
}

// KWin's script lists the windows "<pid> <class>" a line, its numbers as JavaScript prints them.
TEST(KWinWindowList, EachLineIsAPidAndAClass) {
    struct Case {
        const char* lines;
        std::vector<std::pair<uint32_t, QString>> windows;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"1234 racer\n99 org.kde.dolphin", {{1234, "racer"}, {99, "org.kde.dolphin"}}},
        {"1234.0 racer", {{1234, "racer"}}},
        {"0 xterm\n\n", {{0, "xterm"}}},
        {"77 ", {{77, ""}}},
        {"-5 bad\nnan x\n1e12 huge", {{0, "bad"}, {0, "x"}, {0, "huge"}}},
        {"12 two words", {{12, "two words"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        std::vector<std::pair<uint32_t, QString>> got;
        for (const auto& w : KWinFocusWatcher::ParseWindows(QString::fromLatin1(c.lines)))
            got.emplace_back(w.pid, w.resource_class);
        EXPECT_EQ(got, c.windows);
    }
    EXPECT_NE(KWinFocusWatcher::Script(":1.42").indexOf(QLatin1String("var service = \":1.42\";")), -1);
}

TEST(WaylandFocus, WithoutACompositorFollowingIsNotAvailable) {
    GuiApp();
    TempDir runtime("kv-nowl");
    ScopedEnv dir("XDG_RUNTIME_DIR", runtime.path());
    ScopedEnv display("WAYLAND_DISPLAY", "no-compositor-here");
    FocusWatcher watcher;
    EXPECT_EQ(watcher.Supported(), FocusWatcher::Support::Unavailable);
    EXPECT_TRUE(watcher.RunningApps().empty());
    EXPECT_EQ(watcher.Active().wm_class, "");
}

class WaylandFocusTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!SwayServer::Installed()) GTEST_SKIP() << "sway is not installed (scripts/bootstrap installs it)";
        GuiApp();
        sway = std::make_unique<SwayServer>();
        ASSERT_TRUE(sway->Running()) << "sway did not start";
        runtime = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", sway->RuntimeDir());
        display = std::make_unique<ScopedEnv>("WAYLAND_DISPLAY", sway->Socket());
        // Qt names a client's app_id after its executable: copies of the plain client under
        // two names, and one under this test program's own name, whose windows are left out.
        std::vector<std::string> env = sway->Environment({"QT_QPA_PLATFORM=wayland"});
        for (const char* name : {"racer", "browser", "tests_wayland"}) {
            const std::string copy = home.path() + "/" + name;
            std::filesystem::copy_file(std::string(KEYVANE_BIN_DIR) + "/text_target", copy);
            std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
            pids.push_back(SpawnQuiet({copy, home.path() + "/" + name + ".txt", ""}, &env));
            ASSERT_GT(pids.back(), 0);
        }
        // Every window is there before the test watches: sway focuses a window as it maps.
        for (const char* name : {"racer", "browser", "tests_wayland"})
            ASSERT_TRUE(SpinUntil([&] { return sway->Command(std::string("[app_id=\"") + name + "\"] focus"); }))
                << name;
    }
    void TearDown() override {
        for (pid_t& pid : pids) EndProcess(pid);
    }

    // Asks sway to focus the client of this app_id, as a user's click does.
    void Focus(const std::string& appId) const {
        ASSERT_TRUE(sway->Command("[app_id=\"" + appId + "\"] focus")) << appId;
    }

    TempDir home{"kv-wlfocus"};
    std::unique_ptr<SwayServer> sway;
    std::unique_ptr<ScopedEnv> runtime, display;
    std::vector<pid_t> pids;
};

TEST_F(WaylandFocusTest, TheActivatedWindowsApplicationIsReportedOnceForEachChangeAndTheLastOfAStormWins) {
    FocusWatcher watcher;
    ASSERT_EQ(watcher.Supported(), FocusWatcher::Support::Wlr);
    std::vector<std::string> seen;
    QObject::connect(&watcher, &FocusWatcher::FocusChanged,
                     [&seen](const WindowApp& app) { seen.push_back(app.wm_class); });
    const auto names = [&watcher] {
        std::vector<std::string> all;
        for (const WindowApp& app : watcher.RunningApps()) all.push_back(app.wm_class);
        std::sort(all.begin(), all.end());
        return all;
    };
    ASSERT_TRUE(SpinUntil([&] {
        return names() == std::vector<std::string>{"browser", "racer"};
    })) << "both clients listed, this program's own name left out";

    Focus("racer");
    ASSERT_TRUE(SpinUntil([&] { return !seen.empty() && seen.back() == "racer"; }));
    EXPECT_EQ(watcher.Active().wm_class, "racer");
    Focus("browser");
    ASSERT_TRUE(SpinUntil([&] { return seen.back() == "browser"; }));
    EXPECT_EQ(watcher.Active().wm_class, "browser");
    // The window in front focused again is no change: the next report is the other one's.
    seen.clear();
    Focus("browser");
    Focus("racer");
    ASSERT_TRUE(SpinUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, std::vector<std::string>{"racer"});

    // A storm of 50 changes, read only once it is over: it ends on the last one.
    seen.clear();
    for (int i = 0; i < 50; ++i) Focus(i % 2 ? "racer" : "browser");
    ASSERT_TRUE(SpinUntil([&] { return seen.size() >= 50; })) << seen.size() << " changes reported";
    EXPECT_EQ(seen.back(), "racer");
    EXPECT_EQ(watcher.Active().wm_class, "racer");
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_NE(seen[i], seen[i - 1]) << "one report for each change";

    // A closed window leaves the list.
    EndProcess(pids[0]);
    EXPECT_TRUE(SpinUntil([&] { return names() == std::vector<std::string>{"browser"}; }));
}

}  // namespace
}  // namespace kv::test

// The screen sampler against Xvfbs of the test's own: the colours it reads through XShm and
// XGetImage, sampling only what changed, the activation rules, screens it cannot follow and a
// server that goes away under it.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lighting/ScreenLight.h"
#include "tests/support/PipeWireServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/XvfbServer.h"

#include <X11/Xlib.h>

namespace kv {
namespace {

using namespace std::chrono_literals;
using test::XvfbServer;

constexpr uint32_t kRed = 0x000000FF;
constexpr uint32_t kGreen = 0x0000FF00;
constexpr uint32_t kBlue = 0x00FF0000;
constexpr uint32_t kWhite = 0x00FFFFFF;

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// One request, answered: true when it made a new sample.
bool Request(ScreenLight& light) {
    const uint64_t samples = light.Samples();
    const uint64_t served = light.RequestsServed();
    light.RequestSample();
    EXPECT_TRUE(WaitUntil([&] { return light.RequestsServed() > served; })) << "request not answered";
    return light.Samples() > samples;
}

// Windows of the test's own over the root window, painted by their background colour: the
// server paints them when they are mapped or cleared, before XSync returns.
class Painter {
public:
    explicit Painter(const std::string& display) : x_(XOpenDisplay(display.c_str())) {}
    ~Painter() {
        if (x_) XCloseDisplay(x_);
    }
    bool Ok() const { return x_ != nullptr; }
    int Width() const { return DisplayWidth(x_, DefaultScreen(x_)); }
    int Height() const { return DisplayHeight(x_, DefaultScreen(x_)); }

    // A window of colour 0x00BBGGRR; its index.
    size_t Add(int x, int y, int width, int height, uint32_t colour) {
        XSetWindowAttributes a{};
        a.override_redirect = True;
        a.background_pixel = Pixel(colour);
        const Window w = XCreateWindow(x_, DefaultRootWindow(x_), x, y, width, height, 0, CopyFromParent, InputOutput,
                                       CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
        XMapWindow(x_, w);
        XSync(x_, False);
        windows_.push_back(w);
        return windows_.size() - 1;
    }
    void Repaint(size_t window, uint32_t colour) {
        XSetWindowBackground(x_, windows_[window], Pixel(colour));
        XClearWindow(x_, windows_[window]);
        XSync(x_, False);
    }
    // Four windows in the corners: red, green over blue, white.
    void Quadrants() {
        const int w = Width() / 2, h = Height() / 2;
        Add(0, 0, w, h, kRed);
        Add(w, 0, Width() - w, h, kGreen);
        Add(0, h, w, Height() - h, kBlue);
        Add(w, h, Width() - w, Height() - h, kWhite);
    }

private:
    unsigned long Pixel(uint32_t colour) {
        XColor c{};
        c.red = static_cast<unsigned short>((colour & 0xFF) * 257);
        c.green = static_cast<unsigned short>(((colour >> 8) & 0xFF) * 257);
        c.blue = static_cast<unsigned short>(((colour >> 16) & 0xFF) * 257);
        XAllocColor(x_, DefaultColormap(x_, DefaultScreen(x_)), &c);
        return c.pixel;
    }

    Display* x_;
    std::vector<Window> windows_;
};

// The quadrants' colours as the 18 x 6 keys must show them.
void ExpectQuadrants(const ScreenLight& light) {
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 18; ++x) {
            const uint32_t expected = y < 3 ? (x < 9 ? kRed : kGreen) : (x < 9 ? kBlue : kWhite);
            ASSERT_EQ(light.Cell(x, y), expected) << "key " << x << "," << y;
        }
    }
}

TEST(ScreenLight, SolidRootColoursEveryKey) {
    XvfbServer server;
    ASSERT_FALSE(server.Display().empty());
    ScreenLight light(server.Display());
    light.Start(18, 6);
    ASSERT_TRUE(light.Available()) << light.Unavailable();
    light.SetActive(true);
    struct Case {
        const char* colour;
        uint32_t cell;
    };
    // Each after the first is seen through the damage xsetroot's repaint reports.
    const Case cases[] = {{"red", kRed}, {"blue", kBlue}, {"#00ff00", kGreen}, {"#102030", 0x00302010}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        ASSERT_EQ(server.Run({"xsetroot", "-solid", c.colour}), 0);
        EXPECT_TRUE(Request(light));
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 18; ++x) ASSERT_EQ(light.Cell(x, y), c.cell) << "key " << x << "," << y;
    }
}

TEST(ScreenLight, HalvesOfTheScreenReachTheirSideOfTheKeyboard) {
    // The shared-memory capture, XGetImage where the server has no MIT-SHM, and a server
    // without DAMAGE, where every request samples.
    struct Case {
        const char* name;
        std::vector<std::string> server_arguments;
        bool still_screen_sampled;
    };
    const Case cases[] = {
        {"XShm", {}, false},
        {"XGetImage", {"-extension", "MIT-SHM"}, false},
        {"no damage", {"-extension", "DAMAGE"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XvfbServer server("640x480x24", c.server_arguments);
        ASSERT_FALSE(server.Display().empty());
        Painter painter(server.Display());
        ASSERT_TRUE(painter.Ok());
        painter.Quadrants();
        ScreenLight light(server.Display());
        light.Start(18, 6);
        ASSERT_TRUE(light.Available()) << light.Unavailable();
        light.SetActive(true);
        EXPECT_TRUE(Request(light));
        ExpectQuadrants(light);
        EXPECT_EQ(Request(light), c.still_screen_sampled);
    }
}

// One Xvfb with the quadrants on it and a sampler following it.
class ScreenLightX : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(server_.Display().empty());
        ASSERT_TRUE(painter_.Ok());
        painter_.Quadrants();
    }

    XvfbServer server_{"640x480x24"};
    Painter painter_{server_.Display()};
    ScreenLight light_{server_.Display()};
};

TEST_F(ScreenLightX, StillScreenIsSampledOnceAndEachChangeOnceMore) {
    light_.Start(18, 6);
    light_.SetActive(true);
    EXPECT_TRUE(Request(light_)) << "the first request samples";
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(Request(light_)) << "still screen, request " << i;
    EXPECT_EQ(light_.Samples(), 1u);

    painter_.Repaint(0, kBlue);
    EXPECT_TRUE(Request(light_)) << "changed screen";
    EXPECT_EQ(light_.Cell(0, 0), kBlue);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(Request(light_)) << "still again, request " << i;
    EXPECT_EQ(light_.Samples(), 2u);

    // A change in a corner is a change too.
    painter_.Add(0, 0, 4, 4, kWhite);
    EXPECT_TRUE(Request(light_));
    EXPECT_EQ(light_.Samples(), 3u);
}

TEST_F(ScreenLightX, SamplesOnlyWhileActiveAndAfreshOnEachActivation) {
    light_.Start(18, 6);
    light_.RequestSample();  // inactive: nothing to answer
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(light_.RequestsServed(), 0u);
    EXPECT_EQ(light_.Samples(), 0u);
    EXPECT_EQ(light_.Cell(0, 0), 0u);

    light_.SetActive(true);
    EXPECT_TRUE(Request(light_));
    ExpectQuadrants(light_);
    EXPECT_FALSE(Request(light_));

    // The page showed another mode and comes back: the screen is read again, unchanged or not.
    light_.SetActive(false);
    light_.SetActive(true);
    EXPECT_TRUE(Request(light_));
    EXPECT_FALSE(Request(light_));
    EXPECT_EQ(light_.Samples(), 2u);
}

TEST_F(ScreenLightX, NewCountsAreSampledAtOnceAndSpreadBeyondThePicture) {
    light_.Start(0, 6);  // ignored: nothing started
    EXPECT_FALSE(light_.Available());
    EXPECT_EQ(light_.Columns(), 0);
    light_.Start(18, 6);
    light_.SetActive(true);
    EXPECT_TRUE(Request(light_));
    EXPECT_EQ(light_.Cell(18, 0), 0u);
    EXPECT_EQ(light_.Cell(0, 6), 0u);

    light_.Start(22, 8);
    EXPECT_EQ(light_.Columns(), 22);
    EXPECT_EQ(light_.Rows(), 8);
    EXPECT_TRUE(Request(light_)) << "new counts sample even on a still screen";
    ExpectQuadrants(light_);
    for (int y = 0; y < 8; ++y)
        for (int x = 18; x < 22; ++x) EXPECT_EQ(light_.Cell(x, y), kWhite) << "column " << x << " takes 17,5";
    for (int x = 0; x < 18; ++x) {
        EXPECT_EQ(light_.Cell(x, 6), x < 9 ? kBlue : kWhite) << "row 6 repeats row 5";
        EXPECT_EQ(light_.Cell(x, 7), x < 9 ? kBlue : kWhite) << "row 7 repeats row 5";
    }
    for (int y = 0; y < 8; ++y) EXPECT_EQ(light_.Cell(22, y), 0u) << "beyond the counts";

    light_.Start(40, 12);
    EXPECT_TRUE(Request(light_));
    EXPECT_EQ(light_.Cell(29, 7), kWhite);
    EXPECT_EQ(light_.Cell(30, 0), 0u) << "outside the grid";
    EXPECT_EQ(light_.Cell(0, 8), 0u) << "outside the grid";
}

TEST_F(ScreenLightX, ReaderSeesWholeCellsWhileSamplesRun) {
    light_.Start(18, 6);
    light_.SetActive(true);
    const size_t cover = painter_.Add(0, 0, painter_.Width(), painter_.Height(), kRed);
    std::atomic<bool> stop{false};
    std::atomic<int> strange{0};
    std::atomic<uint64_t> reads{0};
    // The device worker's side: it reads the cells at its own pace, never waiting.
    std::thread reader([&] {
        while (!stop.load()) {
            const uint64_t samples = light_.Samples();
            for (int y = 0; y < ScreenLight::kRows; ++y) {
                for (int x = 0; x < ScreenLight::kColumns; ++x) {
                    const uint32_t c = light_.Cell(x, y);
                    if (c != 0 && c != kRed && c != kBlue) ++strange;
                }
            }
            if (light_.Samples() < samples) ++strange;
            ++reads;
            std::this_thread::sleep_for(200us);
        }
    });
    for (int i = 0; i < 20; ++i) {
        painter_.Repaint(cover, i % 2 ? kRed : kBlue);
        EXPECT_TRUE(Request(light_)) << "round " << i;
    }
    stop = true;
    reader.join();
    EXPECT_EQ(strange.load(), 0);
    EXPECT_GT(reads.load(), 0u);
    EXPECT_EQ(light_.Samples(), 20u);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 18; ++x) ASSERT_EQ(light_.Cell(x, y), kRed);
}

// Sets one environment variable (or removes it) for the life of the object.
class Env {
public:
    Env(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~Env() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(ScreenLight, SaysWhyWithoutAScreenAndStaysQuiet) {
    struct Case {
        const char* name;
        const char* display_env;
        const char* wayland_env;
        const char* session_type;
        std::string display;
        const char* prefix;
        const char* reason;
    };
    // A Wayland session looks for the desktop portal on the session bus; there is none here.
    const Case cases[] = {
        {"no DISPLAY", nullptr, nullptr, nullptr, "", "No X display to follow: ", "DISPLAY is not set"},
        {"Wayland without a session bus", nullptr, "wayland-0", nullptr, "",
         "No screen to follow: ", "no D-Bus session bus"},
        {"Wayland session type, XWayland there", ":4095", nullptr, "wayland", "",
         "No screen to follow: ", "no D-Bus session bus"},
        {"no server there", ":4093", nullptr, nullptr, "", "No X display to follow: ", "cannot connect to :4093"},
        {"named display not there", nullptr, "wayland-0", nullptr, ":4094",
         "No X display to follow: ", "cannot connect to :4094"},
    };
    test::TempDir runtime("kv-no-bus");
    Env bus("DBUS_SESSION_BUS_ADDRESS", nullptr);
    Env runtime_dir("XDG_RUNTIME_DIR", runtime.path().c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Env display("DISPLAY", c.display_env);
        Env wayland("WAYLAND_DISPLAY", c.wayland_env);
        Env session("XDG_SESSION_TYPE", c.session_type);
        ScreenLight light(c.display);
        EXPECT_FALSE(light.Available());
        EXPECT_EQ(light.Unavailable(), "") << "nothing to say before Start";
        light.Start(18, 6);
        light.SetActive(true);
        light.RequestSample();
        EXPECT_FALSE(light.Available());
        EXPECT_EQ(light.Unavailable().rfind(c.prefix, 0), 0u) << light.Unavailable();
        EXPECT_NE(light.Unavailable().find(c.reason), std::string::npos) << light.Unavailable();
        EXPECT_EQ(light.Samples(), 0u);
        EXPECT_EQ(light.RequestsServed(), 0u);
    }
}

TEST(ScreenLight, AWaylandSessionWithoutAPortalSaysSoAndSamplesNothing) {
    if (!test::PipeWireServer::Installed()) GTEST_SKIP() << "dbus-daemon or pipewire is not installed";
    // The private bus activates nothing: no portal answers there.
    test::PipeWireServer server;
    ASSERT_TRUE(server.Start());
    Env display("DISPLAY", nullptr);
    Env wayland("WAYLAND_DISPLAY", "wayland-0");
    Env bus("DBUS_SESSION_BUS_ADDRESS", server.BusAddress().c_str());
    std::string remembered = "never_written";
    ScreenLight light({}, {[] { return std::string("old_token"); }, [&](const std::string& t) { remembered = t; }});
    light.Start(18, 6);
    light.SetActive(true);
    EXPECT_TRUE(light.Available()) << "the desktop may still be asking";
    EXPECT_EQ(light.Unavailable(), "");
    ASSERT_TRUE(WaitUntil([&] {
        light.RequestSample();
        return !light.Available();
    }));
    EXPECT_EQ(light.Unavailable(), "No screen to follow: the desktop offers no screen sharing portal");
    EXPECT_EQ(light.Samples(), 0u);
    EXPECT_EQ(remembered, "never_written");
}

TEST(ScreenLight, ServerGoingAwayEndsOnlyTheSampler) {
    // Xlib finds the loss while it reads what came (the server died between two samples) or
    // while it waits for the picture (the server died during a capture).
    for (const bool during_capture : {false, true}) {
        SCOPED_TRACE(during_capture ? "during a capture" : "between samples");
        XvfbServer server;
        ASSERT_FALSE(server.Display().empty());
        ScreenLight light(server.Display());
        light.Start(18, 6);
        light.SetActive(true);
        ASSERT_TRUE(Request(light));
        if (during_capture) {
            // A change to sample, then a server that no longer answers: the sampler waits
            // for its picture until the server is gone.
            ASSERT_EQ(server.Run({"xsetroot", "-solid", "blue"}), 0);
            std::this_thread::sleep_for(50ms);
            server.Pause();
            const uint64_t served = light.RequestsServed();
            light.RequestSample();
            std::this_thread::sleep_for(200ms);
            EXPECT_EQ(light.RequestsServed(), served) << "the capture did not wait for the stopped server";
        }
        server.Kill();
        light.RequestSample();
        ASSERT_TRUE(WaitUntil([&] { return !light.Available(); }));
        EXPECT_NE(light.Unavailable().find("the connection to " + server.Display() + " was lost"), std::string::npos)
            << light.Unavailable();
        const uint64_t served = light.RequestsServed();
        light.RequestSample();
        // Showing the mode again tries once to connect again.
        light.SetActive(false);
        light.SetActive(true);
        EXPECT_TRUE(WaitUntil([&] { return light.Unavailable().find("cannot connect") != std::string::npos; }))
            << light.Unavailable();
        EXPECT_EQ(light.RequestsServed(), served);
        EXPECT_EQ(light.Samples(), 1u);
    }
}

TEST(ScreenLightDeathTest, OtherConnectionsStillEndTheProcessWhenTheServerGoes) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The sampler's handlers answer for its own connection only: any other (Qt's, in the
    // program) still ends the process on a broken connection, as Xlib does by default.
    EXPECT_EXIT(
        {
            XvfbServer server;
            ScreenLight light(server.Display());
            light.Start(18, 6);
            light.SetActive(true);
            if (!Request(light)) std::_Exit(3);
            Display* other = XOpenDisplay(server.Display().c_str());
            if (!other) std::_Exit(4);
            server.Kill();
            light.RequestSample();
            if (!WaitUntil([&] { return !light.Available(); })) std::_Exit(5);
            XSync(other, False);
            std::_Exit(6);
        },
        ::testing::ExitedWithCode(1), "X connection to :[0-9]+ broken|XIO");
}

}  // namespace
}  // namespace kv

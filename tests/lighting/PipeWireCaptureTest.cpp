// The Wayland path's capture against a real PipeWire daemon of the test's own: a video node of
// the test's standing where the compositor's screen cast stands, the capture connected on a
// descriptor as the portal hands one over, and WirePlumber linking the two. What it captures
// is reduced by ScreenGrid exactly as the sampler does.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "lighting/PipeWireCapture.h"
#include "lighting/ScreenGrid.h"
#include "tests/support/PipeWireServer.h"
#include "tests/support/PipeWireVideoSource.h"

namespace kv {
namespace {

using namespace std::chrono_literals;
using test::PipeWireServer;
using test::PipeWireVideoSource;

constexpr uint32_t kRed = 0x000000FF;
constexpr uint32_t kBlue = 0x00FF0000;
constexpr uint32_t kGreen = 0x0000FF00;
constexpr uint32_t kWhite = 0x00FFFFFF;

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// The picture's 18 x 6 keys: the left nine must show `left`, the right nine `right`.
void ExpectHalves(const ScreenImage& picture, uint32_t left, uint32_t right) {
    ScreenGrid grid;
    ScreenGrid::Fill(grid.Reduce(picture), 18, 6, [&](int x, int y, uint32_t colour) {
        EXPECT_EQ(colour, x < 9 ? left : right) << "key " << x << "," << y;
    });
}

class PipeWireCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!PipeWireServer::Installed())
            GTEST_SKIP() << "pipewire, wireplumber or dbus-daemon is not installed (scripts/bootstrap installs them)";
        ASSERT_TRUE(server_->Start()) << "the private PipeWire daemon did not start";
    }

    // A node painting `format`, and a capture following it.
    void Connect(PipeWireVideoSource::Format format = PipeWireVideoSource::Format::kBGRx, int width = 640,
                 int height = 360) {
        source_ = std::make_unique<PipeWireVideoSource>(server_->Connect(), width, height, format);
        const uint32_t node = source_->Node();
        ASSERT_NE(node, 0u) << "the test's video node was not published";
        std::string why;
        capture_ = PipeWireCapture::Open(server_->Connect(), node, &why);
        ASSERT_TRUE(capture_) << why;
        ASSERT_TRUE(capture_->Follow()) << capture_->LostReason();
    }

    // Paints the halves and waits for the capture to have them. A frame sent while the link
    // is still being made is lost (no compositor resends it either: it sends again when
    // the screen changes), so the same picture is painted again until one arrives.
    const ScreenImage* PaintAndCapture(uint32_t left, uint32_t right) {
        bool linked = true;
        EXPECT_TRUE(WaitUntil([&] {
            linked = source_->Paint(left, right);
            return !linked || WaitUntil([&] { return capture_->Changed(); }, 200ms);
        })) << "the frame did not arrive";
        EXPECT_TRUE(linked) << "no buffer came back: the capture was not linked to the node";
        return capture_->Capture();
    }

    std::unique_ptr<PipeWireServer> server_ = std::make_unique<PipeWireServer>();
    std::unique_ptr<PipeWireVideoSource> source_;
    std::unique_ptr<PipeWireCapture> capture_;
};

TEST_F(PipeWireCaptureTest, HalvesOfTheStreamReachTheirSideOfTheKeyboardInEachFormat) {
    struct Case {
        const char* name;
        PipeWireVideoSource::Format format;
        int width, height;
    };
    // The four formats, and a size smaller than the reduction's middle step.
    const Case cases[] = {
        {"BGRx", PipeWireVideoSource::Format::kBGRx, 640, 360},
        {"RGBx", PipeWireVideoSource::Format::kRGBx, 640, 360},
        {"BGRA", PipeWireVideoSource::Format::kBGRA, 1280, 720},
        {"RGBA", PipeWireVideoSource::Format::kRGBA, 200, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Connect(c.format, c.width, c.height);
        const ScreenImage* picture = PaintAndCapture(kRed, kBlue);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->width, c.width);
        EXPECT_EQ(picture->height, c.height);
        ExpectHalves(*picture, kRed, kBlue);
        capture_.reset();
        source_.reset();
    }
}

TEST_F(PipeWireCaptureTest, AStillStreamGivesNothingNewAndEachFrameOnce) {
    Connect();
    const ScreenImage* picture = PaintAndCapture(kRed, kBlue);
    ASSERT_NE(picture, nullptr);
    // Nothing sent: nothing changed, and the last frame is still there to sample again.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(capture_->Changed());
    picture = capture_->Capture();
    ASSERT_NE(picture, nullptr);
    ExpectHalves(*picture, kRed, kBlue);

    picture = PaintAndCapture(kGreen, kWhite);
    ASSERT_NE(picture, nullptr);
    ExpectHalves(*picture, kGreen, kWhite);
    EXPECT_FALSE(capture_->Changed()) << "the frame was taken";

    // Frames nobody looked at are passed over: the newest is what a capture gives.
    const uint64_t received = capture_->FramesReceived();
    for (uint32_t colour : {kRed, kGreen, kBlue}) ASSERT_TRUE(source_->Paint(colour, colour));
    // A loaded machine may see PipeWire skip one on the way: wait until the frames stop coming.
    uint64_t seen = received;
    ASSERT_TRUE(WaitUntil([&] {
        const uint64_t now = capture_->FramesReceived();
        const bool settled = now > received && now == seen;
        seen = now;
        if (!settled) std::this_thread::sleep_for(200ms);
        return settled && now == capture_->FramesReceived();
    }));
    EXPECT_TRUE(capture_->Changed());
    picture = capture_->Capture();
    ASSERT_NE(picture, nullptr);
    ExpectHalves(*picture, kBlue, kBlue);
}

TEST_F(PipeWireCaptureTest, FollowingAgainAfterAPauseLinksAgain) {
    Connect();
    ASSERT_NE(PaintAndCapture(kRed, kBlue), nullptr);
    capture_->Unfollow();
    EXPECT_FALSE(capture_->Following());
    EXPECT_EQ(capture_->Capture(), nullptr) << "nothing is kept while not following";
    ASSERT_TRUE(capture_->Follow());
    const ScreenImage* picture = PaintAndCapture(kBlue, kRed);
    ASSERT_NE(picture, nullptr);
    ExpectHalves(*picture, kBlue, kRed);
    EXPECT_FALSE(capture_->Lost());
}

TEST_F(PipeWireCaptureTest, AStreamThatEndsOrADaemonThatDiesLosesTheCapture) {
    struct Case {
        const char* name;
        bool kill_daemon;
        const char* reason;
    };
    const Case cases[] = {
        {"the node goes", false, "the screen's stream ended"},
        {"the daemon dies", true, "the connection to PipeWire broke"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.kill_daemon) {
            // A daemon of its own, so the first case's bus and session manager go too.
            server_ = std::make_unique<PipeWireServer>();
            ASSERT_TRUE(server_->Start());
        }
        Connect();
        ASSERT_NE(PaintAndCapture(kRed, kBlue), nullptr);
        if (c.kill_daemon)
            server_->KillDaemon();
        else
            source_->End();
        ASSERT_TRUE(WaitUntil([&] { return capture_->Lost(); })) << "the capture did not notice";
        EXPECT_EQ(capture_->LostReason().rfind("No screen to follow: ", 0), 0u) << capture_->LostReason();
        EXPECT_NE(capture_->LostReason().find(c.reason), std::string::npos) << capture_->LostReason();
        EXPECT_FALSE(capture_->Changed());
        EXPECT_EQ(capture_->Capture(), nullptr);
        EXPECT_FALSE(capture_->Follow());
        capture_.reset();
        source_.reset();
    }
}

}  // namespace
}  // namespace kv

// A keyboard that leaves while a refresh is looking at it: the refresh has already opened its
// interfaces, so it finds the keyboard; the removal must still lead to another refresh.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

#include "device/DevicePresence.h"
#include "device/HidKeyboard.h"
#include "device/SimHidApi.h"
#include "platform/DeviceNotifier.h"
#include "tests/support/KbsimControl.h"
#include "tests/support/KbsimProcess.h"
#include "tests/support/ShippedCatalogue.h"
#include "tests/support/TempDir.h"
#include "tests/worker/RecordingWindow.h"
#include "wire/SimProtocol.h"

namespace kv {
namespace {

using test::KbsimProcess;
using test::WaitUntil;

// Runs `during` once, on the worker's side of a refresh, after the interfaces were opened
// and before the modes are marked.
class InterruptingWindow : public test::RecordingWindow {
public:
    std::function<void()> during;
    void MarkAllKeyboardsAbsent() override {
        RecordingWindow::MarkAllKeyboardsAbsent();
        if (auto f = std::exchange(during, nullptr)) f();
    }
};

TEST(DevicePresenceRace, AKeyboardUnpluggedDuringTheRefreshAfterItsArrivalEndsAbsent) {
    test::TempDir dir{"kv-presence-race"};
    KbsimProcess sim(dir.path(), 201, 0, "kb0", {"--unplugged"});
    ASSERT_TRUE(sim.Ready());
    test::KbsimControl control(dir.path());

    HidKeyboard keyboard(std::make_unique<SimHidApi>(dir.path()));
    SoftwareConfig config;
    ASSERT_TRUE(test::ReadShippedCatalogue(config, keyboard));
    LockedQueue<int> jobs;
    InterruptingWindow window;
    DevicePresence presence(keyboard, jobs, window);
    presence.SetModeList(config.ModeList());
    std::atomic<int> arrivals{0}, removals{0};
    DeviceNotifier notifier([&](int event, const std::string& path) {
        (event == DevicePresence::kArrival ? arrivals : removals)++;
        presence.OnDeviceChange(event, path);
    });
    ASSERT_TRUE(notifier.WatchFolder(dir.path(), [&](const std::string& entry) {
        return sim::DevicePathForEntryName(dir.path(), entry).value_or("");
    }));
    ASSERT_TRUE(notifier.Start());

    ASSERT_TRUE(control.Plug());
    ASSERT_TRUE(WaitUntil([&] { return arrivals == 4; }));
    jobs.Clear();  // one refresh stands for the four the arrivals queued
    window.during = [&] {
        ASSERT_TRUE(control.Unplug());
        ASSERT_TRUE(WaitUntil([&] { return removals == 4; }));
    };
    presence.Refresh(201);
    ASSERT_EQ(removals, 4);

    // What the worker does next: every queued refresh, in order.
    while (auto job = jobs.Pop())
        if (*job == 2 || *job == 3) presence.Refresh(201);
    EXPECT_FALSE(presence.State().present) << "the keyboard is gone, but presence still shows it";
    EXPECT_FALSE(presence.State().matched);
}

}  // namespace
}  // namespace kv

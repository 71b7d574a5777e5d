// Presence against the keyboard simulator: real folder events, real HID enumeration.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <memory>

#include "device/DevicePresence.h"
#include "device/HidKeyboard.h"
#include "device/SimHidApi.h"
#include "platform/DeviceNotifier.h"
#include "tests/support/KbsimProcess.h"
#include "tests/support/ShippedCatalogue.h"
#include "tests/support/TempDir.h"
#include "tests/worker/RecordingWindow.h"
#include "wire/SimProtocol.h"

namespace kv {
namespace {

using test::KbsimProcess;
using test::WaitUntil;

class DevicePresenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        keyboard = std::make_unique<HidKeyboard>(std::make_unique<SimHidApi>(dir.path()));
        ASSERT_TRUE(test::ReadShippedCatalogue(config, *keyboard));
        presence = std::make_unique<DevicePresence>(*keyboard, jobs, window);
        presence->SetModeList(config.ModeList());
    }

    // Follows the folder as the program does, handing events to the presence.
    void Watch() {
        notifier = std::make_unique<DeviceNotifier>([this](int event, const std::string& path) {
            presence->OnDeviceChange(event, path);
            // Counted once handled: a test that waits for the count sees what the event queued.
            (event == DevicePresence::kArrival ? arrivals : removals)++;
        });
        ASSERT_TRUE(notifier->WatchFolder(
            dir.path(),
            [this](const std::string& entry) { return sim::DevicePathForEntryName(dir.path(), entry).value_or(""); },
            [this](const std::string& entry) { return sim::HidSocketForEntryName(dir.path(), entry); }));
        ASSERT_TRUE(notifier->Start());
    }

    // Runs the queued refresh jobs the way the worker would; returns the other jobs in order.
    std::vector<int> RunRefreshJobs() {
        std::vector<int> others;
        while (auto job = jobs.Pop()) {
            if (*job == 2 || *job == 3)
                presence->Refresh(201);
            else
                others.push_back(*job);
        }
        return others;
    }

    bool ModePresent(int deviceType, int mode) {
        for (const auto& m : presence->ModeList())
            if (m.device_type == deviceType && m.mode == mode) return m.present != 0;
        return false;
    }

    test::TempDir dir{"kv-presence"};
    SoftwareConfig config;
    std::unique_ptr<HidKeyboard> keyboard;
    LockedQueue<int> jobs;
    test::RecordingWindow window;
    std::unique_ptr<DevicePresence> presence;
    std::unique_ptr<DeviceNotifier> notifier;
    std::atomic<int> arrivals{0}, removals{0};
};

constexpr int kInterfaces = 4;  // entries a simulated keyboard shows while plugged

TEST_F(DevicePresenceTest, PluggingQueuesARefreshThatFindsTheRightModeAndUnpluggingAnother) {
    KbsimProcess sim(dir.path(), 201, 1, "kb0", {"--unplugged"});
    ASSERT_TRUE(sim.Ready());
    Watch();
    ASSERT_TRUE(sim.Plug());
    ASSERT_TRUE(WaitUntil([&] { return arrivals == kInterfaces; }));
    // Every interface arrives on its own; the one refresh still waiting covers them all.
    EXPECT_EQ(jobs.Size(), 1u);
    EXPECT_EQ(jobs.Front(), 2);
    const std::vector<int> after = RunRefreshJobs();

    const DeviceState state = presence->State();
    EXPECT_TRUE(state.present);
    EXPECT_TRUE(state.matched);
    EXPECT_EQ(state.connection_mode, 1);
    EXPECT_TRUE(ModePresent(201, 1));
    EXPECT_FALSE(ModePresent(201, 0));
    EXPECT_FALSE(ModePresent(100, 0));
    EXPECT_EQ(window.PresentTypes(), std::vector<int>{201});
    EXPECT_EQ(window.LastShown().connection_mode, 1);
    // A usable keyboard asks for the firmware check and the profile, in that order.
    EXPECT_EQ(after, (std::vector<int>{13, 5}));

    ASSERT_TRUE(sim.Unplug());
    ASSERT_TRUE(WaitUntil([&] { return removals == kInterfaces; }));
    // One removal event per interface, but only the first finds the mode still present.
    EXPECT_EQ(jobs.Size(), 1u);
    EXPECT_EQ(jobs.Front(), 3);
    EXPECT_TRUE(RunRefreshJobs().empty()) << "nothing to do without a keyboard";
    EXPECT_FALSE(presence->State().present);
    EXPECT_FALSE(ModePresent(201, 1));
}

TEST_F(DevicePresenceTest, EventsThatAreNotOursCauseNothing) {
    const std::string usb = "/sys/devices/usb1/1-1/1-1:1.1/0003:4B56:2010.0002/hidraw/hidraw1";
    const std::string other = "/sys/devices/usb1/1-2/1-2:1.0/0003:046D:C52B.0003/hidraw/hidraw2";
    const std::string bluetooth =
        "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0/bluetooth/hci0/hci0:256/0005:4B56:2010.0004/hidraw/"
        "hidraw3";
    struct Case {
        const char* what;
        int event;
        std::string path;
        bool queues;
    };
    const Case cases[] = {
        {"arrival of our cable interface", DevicePresence::kArrival, usb, true},
        {"arrival, lower case", DevicePresence::kArrival, "/sys/devices/0003:4b56:2010.0002", true},
        {"arrival of another vendor's device", DevicePresence::kArrival, other, false},
        {"arrival through the Bluetooth HID service", DevicePresence::kArrival, bluetooth, false},
        {"removal of a mode never marked present", DevicePresence::kRemoval, usb, false},
        {"an event other than arrival or removal", 0x8001, usb, false},
    };
    for (const Case& c : cases) {
        jobs.Clear();
        presence->OnDeviceChange(c.event, c.path);
        EXPECT_EQ(!jobs.Empty(), c.queues) << c.what;
        if (c.queues) {
            EXPECT_EQ(jobs.Pop(), 2) << c.what;
        }
    }
}

TEST_F(DevicePresenceTest, ABluetoothInterfaceIsIgnoredByItsBusEvenWhenItsIdsMatch) {
    // A catalogue that names vendor and product only would match any bus.
    CatalogueEntry mode;
    mode.device_type = 201;
    mode.hid_interface = "4B56:2010";
    presence->SetModeList({mode});
    presence->OnDeviceChange(DevicePresence::kArrival,
                             "/sys/devices/virtual/misc/uhid/0005:4B56:2010.0009/hidraw/hidraw5");
    EXPECT_TRUE(jobs.Empty());
    presence->OnDeviceChange(DevicePresence::kArrival,
                             "/sys/devices/usb1/1-1/1-1:1.1/0003:4B56:2010.0002/hidraw/hidraw1");
    EXPECT_EQ(jobs.Pop(), 2);
}

TEST_F(DevicePresenceTest, AWaitingRefreshAbsorbsArrivalsButOneThatStartedDoesNot) {
    const std::string usb = "/sys/devices/usb1/1-1/1-1:1.1/0003:4B56:2010.0002/hidraw/hidraw1";
    for (int i = 0; i < 3; ++i) presence->OnDeviceChange(DevicePresence::kArrival, usb);
    EXPECT_EQ(jobs.Size(), 1u);
    // The worker has taken it: the refresh may already have looked, so the next arrival counts.
    EXPECT_EQ(jobs.Pop(), 2);
    presence->OnDeviceChange(DevicePresence::kArrival, usb);
    EXPECT_EQ(jobs.Size(), 1u);
    // A lost track of events (the notifier's queue overflowed) looks again, absorbed the same way.
    presence->OnDeviceChange(DevicePresence::kRescan, "");
    EXPECT_EQ(jobs.Size(), 1u);
    jobs.Clear();
    presence->OnDeviceChange(DevicePresence::kRescan, "");
    EXPECT_EQ(jobs.Pop(), 2);
    // Other jobs in the queue do not stop a refresh from being queued behind them.
    jobs.Push(7);
    presence->OnDeviceChange(DevicePresence::kArrival, usb);
    EXPECT_EQ(jobs.Size(), 2u);
}

TEST_F(DevicePresenceTest, InterfacesArrivingSpacedOutGiveOneRefresh) {
    KbsimProcess sim(dir.path(), 201, 0, "kb0", {"--unplugged"});
    ASSERT_TRUE(sim.Ready());
    Watch();
    ASSERT_EQ(sim.Command({"plug", "--interface-gap", "60"}).code, 0);
    ASSERT_TRUE(WaitUntil([&] { return arrivals == kInterfaces; }));
    EXPECT_EQ(jobs.Size(), 1u);
    EXPECT_EQ(RunRefreshJobs(), (std::vector<int>{13, 5}));
    EXPECT_TRUE(presence->State().matched);
}

TEST_F(DevicePresenceTest, AKeyboardKilledOutrightIsSeenGone) {
    KbsimProcess sim(dir.path(), 201, 0);
    ASSERT_TRUE(sim.Ready());
    Watch();
    presence->Refresh(201);
    jobs.Clear();
    ASSERT_TRUE(presence->State().present);
    ::kill(sim.Pid(), SIGKILL);  // no chance to remove its entries
    ASSERT_TRUE(WaitUntil([&] { return jobs.Front() == 3; }));
    RunRefreshJobs();
    EXPECT_FALSE(presence->State().present);
    EXPECT_FALSE(ModePresent(201, 0));
}

TEST_F(DevicePresenceTest, AKeyboardThatMayNotBeOpenedIsThereButRefused) {
    KbsimProcess sim(dir.path(), 201, 0, "kb0", {"--deny-open"});
    ASSERT_TRUE(sim.Ready());
    presence->Refresh(201);
    DeviceState state = presence->State();
    EXPECT_FALSE(state.present);
    EXPECT_TRUE(state.access_denied);
    EXPECT_TRUE(jobs.Empty());
    EXPECT_TRUE(window.LastShown().access_denied);

    ASSERT_EQ(sim.Command({"deny-open", "off"}).code, 0);
    presence->Refresh(201);
    state = presence->State();
    EXPECT_TRUE(state.present);
    EXPECT_FALSE(state.access_denied);
}

TEST_F(DevicePresenceTest, ACableKeyboardOfNoCatalogueModeIsPresentButUnmatched) {
    // Only the supported table knows the ids here; the mode list (what presence matches) is
    // left without them, as with a keyboard the catalogue does not describe.
    presence->SetModeList({});
    KbsimProcess sim(dir.path(), 201, 0);
    ASSERT_TRUE(sim.Ready());
    presence->Refresh(201);
    const DeviceState state = presence->State();
    EXPECT_TRUE(state.present);
    EXPECT_FALSE(state.matched);
    EXPECT_EQ(state.connection_mode, 0);
    // A cable connection still asks for jobs 13 and 5 (the worker then drops them).
    EXPECT_EQ(jobs.Pop(), 13);
    EXPECT_EQ(jobs.Pop(), 5);
}

TEST_F(DevicePresenceTest, AWirelessKeyboardOfNoCatalogueModeQueuesNothing) {
    presence->SetModeList({});
    KbsimProcess sim(dir.path(), 201, 2);
    ASSERT_TRUE(sim.Ready());
    presence->Refresh(201);
    EXPECT_TRUE(presence->State().present);
    EXPECT_EQ(presence->State().connection_mode, 2);
    EXPECT_TRUE(jobs.Empty());
}

}  // namespace
}  // namespace kv

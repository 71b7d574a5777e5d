// The simulator backend end to end: a simulated keyboard served from a temp folder, reached
// through SimHidApi exactly as the program reaches it.
#include <gtest/gtest.h>

#include <sys/inotify.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "device/HidApiFactory.h"
#include "device/HidPath.h"
#include "device/RealHidApi.h"
#include "device/SimHidApi.h"
#include "tests/kbsim/ServedKeyboard.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tools/kbsim/SimCatalogue.h"
#include "tools/kbsim/SimServer.h"
#include "wire/SimProtocol.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The cast to unsigned char keeps std::toupper defined for bytes above 0x7F.
std::string Upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A folder below a fresh temp folder (removed with it).
std::string SubFolder(const test::TempDir& temp, const std::string& extra) {
    std::string dir = temp.path() + "/" + extra;
    fs::create_directories(dir);
    return dir;
}

using RunningKeyboard = test::ServedKeyboard;

class SimBackendTest : public ::testing::Test {
protected:
    // Every test gets its own folder, a keyboard "kb0" with product 0x0907 that is already plugged
    // and running, and a SimHidApi over that folder.
    void SetUp() override {
        folder = SubFolder(temp, "simulator");
        kb = std::make_unique<RunningKeyboard>(folder, "kb0", 0x0907);
        api = std::make_unique<SimHidApi>(folder);
        ASSERT_TRUE(api->Init());
    }
    // Resetting kb stops the server and joins its thread before the members are destroyed, so the
    // temp folder, declared first and destroyed last, outlives the server.
    void TearDown() override { kb.reset(); }
    // Returns the first enumerated row with that interface number. Otherwise it records a
    // non-fatal failure and returns a default row so the test goes on.
    HidDeviceInfo Interface(int number) {
        for (const auto& i : api->EnumerateAll())
            if (i.interface_number == number) return i;
        ADD_FAILURE() << "no interface " << number;
        return {};
    }

    test::TempDir temp{"kbsim-test"};
    std::string folder;
    std::unique_ptr<RunningKeyboard> kb;
    std::unique_ptr<SimHidApi> api;
};

TEST_F(SimBackendTest, EnumerationListsTheKeyboardsInterfaces) {
    auto list = api->EnumerateAll();
    // The rows come in interface order, 0 to 3.
    ASSERT_EQ(list.size(), 4u);
    struct Want {
        uint16_t page, usage;
    } want[] = {{0x0001, 0x0006}, {0xFF02, 0x0002}, {0xFF01, 0x0001}, {0xFF01, 0x0001}};
    for (int n = 0; n < 4; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(list[n].interface_number, n);
        EXPECT_EQ(list[n].vendor_id, 0x1EA7);
        EXPECT_EQ(list[n].product_id, 0x0907);
        EXPECT_EQ(list[n].release, 0x0105);
        EXPECT_EQ(list[n].usage_page, want[n].page);
        EXPECT_EQ(list[n].usage, want[n].usage);
        EXPECT_TRUE(list[n].product.empty());
        // The path carries the fragments a real hidraw sysfs path carries.
        EXPECT_NE(list[n].path.find(":1." + std::to_string(n) + "/0003:1EA7:0907."), std::string::npos) << list[n].path;
    }
    // A folder watch turns each entry name into the same path.
    int entries = 0;
    // Files that do not parse as interface entries, such as the sockets, give no path and are
    // skipped.
    for (const auto& e : fs::directory_iterator(folder)) {
        auto path = sim::DevicePathForEntryName(folder, e.path().filename().string());
        if (!path) continue;
        ++entries;
        EXPECT_TRUE(std::any_of(list.begin(), list.end(), [&](const HidDeviceInfo& i) { return i.path == *path; }));
    }
    EXPECT_EQ(entries, 4);
    // Neither a socket name nor the hidden temporary name an entry is written under counts as an
    // entry.
    EXPECT_FALSE(sim::DevicePathForEntryName(folder, "kb0.ctl"));
    EXPECT_FALSE(sim::DevicePathForEntryName(folder, ".kb0@usb:1EA7:0907:1.hid-if.tmp"));
}

TEST_F(SimBackendTest, UpperCasedPathOpensAndCarriesEveryKindOfReport) {
    // Opening the upper-cased path shows that paths are matched without regard to case.
    auto dev = api->OpenPath(Upper(Interface(1).path));
    ASSERT_NE(dev, nullptr) << api->LastError();

    // Feature reports here are always 8 bytes: report ID 7 followed by 7 data bytes.
    Bytes key{7, 0xFA, 0x01, 2, 0x04, 0x01, 0x05, 0x01};
    auto micros = [] {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    // These two times bracket the send, so the logged time of the request can be checked to fall
    // between them.
    const int64_t before = micros();
    EXPECT_EQ(dev->SendFeatureReport(key), 8);
    const int64_t after = micros();
    // This is a 65-byte legacy output report; its byte 3 (6) shows up below as lighting_mode 6.
    Bytes legacy(65, 0);
    legacy[1] = 0x88;
    legacy[3] = 6;
    EXPECT_EQ(dev->Write(legacy), 65);

    EXPECT_EQ(dev->SendFeatureReport(Bytes{7, 0xFB, 0x01, 0, 0, 0, 0, 0}), 8);
    Bytes table;
    // Each read returns the report ID plus 7 data bytes, so four reads gather 28 table bytes.
    for (int i = 0; i < 4; ++i) {
        Bytes buf{7, 0xFB, 0x01, 0, 0, 0, 0, 0};
        ASSERT_EQ(dev->GetFeatureReport(buf), 8);
        table.insert(table.end(), buf.begin() + 1, buf.end());
    }
    EXPECT_EQ(table[15], 0x04);  // key slot 2

    EXPECT_EQ(dev->SendFeatureReport(Bytes{7, 0xFD, 0, 0, 0, 0, 0, 0}), 8);
    Bytes version{7, 0xFD, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(dev->GetFeatureReport(version), 8);
    // The version comes big-endian in bytes 1 and 2: 0x01 * 256 + 0x05 = 0x0105, the release in
    // the keyboard's identity.
    EXPECT_EQ(version[1] * 256 + version[2], 0x0105);

    auto state = kb->keyboard.StateJson();
    EXPECT_NE(state.find("\"lighting_mode\":6"), std::string::npos);
    auto log = kb->keyboard.LogSince(0);
    // Nine entries means each request is logged, reads included: the key, the legacy write, the
    // 0xFB request, four reads, the 0xFD request and its read.
    ASSERT_EQ(log.size(), 9u);
    EXPECT_EQ(log[0].bytes, key);
    // Log times are on the caller's monotonic clock.
    EXPECT_GE(log[0].t_us, before);
    EXPECT_LE(log[0].t_us, after);
    EXPECT_EQ(log[0].interface_number, 1);
}

TEST_F(SimBackendTest, LiveInterfaceTakesLiveFrames) {
    auto live = api->OpenPath(Interface(3).path);
    ASSERT_NE(live, nullptr);
    Bytes chunk(65, 0);
    chunk[1] = 0xF1;
    chunk[2] = 30;
    chunk[3] = 44;
    chunk[4] = 1;  // offset 300: the last chunk of a frame
    EXPECT_EQ(live->Write(chunk), 65);
    // WithFirmware hands back whatever the lambda returns, here the count of live frames.
    EXPECT_EQ(kb->keyboard.WithFirmware([](const KeyboardFirmware& f) { return f.LiveFrames(); }), 1u);
}

TEST_F(SimBackendTest, UnplugRemovesInterfacesAndEndsOpenHandles) {
    auto dev = api->OpenPath(Interface(2).path);
    ASSERT_NE(dev, nullptr);
    const std::string path = Interface(2).path;
    kb->server.Unplug();
    EXPECT_TRUE(api->EnumerateAll().empty());
    // After Unplug, a handle that was opened before fails with -1 and carries error text.
    EXPECT_EQ(dev->SendFeatureReport(Bytes{7, 0xF0, 0xAA, 0, 0, 0, 0, 0}), -1);
    EXPECT_FALSE(dev->ErrorText().empty());
    EXPECT_EQ(api->OpenPath(path), nullptr);
    EXPECT_FALSE(api->LastError().empty());

    kb->server.Plug();
    EXPECT_EQ(api->EnumerateAll().size(), 4u);
    // Plugging in again does not revive the old handle; only a fresh OpenPath reaches the
    // keyboard.
    EXPECT_EQ(dev->SendFeatureReport(Bytes{7, 0xF0, 0xAA, 0, 0, 0, 0, 0}), -1) << "old handles stay dead";
    auto again = api->OpenPath(path);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->SendFeatureReport(Bytes{7, 0xF0, 0xAA, 0, 0, 0, 0, 0}), 8);
}

// Counts the entries in /proc/self/fd, which is Linux only. The iterator's own descriptor is
// included in every call alike, so counts stay comparable.
size_t OpenDescriptors() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

// The served keyboard runs in this process and closes its side of a connection on its own
// thread, so a count is read only once it has stopped moving.
size_t SettledDescriptors() {
    // Samples every 10 ms until five samples in a row match, or until 200 tries (about 2 s), then
    // returns the last count.
    size_t last = OpenDescriptors();
    for (int stable = 0, tries = 0; stable < 5 && tries < 200; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const size_t now = OpenDescriptors();
        stable = now == last ? stable + 1 : 0;
        last = now;
    }
    return last;
}

TEST_F(SimBackendTest, PlugCyclesWithOpenHandlesLeaveNothingBehind) {
    const std::string path = Interface(1).path;
    // One cycle is plug, open, one good exchange, unplug, then check that the handle is dead. A
    // failed ASSERT only returns from the lambda.
    const auto cycle = [&](int i) {
        kb->server.Plug();
        auto dev = api->OpenPath(path);
        ASSERT_NE(dev, nullptr) << "cycle " << i;
        ASSERT_EQ(dev->SendFeatureReport(Bytes{7, 0xFD, 0, 0, 0, 0, 0, 0}), 8);
        kb->server.Unplug();
        ASSERT_EQ(dev->SendFeatureReport(Bytes{7, 0xFD, 0, 0, 0, 0, 0, 0}), -1);
    };
    // Connections of the enumeration above end lazily; one cycle first reaches the steady state.
    kb->server.Unplug();
    cycle(-1);
    const size_t before = SettledDescriptors();
    // HasFatalFailure ends the loop after an ASSERT inside cycle fails, since that ASSERT cannot
    // end the test itself.
    for (int i = 0; i < 100 && !HasFatalFailure(); ++i) cycle(i);
    // Equal counts after 100 cycles mean each cycle's connections are closed on both sides.
    EXPECT_EQ(SettledDescriptors(), before);
    EXPECT_TRUE(api->EnumerateAll().empty());
}

// Entry names that a folder watch would report, with whether each arrived or left.
std::vector<std::pair<std::string, bool>> WatchEvents(int fd) {
    std::vector<std::pair<std::string, bool>> out;
    // Events vary in length (a header plus len name bytes), so the buffer is aligned for the
    // header and walked by offset.
    alignas(inotify_event) char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        // The descriptor is non-blocking, so an empty queue ends the loop. Callers read only after
        // Plug or Unplug has returned.
        if (n <= 0) break;
        for (ssize_t off = 0; off < n;) {
            auto* ev = reinterpret_cast<const inotify_event*>(buf + off);
            off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
            std::string name = ev->len ? ev->name : "";
            if (!sim::ParseEntryName(name)) continue;
            // A create or a rename into the folder counts as an arrival; anything else watched
            // counts as a departure.
            out.emplace_back(name, (ev->mask & (IN_CREATE | IN_MOVED_TO)) != 0);
        }
    }
    return out;
}

TEST_F(SimBackendTest, FolderWatchSeesWholeEntriesArriveAndLeave) {
    // Unplugging first lets the watch, set up next, see the whole plug.
    kb->server.Unplug();
    int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_GE(::inotify_add_watch(fd, folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM), 0);
    kb->server.Plug();
    auto arrived = WatchEvents(fd);
    // Exactly four events means each entry appears by a single event; the hidden temporary names
    // they are written under are filtered out by ParseEntryName.
    ASSERT_EQ(arrived.size(), 4u);
    for (const auto& [name, arrival] : arrived) {
        EXPECT_TRUE(arrival) << name;
        // By the time the name appears, the entry is complete.
        auto path = sim::DevicePathForEntryName(folder, name);
        ASSERT_TRUE(path);
        std::ifstream in(folder + "/" + name);
        std::stringstream text;
        text << in.rdbuf();
        auto content = sim::ParseEntryContent(text.str());
        ASSERT_TRUE(content) << name;
        EXPECT_EQ(content->path, *path);
    }
    kb->server.Unplug();
    auto left = WatchEvents(fd);
    ::close(fd);
    ASSERT_EQ(left.size(), 4u);
    for (const auto& [name, arrival] : left) EXPECT_FALSE(arrival) << name;
}

TEST_F(SimBackendTest, InjectedFaultsAndDelaysReachTheCaller) {
    auto dev = api->OpenPath(Interface(1).path);
    ASSERT_NE(dev, nullptr);
    Bytes report(65, 0);
    report[1] = 0x88;
    // FailWrites(1) fails only the next write, so the same write succeeds right after.
    kb->keyboard.FailWrites(1);
    EXPECT_EQ(dev->Write(report), -1);
    EXPECT_EQ(dev->ErrorText(), "Input/output error");
    EXPECT_EQ(dev->Write(report), 65);

    kb->keyboard.FailFeatures(1);
    EXPECT_EQ(dev->SendFeatureReport(Bytes{7, 0xFD, 0, 0, 0, 0, 0, 0}), -1);
    kb->keyboard.FailReads(1);
    Bytes buf{7, 0xFD, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(dev->GetFeatureReport(buf), -1);
    EXPECT_EQ(buf, (Bytes{7, 0xFD, 0, 0, 0, 0, 0, 0})) << "a failed read leaves the buffer";

    // DelayReplies(80, 1) holds back only the next reply, by 80 ms.
    kb->keyboard.DelayReplies(80, 1);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(dev->GetFeatureReport(buf), 8);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(80));
}

TEST_F(SimBackendTest, SeveralKeyboardsShareAFolderAndNamesAreUnique) {
    // A second keyboard under another name and product id in the same folder doubles the rows to
    // 8.
    RunningKeyboard second(folder, "desk-2", 0x0908);
    auto list = api->EnumerateAll();
    ASSERT_EQ(list.size(), 8u);
    EXPECT_EQ(std::count_if(list.begin(), list.end(), [](const HidDeviceInfo& i) { return i.product_id == 0x0908; }),
              4);
    // Each path opens its own keyboard.
    for (const auto& i : list) {
        if (i.interface_number != 1) continue;
        auto dev = api->OpenPath(i.path);
        ASSERT_NE(dev, nullptr);
        EXPECT_EQ(dev->SendFeatureReport(Bytes{7, 0xFD, 0, 0, 0, 0, 0, 0}), 8);
    }
    // Each keyboard logged exactly one request, so each interface-1 path reached its own keyboard.
    EXPECT_EQ(second.keyboard.LogSince(0).size(), 1u);
    EXPECT_EQ(kb->keyboard.LogSince(0).size(), 1u);

    // A second server for the name "kb0" in the same folder is refused at Start, while the first
    // still runs.
    SimKeyboard clash("kb0", {201, 0, 1, 2, 0x100});
    SimServer again(folder, clash);
    std::string error;
    EXPECT_FALSE(again.Start(&error));
    EXPECT_NE(error.find("already runs"), std::string::npos) << error;
}

// While one thread writes a 168-byte block in 28 parts over interface 1, another sends 200 music
// reports over interface 2. The block must arrive whole, and the level must equal the last
// report's byte 7, 199.
TEST_F(SimBackendTest, MusicLevelsFromAnotherThreadFallBetweenBlockParts) {
    auto worker_dev = api->OpenPath(Interface(1).path);
    auto music_dev = api->OpenPath(Interface(2).path);
    ASSERT_TRUE(worker_dev && music_dev);
    std::array<uint8_t, 168> block{};
    block[0] = 1;
    block[1] = 7;
    block[2] = 0x2C;
    block[3] = 2;
    for (size_t i = 4; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i);
    std::thread music([&] {
        for (int i = 0; i < 200; ++i) music_dev->SendFeatureReport(Bytes{7, 0x23, 0x45, 0x67, 0x89, 0, 0, uint8_t(i)});
    });
    for (int i = 0; i < 28; ++i) {
        // The first part carries 0xF1 after report ID 7 and the rest carry 0x00; each adds 6 block
        // bytes, and 28 * 6 = 168.
        Bytes r{7, static_cast<uint8_t>(i ? 0x00 : 0xF1)};
        r.insert(r.end(), block.begin() + 6 * i, block.begin() + 6 * i + 6);
        EXPECT_EQ(worker_dev->SendFeatureReport(r), 8);
    }
    music.join();
    kb->keyboard.WithFirmware([&](const KeyboardFirmware& f) {
        EXPECT_EQ(f.MacroSlots()[6].block, block);
        EXPECT_EQ(f.MusicState().reports, 200u);
        EXPECT_EQ(f.MusicState().level, 199);
        return 0;
    });
}

// Reads from a stream socket until `lines` newlines arrived or a second passed.
std::string ReadLines(int fd, int lines) {
    std::string text;
    // A 1 s receive timeout ends the wait, so the result may hold fewer lines than asked for.
    timeval tv{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buf[256];
    while (std::count(text.begin(), text.end(), '\n') < lines) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    return text;
}

TEST_F(SimBackendTest, KeyWatchersGetEveryPressAndRelease) {
    int watcher = sim::ConnectUnix(sim::ControlSocketPath(folder, "kb0"), SOCK_STREAM);
    ASSERT_GE(watcher, 0);
    // Subscribing takes the single line "watch-keys", answered with "ok".
    ASSERT_EQ(::send(watcher, "watch-keys\n", 11, 0), 11);
    EXPECT_EQ(ReadLines(watcher, 1), "ok\n");

    // The press comes from the server side and the release from a second control connection; the
    // watcher must see both.
    kb->server.PushKey(true, 0x04);  // as the window does
    int client = sim::ConnectUnix(sim::ControlSocketPath(folder, "kb0"), SOCK_STREAM);
    ASSERT_GE(client, 0);
    ASSERT_EQ(::send(client, "release 4\n", 10, 0), 10);
    // Only the first of the two reply lines is checked, and it must be "ok".
    EXPECT_EQ(ReadLines(client, 2).substr(0, 3), "ok\n");
    ::close(client);

    std::string lines = ReadLines(watcher, 2);
    ::close(watcher);
    EXPECT_NE(lines.find(" press 4\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find(" release 4\n"), std::string::npos) << lines;
    // The press is reported before the release.
    EXPECT_LT(lines.find(" press 4"), lines.find(" release 4"));
    EXPECT_EQ(kb->keyboard.KeyEventsSince(1).size(), 1u);
}

TEST(SimBackendPaths, FolderPathsLongerThanASocketAddressWork) {
    test::TempDir temp("kbsim-test");
    std::string folder = SubFolder(temp, std::string(60, 'a') + "/" + std::string(60, 'b'));
    // A Unix socket address holds at most 108 path bytes, so this folder could not be bound
    // directly.
    ASSERT_GT(folder.size(), 108u);
    {
        RunningKeyboard kb(folder, "kb0", 0x0907);
        SimHidApi api(folder);
        ASSERT_TRUE(api.Init());
        auto list = api.EnumerateAll();
        ASSERT_EQ(list.size(), 4u);
        auto dev = api.OpenPath(list[1].path);
        ASSERT_NE(dev, nullptr) << api.LastError();
        EXPECT_EQ(dev->SendFeatureReport(Bytes{7, 0xFD, 0, 0, 0, 0, 0, 0}), 8);
    }
}

TEST(SimBackendPaths, BluetoothKeyboardPathsSitOnHidBus0005AsUdevShowsThem) {
    // The fields are name, bluetooth, vendor id, product id and interface number.
    sim::InterfaceEntry e{"kb0", true, 0x1EA7, 0x0907, 1};
    auto parsed = sim::ParseEntryName(sim::EntryName(e));
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->bluetooth);
    EXPECT_EQ(sim::DevicePath("/x", e), "/x/kb0/bluetooth/hci0/hci0:256/0005:1EA7:0907.0002/hidraw/hidraw1");
    EXPECT_TRUE(IsBluetoothHidPath(sim::DevicePath("/x", e)));
    e.bluetooth = false;
    EXPECT_FALSE(IsBluetoothHidPath(sim::DevicePath("/x", e)));
    // The rejected names miss the interface number, miss the name, use an unknown bus, have junk
    // after the number, or put a slash in the name.
    for (const char* bad : {"kb0@usb:1EA7:0907.hid-if", "@usb:1EA7:0907:1.hid-if", "kb0@ftp:1EA7:0907:1.hid-if",
                            "kb0@usb:1EA7:0907:1x.hid-if", "a/b@usb:1EA7:0907:1.hid-if"})
        EXPECT_FALSE(sim::ParseEntryName(bad)) << bad;
}

TEST(SimBackendPaths, ShippedCatalogueFragmentsMatchTheSimulatedPaths) {
    SimCatalogue catalogue;
    std::string error;
    ASSERT_TRUE(catalogue.Load(std::string(KEYVANE_SOURCE_DIR) + "/data/config.xml", &error)) << error;
    ASSERT_FALSE(catalogue.Modes().empty());
    // Every mode's hid_interface fragment must be found, in upper case, in the simulated paths of
    // all four of its interfaces, and must not be found in paths of another product id.
    for (const auto& m : catalogue.Modes()) {
        SCOPED_TRACE(m.hid_interface);
        ASSERT_FALSE(m.hid_interface.empty());
        const std::string fragment = Upper(m.hid_interface);
        for (int n = 0; n < 4; ++n) {
            sim::InterfaceEntry e{"kb0", false, m.vendor_id, m.product_id, n};
            EXPECT_NE(Upper(sim::DevicePath("/tmp/sim", e)).find(fragment), std::string::npos);
        }
        // No other mode's fragment matches this mode's paths.
        sim::InterfaceEntry e{"kb0", false, m.vendor_id, m.product_id, 1};
        for (const auto& other : catalogue.Modes()) {
            if (other.product_id == m.product_id) continue;
            EXPECT_EQ(Upper(sim::DevicePath("/tmp/sim", e)).find(Upper(other.hid_interface)), std::string::npos);
        }
    }
}

TEST(RealHidApiPaths, ReportedPathsMapBackToTheirNode) {
    const std::pair<const char*, const char*> cases[] = {
        {"/sys/devices/pci0000:00/0000:00:14.0/usb1/1-4/1-4:1.2/0003:1EA7:0907.0003/hidraw/hidraw2", "/dev/hidraw2"},
        {"/SYS/DEVICES/PCI0000:00/0000:00:14.0/USB1/1-4/1-4:1.2/0003:1EA7:0907.0003/HIDRAW/HIDRAW12", "/dev/hidraw12"},
        {"/dev/hidraw0", "/dev/hidraw0"},
        {"/DEV/HIDRAW0", "/dev/hidraw0"},
    };
    // A sysfs path ending in hidraw/hidrawN maps to /dev/hidrawN, with upper case accepted and the
    // node given in lower case; a /dev path maps to itself.
    for (auto [path, node] : cases) EXPECT_EQ(RealHidApi::NodeForPath(path), std::optional<std::string>(node)) << path;
    for (const char* bad :
         {"", "hidraw2", "/sys/devices/x/hidraw", "/sys/devices/x/input/hidraw2", "/sys/x/hidraw/hidrawx"})
        EXPECT_FALSE(RealHidApi::NodeForPath(bad)) << bad;
}

TEST(RealHidApiPaths, WithoutHidrawNodesNothingIsFoundOrOpened) {
    RealHidApi api;
    ASSERT_TRUE(api.Init());
    // These machines have no hidraw nodes; with a keyboard attached this lists it.
    for (const auto& i : api.EnumerateAll()) EXPECT_FALSE(i.path.empty());
    EXPECT_EQ(api.OpenPath("/sys/devices/none/0003:1EA7:0907.0001/hidraw/hidraw99"), nullptr);
    EXPECT_FALSE(api.LastError().empty());
    api.Exit();
}

TEST(HidApiFactory, SimulatorFolderFromArgumentsOrEnvironment) {
    // The optional lets each ScopedEnv be reset before the next is placed.
    std::optional<test::ScopedEnv> env;
    env.emplace("KEYVANE_SIMULATOR", std::nullopt);
    const char* a1[] = {"keyvane", "--simulator", "/tmp/s1"};
    const char* a2[] = {"keyvane", "--simulator=/tmp/s2"};
    const char* a3[] = {"keyvane", "--simulator"};
    const char* a4[] = {"keyvane"};
    EXPECT_EQ(SimulatorFolder(3, a1), "/tmp/s1");
    EXPECT_EQ(SimulatorFolder(2, a2), "/tmp/s2");
    // A trailing --simulator with no value gives an empty folder, the same as no argument.
    EXPECT_EQ(SimulatorFolder(2, a3), "");
    EXPECT_EQ(SimulatorFolder(1, a4), "");
    env.reset();
    env.emplace("KEYVANE_SIMULATOR", "/tmp/env");
    EXPECT_EQ(SimulatorFolder(1, a4), "/tmp/env");
    EXPECT_EQ(SimulatorFolder(3, a1), "/tmp/s1") << "the command line wins";
    env.reset();
    env.emplace("KEYVANE_SIMULATOR", std::nullopt);
    // A non-empty folder gives the simulator backend and an empty one the real backend.
    EXPECT_NE(dynamic_cast<SimHidApi*>(MakeHidApi("/tmp/s1").get()), nullptr);
    EXPECT_NE(dynamic_cast<RealHidApi*>(MakeHidApi("").get()), nullptr);
}

}  // namespace
}  // namespace kv

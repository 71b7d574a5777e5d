// The simulator as the real bus behaves and as a careless or hostile peer tries it: duplicate
// enumeration rows, refused opens, spaced arrivals, late replies, oversized requests, unsafe
// folders and simulators that die without cleaning up.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "device/HidKeyboard.h"
#include "device/RealHidApi.h"
#include "device/SimHidApi.h"
#include "platform/DeviceNotifier.h"
#include "tests/kbsim/ServedKeyboard.h"
#include "tests/support/KbsimProcess.h"
#include "tests/support/Spawn.h"
#include "tests/support/TempDir.h"
#include "tools/kbsim/SimServer.h"
#include "wire/SimProtocol.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// Match the vendor and the default product id of test::ServedKeyboard.
constexpr uint16_t kVid = 0x1EA7;
constexpr uint16_t kPid = 0x0907;

// Builds a HidKeyboard over a SimHidApi on the folder, with only kVid:kPid supported; the
// remaining arguments are 201, 0 and two empty strings.
std::unique_ptr<HidKeyboard> KeyboardOn(const std::string& folder) {
    auto kb = std::make_unique<HidKeyboard>(std::make_unique<SimHidApi>(folder));
    kb->AddSupportedDevice(kVid, kPid, "", 201, 0, "");
    return kb;
}

TEST(SimEnumeration, DuplicateRowsOfANodeOpenItOnce) {
    test::TempDir dir("kbsim-rows");
    test::ServedKeyboard sim(dir.path(), "kb0", kPid, [](SimKeyboard& k) { k.AddExtraUsages(); });
    SimHidApi api(dir.path());
    ASSERT_TRUE(api.Init());
    auto rows = api.EnumerateAll();
    // hidapi 0.13 lists node 0 three times and node 2 twice, under the same path.
    ASSERT_EQ(rows.size(), 7u);
    std::set<std::string> paths;
    for (const auto& r : rows) paths.insert(r.path);
    // Seven rows share four distinct paths, one per node.
    EXPECT_EQ(paths.size(), 4u);
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const HidDeviceInfo& r) { return r.interface_number == 2; }),
              2);

    auto kb = KeyboardOn(dir.path());
    // Open counts two devices, interfaces 1 and 2. Interface 3 is opened once as well, as
    // LiveInterface, but is not among them.
    EXPECT_EQ(kb->Open(), 2);
    std::vector<OpenInterfaceInfo> open;
    ASSERT_TRUE(kb->ListOpenDevices(open));
    ASSERT_EQ(open.size(), 2u);
    EXPECT_EQ(open[0].interface_number, 1);
    EXPECT_EQ(open[1].interface_number, 2);
    ASSERT_NE(kb->LiveInterface(), nullptr);
    // Each command node opened once; the plain keyboard node not at all.
    EXPECT_EQ(sim.keyboard.Opens(0), 0);
    EXPECT_EQ(sim.keyboard.Opens(1), 1);
    EXPECT_EQ(sim.keyboard.Opens(2), 1);
    EXPECT_EQ(sim.keyboard.Opens(3), 1);
    // The state JSON reports the extra usage row and that open count.
    EXPECT_NE(sim.keyboard.StateJson().find("\"extra_usages\":[{\"usage_page\":65282,\"usage\":2}],\"opens\":1"),
              std::string::npos);
}

TEST(SimEnumeration, RefusedOpensAreCountedAsAccessDenied) {
    test::TempDir dir("kbsim-deny");
    test::ServedKeyboard sim(dir.path(), "kb0", kPid, [](SimKeyboard& k) { k.DenyOpen(true); });
    SimHidApi api(dir.path());
    ASSERT_TRUE(api.Init());
    const auto rows = api.EnumerateAll();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(api.OpenPath(rows[1].path), nullptr);
    EXPECT_EQ(api.LastOpenError(), OpenError::AccessDenied);
    EXPECT_EQ(api.LastError(), std::strerror(EACCES));
    // A path under the folder that names no entry fails as Other, not AccessDenied.
    EXPECT_EQ(api.OpenPath(dir.path() + "/kb0/none"), nullptr);
    EXPECT_EQ(api.LastOpenError(), OpenError::Other);

    auto kb = KeyboardOn(dir.path());
    EXPECT_EQ(kb->Open(), 0);
    EXPECT_EQ(kb->AccessDeniedCount(), 3) << "interfaces 1, 2 and 3; the plain keyboard is not asked";
    // Four refusals: three from kb->Open and one from the direct OpenPath above.
    EXPECT_EQ(sim.keyboard.RefusedOpens(), 4);
    kb->Close();
    // Close resets the denied count to zero.
    EXPECT_EQ(kb->AccessDeniedCount(), 0);

    sim.keyboard.DenyOpen(false);  // the udev rule is in place now
    EXPECT_EQ(kb->Open(), 2);
    EXPECT_EQ(kb->AccessDeniedCount(), 0);
    EXPECT_NE(api.OpenPath(rows[1].path), nullptr);
    EXPECT_EQ(api.LastOpenError(), OpenError::None);
}

TEST(SimEnumeration, RealBackendTellsADeniedNodeFromAMissingOne) {
    // A path that does not exist is classed as Other.
    EXPECT_EQ(RealHidApi::ClassifyOpenFailure("/dev/hidraw-none-such"), OpenError::Other);
    test::TempDir dir("kbsim-node");
    const std::string node = dir.path() + "/hidraw9";
    // A plain file named like a node is enough for ClassifyOpenFailure.
    std::ofstream(node).put('x');
    ::chmod(node.c_str(), 0600);
    // As a user other than root, mode 0 alone makes the open fail with access denied.
    if (::geteuid() != 0) {
        ::chmod(node.c_str(), 0);
        EXPECT_EQ(RealHidApi::ClassifyOpenFailure(node), OpenError::AccessDenied);
        return;
    }
    // Root may open anything: ask as another user, the way a desktop user meets a root-owned node.
    ::chmod(dir.path().c_str(), 0711);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child becomes uid and gid 65534 and reports by exit status: 0 for AccessDenied, 1
        // for another class, 2 if it cannot switch. _exit keeps the child from running the
        // parent's exit handlers.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        ::_exit(RealHidApi::ClassifyOpenFailure(node) == OpenError::AccessDenied ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Entry names as they appear in a watched folder, in order, until `count` came or 20 s passed.
std::vector<std::string> Arrivals(int fd, size_t count, const std::function<void(size_t)>& on_each = nullptr) {
    // Keeps only renames into the folder of names that parse as entries, and calls on_each with
    // the running count after each.
    std::vector<std::string> names;
    const auto end = std::chrono::steady_clock::now() + 20s;
    alignas(inotify_event) char buf[4096];
    while (names.size() < count && std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        // A poll timeout or error only loops back to recheck the count and the deadline.
        if (::poll(&p, 1, 200) <= 0) continue;
        ssize_t n = ::read(fd, buf, sizeof buf);
        for (ssize_t off = 0; off < n;) {
            auto* ev = reinterpret_cast<const inotify_event*>(buf + off);
            off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
            if (ev->len && sim::ParseEntryName(ev->name) && (ev->mask & IN_MOVED_TO)) {
                names.emplace_back(ev->name);
                if (on_each) on_each(names.size());
            }
        }
    }
    return names;
}

TEST(SimPlug, InterfaceGapMakesEntriesArriveOneAfterAnother) {
    test::TempDir dir("kbsim-gap");
    test::ServedKeyboard sim(dir.path());
    sim.server.Unplug();
    int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_GE(::inotify_add_watch(fd, dir.path().c_str(), IN_MOVED_TO), 0);
    // Plug with a gap blocks between interfaces, so it runs on its own thread while arrivals are
    // read.
    std::thread plug([&] { sim.server.Plug(1500ms); });
    size_t present_at_first = 0;
    auto names = Arrivals(fd, 4, [&](size_t seen) {
        // A fresh SimHidApi reads the folder at the first arrival and must find only one
        // interface.
        if (seen == 1) present_at_first = SimHidApi(dir.path()).EnumerateAll().size();
    });
    plug.join();
    ::close(fd);
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(present_at_first, 1u) << "the other interfaces are still on their way";
    // The entries arrive in interface order, 0 to 3.
    for (int n = 0; n < 4; ++n) EXPECT_EQ(sim::ParseEntryName(names[n])->interface_number, n);
}

TEST(SimReplies, ATimedOutRequestLeavesNoLateReplyBehind) {
    test::TempDir dir("kbsim-late");
    test::ServedKeyboard sim(dir.path());
    SimHidApi api(dir.path());
    ASSERT_TRUE(api.Init());
    // The 300 ms reply timeout is shorter than the 1500 ms delay below, so the read fails with
    // ETIMEDOUT.
    api.SetReplyTimeout(300ms);
    auto dev = api.OpenPath(api.EnumerateAll()[1].path);
    ASSERT_NE(dev, nullptr);
    sim.keyboard.DelayReplies(1500, 1);
    Bytes version{7, 0xFD, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(dev->GetFeatureReport(version), -1);
    EXPECT_EQ(dev->ErrorText(), std::strerror(ETIMEDOUT));
    // The late 8-byte reply must not answer this 65-byte write.
    Bytes legacy(65, 0);
    legacy[1] = 0x88;
    legacy[3] = 2;
    EXPECT_EQ(dev->Write(legacy), 65);
    EXPECT_EQ(dev->SendFeatureReport(Bytes{7, 0xFD, 0, 0, 0, 0, 0, 0}), 8);
    Bytes again{7, 0xFD, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(dev->GetFeatureReport(again), 8);
    EXPECT_EQ(again[1] * 256 + again[2], 0x0105);
    // Two opens show the timeout dropped the old connection, so the late reply arrives there and
    // not on the new one.
    EXPECT_EQ(sim.keyboard.Opens(1), 2) << "the device connected afresh after the timeout";
}

TEST(SimReplies, UnplugDoesNotWaitForAHeldBackReply) {
    test::TempDir dir("kbsim-held");
    test::ServedKeyboard sim(dir.path());
    SimHidApi api(dir.path());
    ASSERT_TRUE(api.Init());
    auto dev = api.OpenPath(api.EnumerateAll()[1].path);
    ASSERT_NE(dev, nullptr);
    sim.keyboard.DelayReplies(60000, 1);
    // Runs asynchronously because the read blocks until a reply or a failure.
    auto request = std::async(std::launch::async, [&] {
        Bytes buf{7, 0xFD, 0, 0, 0, 0, 0, 0};
        return dev->GetFeatureReport(buf);
    });
    // Unplug only once the request is logged, so the reply is surely being held back.
    ASSERT_TRUE(test::WaitUntil([&] { return !sim.keyboard.LogSince(0).empty(); }, 10s));
    auto unplug = std::async(std::launch::async, [&] { sim.server.Unplug(); });
    // Well before the minute the reply is held back.
    ASSERT_EQ(unplug.wait_for(20s), std::future_status::ready);
    ASSERT_EQ(request.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(request.get(), -1);
}

TEST(SimReplies, OversizedMessagesAreRefusedNotCut) {
    test::TempDir dir("kbsim-big");
    test::ServedKeyboard sim(dir.path());
    // Speaks the raw protocol on the HID socket; SOCK_SEQPACKET keeps each send one message, and a
    // 10 s receive timeout bounds each reply.
    int fd = sim::ConnectUnix(sim::HidSocketPath(dir.path(), "kb0"), SOCK_SEQPACKET);
    ASSERT_GE(fd, 0);
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    // A reply is a 4-byte result followed by text, rendered as "result text"; "none" means fewer
    // than 4 bytes came back.
    auto exchange = [&](const Bytes& msg) {
        uint8_t reply[sim::kMaxMessage];
        if (::send(fd, msg.data(), msg.size(), 0) != static_cast<ssize_t>(msg.size())) return std::string("send");
        ssize_t n = ::recv(fd, reply, sizeof reply, 0);
        if (n < 4) return std::string("none");
        return std::to_string(sim::GetI32(reply)) + " " +
               std::string(reinterpret_cast<const char*>(reply + 4), static_cast<size_t>(n - 4));
    };
    EXPECT_EQ(exchange(Bytes{sim::kOpOpen, 1}), "0 ");
    // The message is 100 bytes over kMaxMessage, the size of the reply buffer used above.
    Bytes big(sim::kMaxMessage + 100, 0);
    big[0] = sim::kOpSetFeature;
    big[1] = 7;
    big[2] = 0xF0;  // a reset, were it cut to its first bytes
    big[3] = 0xAA;
    EXPECT_EQ(exchange(big), std::string("-1 ") + std::strerror(EMSGSIZE));
    EXPECT_EQ(exchange(Bytes{sim::kOpSetFeature, 7, 0xFD, 0, 0, 0, 0, 0, 0}), "8 ") << "the connection goes on";
    ::close(fd);
    // No reset means the oversized message was not carried out in part.
    EXPECT_EQ(sim.keyboard.WithFirmware([](const KeyboardFirmware& f) { return f.Resets(); }), 0u);
}

// Sends `text` on a fresh control connection and reads until the server closes it.
std::string ControlExchange(const std::string& folder, const std::string& text) {
    int fd = sim::ConnectUnix(sim::ControlSocketPath(folder, "kb0"), SOCK_STREAM);
    if (fd < 0) return "no connection";
    // Reads until the server closes the connection, for at most 20 s at a time; MSG_NOSIGNAL turns
    // a closed peer into a failed send instead of SIGPIPE.
    timeval tv{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (!text.empty()) ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    std::string reply;
    char buf[512];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) reply.append(buf, static_cast<size_t>(n));
    ::close(fd);
    return reply;
}

TEST(SimControl, RequestLinesHaveALengthAndTimeLimit) {
    test::TempDir dir("kbsim-ctl");
    test::ServedKeyboard sim(dir.path());
    // The 4096-byte limit applies whether or not a newline follows.
    EXPECT_EQ(ControlExchange(dir.path(), std::string(5000, 'x')), "error request line longer than 4096 bytes\n");
    EXPECT_EQ(ControlExchange(dir.path(), std::string(5000, 'x') + "\n"),
              "error request line longer than 4096 bytes\n");
    // "pi" without a newline is cut off by the server after 3 seconds.
    EXPECT_EQ(ControlExchange(dir.path(), "pi"), "error no complete request line within 3 seconds\n");
    EXPECT_EQ(ControlExchange(dir.path(), "ping\n"), "ok\nkb0 model 201 mode 0 1EA7:0907 plugged\n");
    EXPECT_EQ(ControlExchange(dir.path(), "deny-open on\n"), "ok\n");
    EXPECT_TRUE(sim.keyboard.OpenDenied());
    EXPECT_EQ(ControlExchange(dir.path(), "deny-open maybe\n"), "error usage: deny-open on|off\n");
    EXPECT_EQ(ControlExchange(dir.path(), "unplug\n"), "ok\n");
    // After "unplug", "plug" with a 1 ms gap brings back all four interfaces.
    EXPECT_EQ(ControlExchange(dir.path(), "plug --interface-gap 1\n"), "ok\n");
    EXPECT_EQ(SimHidApi(dir.path()).EnumerateAll().size(), 4u);
    EXPECT_EQ(ControlExchange(dir.path(), "plug --interface-gap\n"),
              "error usage: plug [--interface-gap MS] [--deny-open]\n");
}

TEST(SimFolder, UnsafeFoldersAreRefused) {
    test::TempDir dir("kbsim-unsafe");
    const std::string open_folder = dir.path() + "/shared";
    fs::create_directory(open_folder);
    ::chmod(open_folder.c_str(), 0777);
    std::string error;
    // A folder that group or others may write to is refused, and the error names its mode.
    EXPECT_FALSE(SimServer::CheckFolder(open_folder, &error));
    EXPECT_NE(error.find("group or others may write to it (mode 0777)"), std::string::npos) << error;

    const std::string theirs = dir.path() + "/theirs";
    fs::create_directory(theirs);
    ::chmod(theirs.c_str(), 0700);
    // Only root can give the folder to user 65534, so the ownership check runs only as root.
    if (::geteuid() == 0 && ::chown(theirs.c_str(), 65534, 65534) == 0) {
        EXPECT_FALSE(SimServer::CheckFolder(theirs, &error));
        EXPECT_NE(error.find("belongs to user 65534"), std::string::npos) << error;
    }
    std::ofstream(dir.path() + "/file").put('x');
    EXPECT_FALSE(SimServer::CheckFolder(dir.path() + "/file", &error));
    EXPECT_NE(error.find("not a folder"), std::string::npos) << error;

    // A new folder is made for its owner alone.
    const std::string fresh = dir.path() + "/a/b";
    ASSERT_TRUE(SimServer::CheckFolder(fresh, &error)) << error;
    // The new folder gets owner permissions only, 0700.
    EXPECT_EQ(fs::status(fresh).permissions() & fs::perms::all, fs::perms::owner_all);

    // The program refuses it too, with the reason and a failure exit.
    auto r = test::RunTool({test::KbsimProcess::Executable(), "--simulator", open_folder, "--config",
                            test::KbsimProcess::ShippedConfig(), "--model", "201", "--mode", "0"});
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.out.find("refusing the simulator folder"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::is_empty(open_folder));
}

TEST(SimFolder, SocketsAreTheOwnersAndEntriesNeverFollowALink) {
    test::TempDir dir("kbsim-perm");
    const std::string victim = dir.path() + "/victim";
    std::ofstream(victim) << "keep";
    const std::string folder = dir.path() + "/sim";
    fs::create_directory(folder);
    // Someone placed a link where an entry is written before it is published.
    const sim::InterfaceEntry e{"kb0", false, kVid, kPid, 1};
    // A link to the victim file sits at the hidden temporary name where the interface-1 entry is
    // first written.
    fs::create_symlink(victim, folder + "/." + sim::EntryName(e) + ".tmp");
    test::ServedKeyboard sim(folder);
    for (const auto& socket : {sim::ControlSocketPath(folder, "kb0"), sim::HidSocketPath(folder, "kb0")}) {
        struct stat st {};
        ASSERT_EQ(::stat(socket.c_str(), &st), 0);
        // Both sockets get mode 0600.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << socket;
    }
    std::ifstream in(victim);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "keep");
    // symlink_status does not follow links, so this shows the published entry is a regular file
    // and not the planted link.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder + "/" + sim::EntryName(e))));
    EXPECT_EQ(SimHidApi(folder).EnumerateAll().size(), 4u);
}

// Records notifier callbacks from its thread under a mutex. WaitFor blocks up to 20 s until at
// least n events of kind e are recorded and returns false if that time runs out.
struct Events {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::pair<int, std::string>> list;
    void Add(int e, const std::string& p) {
        std::lock_guard lock(mutex);
        list.emplace_back(e, p);
        cv.notify_all();
    }
    size_t Count(int e) {
        std::lock_guard lock(mutex);
        return static_cast<size_t>(
            std::count_if(list.begin(), list.end(), [e](const auto& x) { return x.first == e; }));
    }
    bool WaitFor(int e, size_t n) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, 20s, [&] {
            return static_cast<size_t>(
                       std::count_if(list.begin(), list.end(), [e](const auto& x) { return x.first == e; })) >= n;
        });
    }
};

TEST(SimFolder, AKilledSimulatorIsSeenGoneAndItsLeftoversTakenOver) {
    test::TempDir dir("kbsim-kill");
    const std::string folder = dir.path();
    // The simulator runs as a separate process so it can be killed without removing its entries.
    auto sim = std::make_unique<test::KbsimProcess>(folder, 201, 0);
    ASSERT_TRUE(sim->Ready());
    SimHidApi api(folder);
    ASSERT_EQ(api.EnumerateAll().size(), 4u);

    Events events;
    DeviceNotifier notifier([&](int e, const std::string& p) { events.Add(e, p); });
    // The first mapper turns an entry name into its device path, or "" for other names; the second
    // gives the HID socket for an entry.
    ASSERT_TRUE(notifier.WatchFolder(
        folder, [&](const std::string& entry) { return sim::DevicePathForEntryName(folder, entry).value_or(""); },
        [&](const std::string& entry) { return sim::HidSocketForEntryName(folder, entry); }));
    ASSERT_TRUE(notifier.Start());

    pid_t pid = sim->Pid();
    test::EndProcess(pid, SIGKILL);
    // The four removals come although the entry files stay, as the leftover count of 4 shows.
    ASSERT_TRUE(events.WaitFor(DeviceNotifier::kRemoval, 4));
    EXPECT_TRUE(api.EnumerateAll().empty()) << "its entries stand for nothing";
    size_t leftovers = 0;
    for (const auto& f : fs::directory_iterator(folder))
        leftovers += sim::ParseEntryName(f.path().filename().string()).has_value();
    EXPECT_EQ(leftovers, 4u);

    // A new simulator of that name takes the folder over; the stale entries' deletion is no news.
    sim = std::make_unique<test::KbsimProcess>(folder, 201, 0);
    ASSERT_TRUE(sim->Ready());
    ASSERT_TRUE(events.WaitFor(DeviceNotifier::kArrival, 4));
    EXPECT_EQ(api.EnumerateAll().size(), 4u);
    EXPECT_TRUE(sim->Unplug());
    ASSERT_TRUE(events.WaitFor(DeviceNotifier::kRemoval, 8));
    notifier.Stop();
    // Eight removals (four from the kill, four from the unplug) and four arrivals mean the
    // takeover's deletion of the stale entries was not reported.
    EXPECT_EQ(events.Count(DeviceNotifier::kRemoval), 8u);
    EXPECT_EQ(events.Count(DeviceNotifier::kArrival), 4u);
}

}  // namespace
}  // namespace kv

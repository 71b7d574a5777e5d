#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/DeviceNotifier.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct Recorder {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::pair<int, std::string>> events;

    void operator()(int event, const std::string& path) {
        std::lock_guard lock(mutex);
        events.emplace_back(event, path);
        cv.notify_all();
    }
    bool WaitFor(size_t count) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, 5s, [&] { return events.size() >= count; });
    }
    bool WaitForEvent(int event, const std::string& path, std::chrono::seconds limit = 20s) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, limit, [&] {
            return std::find(events.begin(), events.end(), std::make_pair(event, path)) != events.end();
        });
    }
    size_t Count(int event) {
        std::lock_guard lock(mutex);
        return static_cast<size_t>(
            std::count_if(events.begin(), events.end(), [event](const auto& e) { return e.first == event; }));
    }
};

// A fresh folder, removed with everything in it however the test ends.
struct Folder {
    kv::test::TempDir dir{"kv-notifier"};
    fs::path path{dir.path()};
    operator const fs::path&() const { return path; }
    fs::path operator/(const std::string& name) const { return path / name; }
};

}  // namespace

TEST(DeviceNotifier, FolderEntriesArriveAndLeaveWithTheirDevicePaths) {
    const Folder dir;
    Recorder rec;
    kv::DeviceNotifier notifier([&rec](int e, const std::string& p) { rec(e, p); });
    ASSERT_TRUE(notifier.WatchFolder(dir.path, [](const std::string& entry) {
        // Entries that are not interfaces (here: anything starting with '.') are ignored.
        return entry.starts_with(".") ? std::string() : "sim/" + entry;
    }));
    ASSERT_TRUE(notifier.Start());

    std::ofstream(dir / ".tmp-ignored").put('x');
    std::ofstream(dir / "if0").put('x');
    ASSERT_TRUE(rec.WaitFor(1));
    fs::rename(dir / ".tmp-ignored", dir / "if1");  // atomic publication, as the simulator does
    ASSERT_TRUE(rec.WaitFor(2));
    fs::remove(dir / "if0");
    ASSERT_TRUE(rec.WaitFor(3));

    notifier.Stop();
    const std::vector<std::pair<int, std::string>> expected = {
        {kv::DeviceNotifier::kArrival, "sim/if0"},
        {kv::DeviceNotifier::kArrival, "sim/if1"},
        {kv::DeviceNotifier::kRemoval, "sim/if0"},
    };
    EXPECT_EQ(rec.events, expected);
}

TEST(DeviceNotifier, StartsOnlyWithSomethingToWatchAndStopsPromptly) {
    Recorder rec;
    {
        kv::DeviceNotifier idle([&rec](int e, const std::string& p) { rec(e, p); });
        EXPECT_FALSE(idle.Start());
        EXPECT_FALSE(idle.WatchFolder("/nonexistent/kv-folder", nullptr));
        EXPECT_FALSE(idle.Start());
    }
    const Folder dir;
    {
        kv::DeviceNotifier n([&rec](int e, const std::string& p) { rec(e, p); });
        ASSERT_TRUE(n.WatchFolder(dir.path, [](const std::string& e) { return e; }));
        // Real udev may or may not be reachable in this sandbox; either way nothing breaks.
        n.WatchUdev();
        ASSERT_TRUE(n.Start());
        EXPECT_FALSE(n.Start()) << "a second thread would read the same events";
        EXPECT_FALSE(n.WatchFolder(dir.path, nullptr)) << "the running thread owns the watch list";
    }  // destructor stops the thread (and the test ends rather than hanging)
}

size_t MaxQueuedEvents() {
    std::ifstream in("/proc/sys/fs/inotify/max_queued_events");
    size_t n = 0;
    in >> n;
    return n;
}

TEST(DeviceNotifier, ADroppedEventQueueAsksForARescan) {
    const size_t limit = MaxQueuedEvents();
    if (limit == 0 || limit > 100000) GTEST_SKIP() << "inotify queue limit " << limit;
    const Folder dir;
    Recorder rec;
    kv::DeviceNotifier notifier([&rec](int e, const std::string& p) { rec(e, p); });
    ASSERT_TRUE(notifier.WatchFolder(dir.path, [](const std::string& entry) { return "sim/" + entry; }));
    // More events than the kernel keeps, before anything reads them.
    // (A rename queues two events and costs less than making a file.)
    std::ofstream(dir / "a").put('x');
    const std::string a = (dir / "a").string(), b = (dir / "b").string();
    for (size_t i = 0; i < limit / 2 + 16; ++i)
        ASSERT_EQ(::rename(i % 2 ? b.c_str() : a.c_str(), i % 2 ? a.c_str() : b.c_str()), 0);
    ASSERT_TRUE(notifier.Start());
    EXPECT_TRUE(rec.WaitForEvent(kv::DeviceNotifier::kRescan, ""));
    // Still following the folder afterwards.
    std::ofstream(dir / "late").put('x');
    EXPECT_TRUE(rec.WaitForEvent(kv::DeviceNotifier::kArrival, "sim/late"));
}

TEST(DeviceNotifier, AFolderThatGoesAndComesBackIsWatchedAgain) {
    const Folder dir;
    Recorder rec;
    kv::DeviceNotifier notifier([&rec](int e, const std::string& p) { rec(e, p); });
    ASSERT_TRUE(notifier.WatchFolder(dir.path, [](const std::string& entry) { return "sim/" + entry; }));
    ASSERT_TRUE(notifier.Start());
    fs::remove_all(dir.path);
    fs::create_directory(dir.path);
    // The rescan comes once the watch is back; whatever appears afterwards is reported.
    ASSERT_TRUE(rec.WaitForEvent(kv::DeviceNotifier::kRescan, ""));
    std::ofstream(dir / "if0").put('x');
    EXPECT_TRUE(rec.WaitForEvent(kv::DeviceNotifier::kArrival, "sim/if0"));
}

// A listening seqpacket socket standing for a simulator process.
struct Server {
    int fd = -1;
    explicit Server(const std::string& path) {
        fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0) Kill();
    }
    ~Server() { Kill(); }
    // As SIGKILL does: the socket stays on disk, nothing answers on it any more.
    void Kill() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

TEST(DeviceNotifier, EntriesOfAServerThatHangsUpAreReportedGone) {
    const Folder dir;
    Server alive((dir / "a.sock").string());
    ASSERT_GE(alive.fd, 0);
    Server dead((dir / "b.sock").string());
    dead.Kill();
    std::ofstream(dir / "a-old.if").put('x');  // present before the watch starts
    Recorder rec;
    kv::DeviceNotifier notifier([&rec](int e, const std::string& p) { rec(e, p); });
    const std::string base = dir.path.string();
    ASSERT_TRUE(notifier.WatchFolder(
        base, [](const std::string& entry) { return entry.ends_with(".if") ? "sim/" + entry : std::string(); },
        [base](const std::string& entry) {
            return entry[0] == 'a' || entry[0] == 'b' ? base + "/" + entry.substr(0, 1) + ".sock" : std::string();
        }));
    ASSERT_TRUE(notifier.Start());

    std::ofstream(dir / "b-stale.if").put('x');  // its server is gone: no arrival
    std::ofstream(dir / "a-new.if").put('x');
    ASSERT_TRUE(rec.WaitForEvent(kv::DeviceNotifier::kArrival, "sim/a-new.if"));
    alive.Kill();
    ASSERT_TRUE(rec.WaitForEvent(kv::DeviceNotifier::kRemoval, "sim/a-old.if"));
    ASSERT_TRUE(rec.WaitForEvent(kv::DeviceNotifier::kRemoval, "sim/a-new.if"));
    // Their files going later is no second removal.
    fs::remove(dir / "a-old.if");
    fs::remove(dir / "a-new.if");
    std::ofstream(dir / "z.if").put('x');  // no socket named for it: reported as before
    ASSERT_TRUE(rec.WaitForEvent(kv::DeviceNotifier::kArrival, "sim/z.if"));
    notifier.Stop();
    EXPECT_EQ(rec.Count(kv::DeviceNotifier::kArrival), 2u) << "a-new and z";
    EXPECT_EQ(rec.Count(kv::DeviceNotifier::kRemoval), 2u);
}

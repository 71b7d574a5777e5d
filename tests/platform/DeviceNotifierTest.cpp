#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "platform/DeviceNotifier.h"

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
};

fs::path TempDir() {
    char tmpl[] = "/tmp/kv-notifier-XXXXXX";
    return fs::path(mkdtemp(tmpl));
}

}  // namespace

TEST(DeviceNotifier, FolderEntriesArriveAndLeaveWithTheirDevicePaths) {
    const fs::path dir = TempDir();
    Recorder rec;
    kv::DeviceNotifier notifier([&rec](int e, const std::string& p) { rec(e, p); });
    ASSERT_TRUE(notifier.WatchFolder(dir, [](const std::string& entry) {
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
    fs::remove_all(dir);
}

TEST(DeviceNotifier, StartsOnlyWithSomethingToWatchAndStopsPromptly) {
    Recorder rec;
    {
        kv::DeviceNotifier idle([&rec](int e, const std::string& p) { rec(e, p); });
        EXPECT_FALSE(idle.Start());
        EXPECT_FALSE(idle.WatchFolder("/nonexistent/kv-folder", nullptr));
        EXPECT_FALSE(idle.Start());
    }
    const fs::path dir = TempDir();
    const auto begin = std::chrono::steady_clock::now();
    {
        kv::DeviceNotifier n([&rec](int e, const std::string& p) { rec(e, p); });
        ASSERT_TRUE(n.WatchFolder(dir, [](const std::string& e) { return e; }));
        // Real udev may or may not be reachable in this sandbox; either way nothing breaks.
        n.WatchUdev();
        ASSERT_TRUE(n.Start());
        EXPECT_FALSE(n.Start()) << "a second thread would read the same events";
        EXPECT_FALSE(n.WatchFolder(dir, nullptr)) << "the running thread owns the watch list";
    }  // destructor stops the thread
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 2s);
    fs::remove_all(dir);
}

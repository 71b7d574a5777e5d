#pragma once
// Follows HID interfaces arriving and leaving: a udev monitor on hidraw for real keyboards,
// an inotify watch on the simulator folder for simulated ones. Events are reported on the
// notifier's own thread; the receiver marshals them to the UI thread.
#include <atomic>
#include <functional>
#include <string>
#include <thread>

struct udev;
struct udev_monitor;

namespace kv {

class DeviceNotifier {
public:
    static constexpr int kArrival = 0x8000;
    static constexpr int kRemoval = 0x8004;

    using Callback = std::function<void(int event, const std::string& path)>;
    // Turns the name of an entry that appeared in the simulator folder into the device path
    // the enumeration reports for it; empty to ignore the entry.
    using EntryToPath = std::function<std::string(const std::string& entry)>;

    explicit DeviceNotifier(Callback callback);
    ~DeviceNotifier();
    DeviceNotifier(const DeviceNotifier&) = delete;
    DeviceNotifier& operator=(const DeviceNotifier&) = delete;

    // Watch the hidraw subsystem. False when udev cannot be reached (no device events then).
    bool WatchUdev();
    // Watch a simulator folder. False when it cannot be watched.
    bool WatchFolder(const std::string& dir, EntryToPath toPath);
    // Watches are added before Start.
    // Starts the thread once something is watched; Stop ends it (also done by the destructor).
    bool Start();
    void Stop();

private:
    void Run();
    void ReadUdev();
    void ReadInotify();

    Callback callback_;
    EntryToPath to_path_;
    ::udev* udev_ = nullptr;
    ::udev_monitor* monitor_ = nullptr;
    int inotify_fd_ = -1;
    bool watching_folder_ = false;
    int stop_fd_ = -1;
    std::thread thread_;
};

}  // namespace kv

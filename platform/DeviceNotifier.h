#pragma once
// Follows HID interfaces arriving and leaving: a udev monitor on hidraw for real keyboards,
// an inotify watch on the simulator folder for simulated ones. Events are reported on the
// notifier's own thread; the receiver marshals them to the UI thread.
//
// Nothing may be missed silently: when the kernel drops folder events (queue overflow) or a
// watch breaks, the receiver gets kRescan and should enumerate afresh; a broken watch is
// said once on stderr and re-made with a growing pause.
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>

struct udev;
struct udev_monitor;

namespace kv {

class DeviceNotifier {
public:
    static constexpr int kArrival = 0x8000;
    static constexpr int kRemoval = 0x8004;
    // Events may have been lost; the path is empty. Enumerate everything again.
    static constexpr int kRescan = 0x0007;

    using Callback = std::function<void(int event, const std::string& path)>;
    // Turns the name of an entry that appeared in the simulator folder into the device path
    // the enumeration reports for it; empty to ignore the entry.
    using EntryToPath = std::function<std::string(const std::string& entry)>;
    // The socket of the process that serves an entry (empty: none). The notifier keeps a
    // connection to it and reports the entries it serves as removed when it hangs up, so a
    // simulator that was killed (and left its entries behind) is seen to go.
    using EntryToSocket = std::function<std::string(const std::string& entry)>;

    explicit DeviceNotifier(Callback callback);
    ~DeviceNotifier();
    DeviceNotifier(const DeviceNotifier&) = delete;
    DeviceNotifier& operator=(const DeviceNotifier&) = delete;

    // Watch the hidraw subsystem. False when udev cannot be reached (no device events then).
    bool WatchUdev();
    // Watch a simulator folder. False when it cannot be watched.
    bool WatchFolder(const std::string& dir, EntryToPath toPath, EntryToSocket toSocket = nullptr);
    // Watches are added before Start.
    // Starts the thread once something is watched; Stop ends it (also done by the destructor).
    bool Start();
    void Stop();

private:
    struct Hold {
        int fd = -1;
        std::set<std::string> entries;
    };

    void Run();
    void ReadUdev();
    void ReadInotify();
    void HandleInotifyEvents(const char* buffer, size_t length);
    void EntryArrived(const std::string& entry, const std::string& path);
    void EntryLeft(const std::string& entry, const std::string& path);
    // Connects to the sockets of the entries in the folder now (no events for them).
    void HoldExistingEntries();
    bool HoldEntry(const std::string& entry);
    void HungUp(const std::string& socket);
    void CloseHolds();
    // Breakage: said once per episode, then the watch is re-made after a pause.
    void Trouble(const std::string& what);
    bool RearmFolder();
    bool RearmUdev();
    bool WaitForStop(int ms);

    Callback callback_;
    EntryToPath to_path_;
    EntryToSocket to_socket_;
    std::string dir_;
    ::udev* udev_ = nullptr;
    ::udev_monitor* monitor_ = nullptr;
    bool watching_udev_ = false;
    int inotify_fd_ = -1;
    bool watching_folder_ = false;
    bool folder_armed_ = false;
    int backoff_ms_ = 0;
    bool trouble_said_ = false;
    std::map<std::string, Hold> holds_;  // by socket path
    std::set<std::string> gone_;         // entries reported removed by a hang-up, still on disk
    int stop_fd_ = -1;
    std::thread thread_;
};

}  // namespace kv

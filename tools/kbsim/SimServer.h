#pragma once
// The sockets and folder entries of one simulated keyboard: the control socket, the HID
// socket with one thread per open interface, and the interface entries that appear while
// the keyboard is plugged (layout in wire/SimProtocol.h).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/kbsim/SimKeyboard.h"

namespace kv {

class SimServer {
public:
    SimServer(std::string folder, SimKeyboard& keyboard);
    ~SimServer();
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;

    // Creates the folder and both sockets; false with a message when the folder is not safe
    // to use (another user's, or writable by group or others), the name is taken or a socket
    // cannot be made. Leftovers of a simulator of the same name that died are taken over.
    bool Start(std::string* error);
    // The folder check of Start: created (0700) when missing; refused when it is not a
    // folder, belongs to another user, or group or others may write to it.
    static bool CheckFolder(const std::string& folder, std::string* error);
    // Serves until Stop, "quit" on the control socket, or SIGINT/SIGTERM on signal_fd
    // (a signalfd that may also carry SIGUSR1 = plug and SIGUSR2 = unplug; -1 for none).
    void Run(int signal_fd = -1);
    // From any thread.
    void Stop();

    // Plug makes the interface entries appear one after another, `gap` apart (as a real
    // keyboard's interfaces arrive); a negative gap takes the one set with SetInterfaceGap.
    void Plug(std::chrono::milliseconds gap = std::chrono::milliseconds(-1));
    void Unplug();
    void SetInterfaceGap(std::chrono::milliseconds gap) { interface_gap_ = gap; }
    // A physical key press or release, told to every key watcher. From any thread.
    SimKeyEvent PushKey(bool press, uint16_t usage);

    const std::string& Folder() const { return folder_; }

private:
    struct Connection {
        int fd = -1;
        std::thread thread;
        std::atomic<bool> done{false};
        std::mutex mutex;  // cancel: a held-back reply is given up at once on unplug
        std::condition_variable wake;
        bool cancel = false;
    };

    bool MakeListener(const std::string& path, int type, int* fd, std::string* error);
    void AcceptHid();
    void ServeHid(Connection* c);
    void ReapConnections(bool all);
    void HandleControl(int fd);
    std::string Command(const std::vector<std::string>& words, int fd, bool* keep_open);
    void NotifyKey(const SimKeyEvent& k);
    // A line to every key watcher (those that cannot take it are dropped); watchers_mutex_ held.
    void NotifyWatchersLocked(const std::string& line);
    void WriteEntries(std::chrono::milliseconds gap);
    void RemoveEntries();
    void RemoveLeftovers();
    std::vector<std::string> EntryNames() const;

    std::string folder_;
    SimKeyboard& keyboard_;
    int control_fd_ = -1;
    int hid_fd_ = -1;
    int wake_fd_ = -1;
    bool started_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<std::chrono::milliseconds> interface_gap_{std::chrono::milliseconds(0)};
    std::mutex connections_mutex_;
    std::list<std::unique_ptr<Connection>> connections_;
    std::mutex plug_mutex_;  // plug and unplug come from the control socket, signals and the window
    std::mutex watchers_mutex_;
    std::vector<int> key_watchers_;
    bool grab_busy_ = false;  // under watchers_mutex_: another program holds the keys
};

}  // namespace kv

#pragma once
// The sockets and folder entries of one simulated keyboard: the control socket, the HID
// socket with one thread per open interface, and the interface entries that appear while
// the keyboard is plugged (layout in device/SimProtocol.h).
#include <atomic>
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

    // Creates the folder and both sockets; false with a message when the name is taken or a
    // socket cannot be made.
    bool Start(std::string* error);
    // Serves until Stop, "quit" on the control socket, or SIGINT/SIGTERM on signal_fd
    // (a signalfd that may also carry SIGUSR1 = plug and SIGUSR2 = unplug; -1 for none).
    void Run(int signal_fd = -1);
    // From any thread.
    void Stop();

    void Plug();
    void Unplug();
    // A physical key press or release, told to every key watcher. From any thread.
    SimKeyEvent PushKey(bool press, uint16_t usage);

    const std::string& Folder() const { return folder_; }

private:
    struct Connection {
        int fd = -1;
        std::thread thread;
        std::atomic<bool> done{false};
    };

    bool MakeListener(const std::string& path, int type, int* fd, std::string* error);
    void AcceptHid();
    void ServeHid(Connection* c);
    void ReapConnections(bool all);
    void HandleControl(int fd);
    std::string Command(const std::vector<std::string>& words, int fd, bool* keep_open);
    void NotifyKey(const SimKeyEvent& k);
    void WriteEntries();
    void RemoveEntries();
    std::vector<std::string> EntryNames() const;

    std::string folder_;
    SimKeyboard& keyboard_;
    int control_fd_ = -1;
    int hid_fd_ = -1;
    int wake_fd_ = -1;
    bool started_ = false;
    std::atomic<bool> stop_{false};
    std::mutex connections_mutex_;
    std::list<std::unique_ptr<Connection>> connections_;
    std::mutex plug_mutex_;  // plug and unplug come from the control socket, signals and the window
    std::mutex watchers_mutex_;
    std::vector<int> key_watchers_;
};

}  // namespace kv

#pragma once
// The real keyboard's event nodes (evdev, through libevdev): finding them, grabbing them and
// reading their key events. What to do with the events is EvdevGrab's and the caller's.
#include <cstdint>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <vector>

struct libevdev;

namespace kv::vhid {

class EvdevSource {
public:
    EvdevSource() = default;
    EvdevSource(const EvdevSource&) = delete;
    EvdevSource& operator=(const EvdevSource&) = delete;
    ~EvdevSource();

    // The event nodes (`dir`/event*) of the device with this vendor and product that have
    // keys and no X axis: a pointer node of the keyboard is left alone, as grabbing it would
    // stop its motion. Empty with the reason in `error` when `dir` cannot be read or no
    // node matches (naming the nodes that could not be opened, with their errno texts).
    static std::vector<std::string> FindNodes(uint16_t vendor, uint16_t product, std::string* error,
                                              const std::string& dir = "/dev/input");

    // Opens every node; on a failure none stays open.
    bool Open(std::span<const std::string> paths, std::string* error);
    void Close();
    bool IsOpen() const { return !nodes_.empty(); }
    std::vector<int> Fds() const;

    // The keys down on all nodes now.
    std::set<uint16_t> KeysDown() const;
    // EVIOCGRAB on every node (or its release); a failed grab releases the nodes grabbed.
    bool SetGrab(bool grab, std::string* error);
    // Lights the lock LEDs (bit 0 Num Lock, 1 Caps Lock, 2 Scroll Lock, 3 Compose, 4 Kana) on
    // every node that has them; the grab keeps the desktop from reaching them itself.
    void SetLeds(uint8_t bits);

    // Waits up to `timeout_ms` (-1: no limit) and hands every key event read to `key` (value
    // 0 release, 1 press, 2 repeat). After lost events the key state is resynchronised and the
    // differences come as events too. False on a read error (the keyboard was unplugged).
    bool Poll(int timeout_ms, const std::function<void(uint16_t key, int value)>& key, std::string* error);

private:
    struct Node {
        int fd = -1;
        libevdev* dev = nullptr;
        std::string path;
    };
    std::vector<Node> nodes_;
};

}  // namespace kv::vhid

#pragma once
// The real-hardware backend: the keyboards' event nodes (EvdevSource), grabbed in
// EvdevGrab's order while the program holds keys back, and the virtual device on uhid.
//
// While the key table is empty nothing is grabbed and the desktop reads the keyboard itself.
// Once it is not, every key with a keyboard usage goes to the service's key filter (which
// reports it to the program or passes it into the keyboard report), media keys and mouse
// buttons pass on as they are, and keys with no usage are dropped. A keyboard that goes away
// is looked for again every second; so is one missing at start.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "driver/EvdevGrab.h"
#include "driver/EvdevSource.h"
#include "driver/KeyboardCatalogue.h"
#include "driver/UhidDevice.h"
#include "driver/VhidBackend.h"

namespace kv::vhid {

struct EvdevOptions {
    std::vector<KeyboardId> keyboards;
    std::string input_dir = "/dev/input";
    std::string uhid = "/dev/uhid";
};

class EvdevBackend : public VhidBackend {
public:
    // The hidraw users of the virtual device cannot be told apart: they count as one client,
    // under an id no process has.
    static constexpr pid_t kHidrawClient = -1;

    EvdevBackend(EvdevOptions options, Hooks hooks);
    ~EvdevBackend() override;

    bool Start(std::string* error) override;
    void Stop() override;
    void Tick() override;
    void AddKeysTo(PollSet& set) override;
    void AddDeviceTo(PollSet& set) override;
    int TimeoutMs() const override;
    void Write(const InputReport& report) override;
    void TableActive(bool active) override;
    void Recording(bool recording) override { recording_ = recording; }
    GrabState Grab() const override;
    bool SourcePresent() const override { return present_; }
    std::string Describe() const override;

    // The device on a descriptor already open instead of the uhid node (a socket pair).
    bool AttachDevice(int fd, std::string* error);
    // The keyboard's nodes were opened with these keys down; grabs when the table wants it.
    void KeyboardFound(std::set<uint16_t> down);
    // One key event of the keyboard (value 0 release, 1 press, 2 repeat).
    void KeyEvent(uint16_t key, int value);
    // The keyboard went away: everything it held is let go.
    void KeyboardLost(const std::string& reason);
    // One event of the virtual device's kernel side; false when the device failed.
    bool DeviceReadable();
    EvdevGrab::Phase GrabPhase() const { return grab_.phase(); }
    bool KeyboardPresent() const { return present_; }
    // The lock lights the desktop last set on the virtual keyboard; the grabbed keyboard shows them.
    void SetLeds(uint8_t bits);
    uint8_t Leds() const { return leds_.load(); }

private:
    void Apply(const EvdevGrab::Steps& steps);
    void FindKeyboard();
    void ReadKeys();

    EvdevOptions options_;
    Hooks hooks_;
    EvdevSource source_;
    EvdevGrab grab_;
    UhidDevice device_;
    bool present_ = false;    // the keyboard's nodes are open
    bool active_ = false;     // the key table is not empty
    bool recording_ = false;  // a macro is recorded: media keys go nowhere
    bool said_missing_ = false;
    bool said_write_error_ = false;
    bool grab_refused_ = false;     // another program holds the keyboard
    std::atomic<uint8_t> leds_{0};  // read by tests from another thread
    std::chrono::steady_clock::time_point next_search_{};
};

}  // namespace kv::vhid

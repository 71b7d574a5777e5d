#pragma once
// The virtual HID device the program types, clicks and plays media through: four report
// channels (keyboard usage map, mouse buttons, consumer usage, a fourth always zero), each
// written as the device's 64-byte output report. Writes come from the key-event thread, the
// device worker and the UI thread; one mutex keeps each report whole and the connection with it.
//
// The reports go to the driver service over its control socket, which serves only the
// seat's user: no device node that every process of the user could write to type into any
// window. The connection is kept while writes succeed; a failed write connects again and
// writes once more, so a restarted service is found without losing the action.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "execution/FilterClient.h"
#include "execution/IVHidevProxy.h"

namespace kv {

class VHidev : public IVHidevProxy {
public:
    // The driver service's control socket.
    explicit VHidev(std::string socketPath);
    ~VHidev() override;

    // Asks the service for its device (vendor 0xDEED, product 0xFEED, usage page 0xFF00,
    // usage 1) and keeps the connection; true when it has it.
    bool FindVirtualDevice();
    // Found and open, or found now.
    bool EnsureOpen();
    void Close();

    // Page 7: keyboard usage bit; page 5 (buttons): mouse button bit 0..7; page 12: the
    // consumer usage on press, 0 on release. Other pages do nothing. False when the write failed.
    bool PressUsage(int page, int usage, bool pressed);
    // Zeroes every channel and writes all four.
    bool ResetVirtualReports();

    // IVHidevProxy: byte 0 = 5, byte 1 = report id, then the payload, padded to 64 bytes.
    bool WriteReport(std::span<const uint8_t> data, uint8_t reportId) override;

    // Whether the keyboard channel holds this usage now (tests).
    bool KeyHeld(int usage) const;

    static constexpr int kKeyboardPage = 7;
    static constexpr int kButtonPage = 5;
    static constexpr int kConsumerPage = 12;

private:
    bool OpenLocked();
    bool WriteLocked(std::span<const uint8_t> data, uint8_t reportId);
    bool WriteChannelLocked(uint8_t reportId);

    mutable std::mutex mutex_;
    std::string socket_path_;
    FilterClient client_;
    std::array<uint8_t, 33> keyboard_{};
    std::array<uint8_t, 4> mouse_{};
    std::array<uint8_t, 2> consumer_{};
    std::array<uint8_t, 2> fourth_{};
};

}  // namespace kv

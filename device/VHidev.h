#pragma once
// The virtual HID device the program types, clicks and plays media through: four report
// channels (keyboard usage map, mouse buttons, consumer usage, a fourth always zero), each
// written as the device's 64-byte output report. Writes come from the key-event thread, the
// device worker and the UI thread; one mutex keeps each report whole and the handle with it.
//
// The handle is kept while writes succeed; a failed write looks the device up again and
// writes once more, so a restarted driver service is found without a search on every key
// press and without losing the action.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "device/HidApi.h"
#include "device/IVHidevProxy.h"

namespace kv {

class VHidev : public IVHidevProxy {
public:
    explicit VHidev(std::unique_ptr<HidApi> backend);
    ~VHidev() override;

    // Looks for the device (vendor 0xDEED, product 0xFEED, usage page 0xFF00, usage 1) and
    // keeps it open; true when found.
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
    std::unique_ptr<HidApi> backend_;
    std::unique_ptr<HidDevice> device_;
    std::array<uint8_t, 33> keyboard_{};
    std::array<uint8_t, 4> mouse_{};
    std::array<uint8_t, 2> consumer_{};
    std::array<uint8_t, 2> fourth_{};
};

}  // namespace kv

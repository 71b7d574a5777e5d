#pragma once
// The one connection to the keyboard: the supported-device table from the catalogue, the
// opened HID interfaces, the choice of the command and live-colour interfaces, and the
// report primitives with their pauses and retries on which both command sets are built.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "device/HidApi.h"
#include "device/OpenInterface.h"

namespace kv {

class HidKeyboard {
public:
    static constexpr int kLiveInterfaceNumber = 3;
    static constexpr int kFeatureBytes = 8;
    static constexpr int kReportBytes = 65;
    static constexpr int kPayloadBytes = 64;
    static constexpr int kSlotTableBytes = 28;

    // The process-wide object, created on first use with the backend that the environment
    // names (KEYVANE_SIMULATOR, else hidapi); start-up may replace it with SetBackend.
    static HidKeyboard& Instance();

    HidKeyboard();  // no backend: nothing is ever found
    explicit HidKeyboard(std::unique_ptr<HidApi> backend);
    ~HidKeyboard();
    HidKeyboard(const HidKeyboard&) = delete;
    HidKeyboard& operator=(const HidKeyboard&) = delete;

    // Closes everything, ends the previous library and starts this one.
    void SetBackend(std::unique_ptr<HidApi> backend);
    bool LibraryStarted() const;

    void AddSupportedDevice(int vid, int pid, const std::string& product_name, int device_type, int mode,
                            const std::string& hid_interface);
    std::vector<SupportedDevice> SupportedDevices() const;

    // Opens every present interface of a supported vid/pid with a command usage (0xFF02/2 or
    // 0xFF01/1), each node once however many enumeration rows list it; nodes without a
    // command usage are not opened at all. Interface 3 becomes the live-colour interface, the
    // others the open list. Call Close first when re-opening. Returns the number of command
    // interfaces opened.
    int Open();
    // Supported command interfaces the last Open found but was not allowed to open (the
    // hidraw node's permissions; a udev rule is missing). 0 after Close.
    int AccessDeniedCount() const;
    // Drops every open interface and the live-colour interface, and clears the connected flag.
    void Close();

    // Set by the caller right after Open; nothing is sent while it is false.
    void SetConnected(bool connected);
    bool Connected() const;

    // 0 = all. Changing it forgets the cached command interface.
    void SetSelectedDeviceType(int device_type);
    int SelectedDeviceType() const;
    void ClearCommandInterface();

    // False when nothing is open; otherwise the open interfaces of the selected device type.
    bool ListOpenDevices(std::vector<OpenInterfaceInfo>& out) const;
    // Position of the first open interface with these ids and mode (empty product matches
    // any), -1 when none.
    int FindOpenDevice(int vid, int pid, const std::string& product_name, int mode) const;
    // Among the selected type: 0 if a cable interface is open, else 2, else 1, else -1.
    int ConnectionMode() const;
    // The cached one, else the first of the selected type in mode 0, else 1, else 2; cached.
    std::shared_ptr<OpenInterface> CommandInterface();
    std::shared_ptr<OpenInterface> LiveInterface() const;

    // Report primitives. Each returns false at once when not connected or when its interface
    // is missing; failures are recorded as the interface's last-error text.
    // Set-feature on the command interface after a 16 ms pause; true when it went out.
    bool SendFeature(std::span<const uint8_t, kFeatureBytes> report);
    // The same without the pause (music level).
    bool SendFeatureNow(std::span<const uint8_t, kFeatureBytes> report);
    // Output report on the command interface; one more try after 10 ms.
    bool WriteReport(std::span<const uint8_t, kReportBytes> report);
    // Output report on the live-colour interface; one more try after 10 ms.
    bool WriteLiveReport(std::span<const uint8_t, kReportBytes> report);
    // Report id 0 and the 64 payload bytes on the command interface; one more try after 32 ms.
    bool WritePayload(std::span<const uint8_t, kPayloadBytes> payload);
    // Sends request[0..7], then four reads 16 ms apart; each successful read fills the next
    // 7 bytes of out with reply bytes 1..7, a failed one leaves them as they were.
    bool ReadSlotTable(std::span<const uint8_t> request, std::span<uint8_t, kSlotTableBytes> out);
    // reply byte 1 * 256 + byte 2. False, with version untouched, when the request or every
    // read failed.
    bool ReadFirmwareVersion(int& version);

    // Last failure text of the open interface at index, of the command and live interfaces.
    std::string LastError(int index) const;
    std::string CommandLastError();
    std::string LiveLastError() const;
    // Text of the last failure not tied to an interface (a failed open).
    std::string LibraryLastError() const;

    // The live colour start goes out once per run; this remembers that it did.
    bool LiveStarted() const { return live_started_.load(); }
    void MarkLiveStarted() { live_started_.store(true); }

private:
    std::shared_ptr<OpenInterface> UsableCommandInterface();
    static bool WriteWithRetry(OpenInterface& iface, std::span<const uint8_t> report, int retry_pause_ms);
    void CloseLocked();

    mutable std::mutex mutex_;  // the lists, selection and cache below
    std::unique_ptr<HidApi> backend_;
    bool library_started_ = false;
    std::vector<SupportedDevice> supported_;
    std::vector<std::shared_ptr<OpenInterface>> open_;
    std::shared_ptr<OpenInterface> live_;
    std::shared_ptr<OpenInterface> cached_command_;
    int access_denied_ = 0;
    int selected_device_type_ = 0;
    std::atomic<bool> connected_{false};
    std::atomic<bool> live_started_{false};
};

}  // namespace kv

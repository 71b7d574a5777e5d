#pragma once
// HID access through the keyboard simulator's folder (see SimProtocol.h): the interfaces
// present are the folder's entries, and an opened interface is one connection to the
// simulated keyboard's HID socket.
#include <chrono>
#include <mutex>
#include <string>

#include "device/HidApi.h"

namespace kv {

class SimHidApi : public HidApi {
public:
    explicit SimHidApi(std::string folder);

    bool Init() override;
    void Exit() override;
    // One row per usage pair of each entry, as hidapi lists a node with several top-level
    // collections; entries of a simulator that is no longer running are left out.
    std::vector<HidDeviceInfo> EnumerateAll() override;
    std::unique_ptr<HidDevice> OpenPath(const std::string& path) override;
    std::string LastError() const override;
    OpenError LastOpenError() const override;

    const std::string& Folder() const { return folder_; }
    // How long a device waits for each reply before it gives the request up (default 10 s).
    // Applies to devices opened afterwards.
    void SetReplyTimeout(std::chrono::milliseconds timeout) { reply_timeout_ = timeout; }

private:
    void SetError(std::string text, OpenError why);

    std::string folder_;
    std::chrono::milliseconds reply_timeout_{10000};
    mutable std::mutex mutex_;
    std::string last_error_;
    OpenError last_open_error_ = OpenError::None;
};

}  // namespace kv

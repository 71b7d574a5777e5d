#pragma once
// HID access through the keyboard simulator's folder (see SimProtocol.h): the interfaces
// present are the folder's entries, and an opened interface is one connection to the
// simulated keyboard's HID socket.
#include <mutex>
#include <string>

#include "device/HidApi.h"

namespace kv {

class SimHidApi : public HidApi {
public:
    explicit SimHidApi(std::string folder);

    bool Init() override;
    void Exit() override;
    std::vector<HidDeviceInfo> EnumerateAll() override;
    std::unique_ptr<HidDevice> OpenPath(const std::string& path) override;
    std::string LastError() const override;

    const std::string& Folder() const { return folder_; }

private:
    void SetError(std::string text);

    std::string folder_;
    mutable std::mutex mutex_;
    std::string last_error_;
};

}  // namespace kv

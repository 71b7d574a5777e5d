#pragma once
// HID access through the hidapi library (hidraw). Interfaces are reported under the sysfs
// path of their hidraw node, which carries "VVVV:PPPP" and the USB interface the way the
// device notifications do; OpenPath maps such a path (in any letter case) back to its node.
#include <mutex>
#include <optional>
#include <string>

#include "device/HidApi.h"

namespace kv {

class RealHidApi : public HidApi {
public:
    RealHidApi();
    ~RealHidApi() override;

    bool Init() override;
    void Exit() override;
    std::vector<HidDeviceInfo> EnumerateAll() override;
    std::unique_ptr<HidDevice> OpenPath(const std::string& path) override;
    std::string LastError() const override;
    OpenError LastOpenError() const override;

    // The /dev node a reported path stands for: "/dev/hidrawN" from a path ending in
    // "hidraw/hidrawN" (any case), or a /dev path as it is. Nothing for anything else.
    static std::optional<std::string> NodeForPath(const std::string& path);
    // Why a node could not be opened. hidapi keeps errno to itself, so the node is asked
    // again: AccessDenied when it exists but this user may not read and write it.
    static OpenError ClassifyOpenFailure(const std::string& node);

private:
    void SetError(std::string text, OpenError why = OpenError::Other);

    bool started_ = false;
    mutable std::mutex mutex_;
    std::string last_error_;
    OpenError last_open_error_ = OpenError::None;
};

}  // namespace kv

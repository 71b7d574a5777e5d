#pragma once
// Receives the key filter's events on its event thread.
namespace kv::HidUsbFilter {

class IMonitorProxy {
public:
    virtual ~IMonitorProxy() = default;
    // Non-zero stops the event from reaching the proxies registered after this one.
    virtual int OnKeyEvent(int keyCode, int page, bool pressed) = 0;
};

}  // namespace kv::HidUsbFilter

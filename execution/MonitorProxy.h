#pragma once
// A proxy for an owner's member function: what RegisterProxy keeps for the window's key-event
// callback. Two registrations of the same owner and callback (and context) are one proxy.
#include <cstdint>

#include "execution/IMonitorProxy.h"

namespace kv::HidUsbFilter {

template <class Owner>
class MonitorProxy : public IMonitorProxy {
public:
    using Callback = int (Owner::*)(int keyCode, int page, bool pressed);

    MonitorProxy(Owner* owner, Callback callback, std::intptr_t context)
        : owner_(owner), callback_(callback), context_(context) {}

    int OnKeyEvent(int keyCode, int page, bool pressed) override {
        return (owner_->*callback_)(keyCode, page, pressed);
    }
    bool Same(const Owner* owner, Callback callback, std::intptr_t context) const {
        return owner == owner_ && callback == callback_ && (callback == nullptr || context == context_);
    }
    std::intptr_t Context() const { return context_; }

private:
    Owner* owner_;
    Callback callback_;
    std::intptr_t context_;
};

}  // namespace kv::HidUsbFilter

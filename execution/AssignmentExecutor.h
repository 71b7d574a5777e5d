#pragma once
// The key filter's proxy that hands intercepted keys to the player: called on the filter's
// event thread, it never waits for a report to be written.
#include "execution/IMonitorProxy.h"

namespace kv {

class MacroPlayer;

class AssignmentExecutor : public HidUsbFilter::IMonitorProxy {
public:
    explicit AssignmentExecutor(MacroPlayer& player) : player_(player) {}
    // Always 0, so every proxy sees every event; the page is not used.
    int OnKeyEvent(int keyCode, int page, bool pressed) override;

private:
    MacroPlayer& player_;
};

}  // namespace kv

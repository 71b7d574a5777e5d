#pragma once
// The program's side of the key filter: three connections to the driver service's control
// socket, the table of intercepted keys for the current profile and layer, the key map the
// assignments are carried out from, and the event thread that waits for intercepted keys and
// hands them to the registered proxies.
//
// When the service goes away the event thread keeps trying to reach it again; once it
// answers, the last table is uploaded again and events flow without a restart.
//
// Applies and clears run on a thread of their own, latest request first: a service that is
// stopped or wedged costs the caller (the window) nothing, and the table reaches the service
// once it answers.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "device/IRemapTable.h"
#include "execution/FilterClient.h"
#include "execution/IMonitorProxy.h"
#include "execution/MonitorProxy.h"
#include "store/KeyMacroData.h"
#include "wire/FilterWire.h"

namespace kv {

class ProfileStore;

namespace HidUsbFilter {

class FilterMonitor : public IRemapTable {
public:
    using KeyMap = std::map<int, KeyMacroData>;
    FilterMonitor(ProfileStore& store, std::string socketPath);
    // Stops the threads, clears the table (briefly: a service that does not answer clears it
    // itself when the connections close) and closes the connections.
    ~FilterMonitor() override;
    FilterMonitor(const FilterMonitor&) = delete;
    FilterMonitor& operator=(const FilterMonitor&) = delete;

    // (Re)opens the three connections; false when the service does not answer.
    bool OpenFilter();
    // Adds a proxy once (not owned).
    void RegisterProxy(IMonitorProxy* proxy);
    // Adds a proxy for an owner's callback unless the same owner and callback (and context)
    // are registered already; the monitor owns it.
    template <class Owner>
    void RegisterProxy(Owner* owner, typename MonitorProxy<Owner>::Callback callback, std::intptr_t context) {
        std::lock_guard lock(proxy_mutex_);
        for (const auto& p : owned_)
            if (const auto* same = dynamic_cast<const MonitorProxy<Owner>*>(p.get());
                same && same->Same(owner, callback, context))
                return;
        owned_.push_back(std::make_unique<MonitorProxy<Owner>>(owner, callback, context));
        proxies_.push_back(owned_.back().get());
    }
    size_t ProxyCount() const {
        std::lock_guard lock(proxy_mutex_);
        return proxies_.size();
    }

    // Asks for the rows of this profile and layer to become the table of intercepted keys
    // and the key map, and for the event thread to (re)start. Returns at once; requests not
    // started yet give way to a newer one.
    void ApplyRemapTable(int profile, int layer) override;
    // Asks for the event thread to stop and the service's table to be cleared: the keyboard
    // types as it is again. Returns at once.
    void ClearRemapTable();
    // Waits until every request so far is carried out (tests, quit); false on timeout.
    bool WaitApplied(std::chrono::milliseconds timeout) const;
    // Gets the key map of every apply (and an empty one on clear), on the apply thread,
    // before events flow; and a call when the service came back, as nothing is held then.
    // Set before the first request.
    void SetKeyMapHook(std::function<void(KeyMap)> hook) { key_map_hook_ = std::move(hook); }
    void SetReleaseHook(std::function<void()> hook) { release_hook_ = std::move(hook); }

    // Whether a key is in the key map of the last apply (tests).
    bool HasKey(int keyCode) const;
    // The table entries of the last apply (tests).
    size_t TableEntries() const { return table_entries_.load(); }
    // The service answered at the last attempt.
    bool Connected() const { return connected_.load(); }
    // Called on the event thread when the service goes away (false) and when it answers again
    // (true); it must not block. Set it before the first OpenFilter.
    void SetConnectionHook(std::function<void(bool connected)> hook) { connection_hook_ = std::move(hook); }
    // Called when the service answers a table upload with another grab state than the last
    // one (another program holding the keyboard, say); it must not block.
    void SetGrabHook(std::function<void(vhid::GrabState)> hook) { grab_hook_ = std::move(hook); }
    // The grab state of the last table upload.
    vhid::GrabState Grab() const { return grab_.load(); }

private:
    struct Request {
        bool clear = false;
        int profile = 0;
        int layer = 0;
    };
    void ApplyLoop();
    void ApplyNow(int profile, int layer);
    void ClearNow(int timeoutMs);
    // Stops the event thread (never from inside a proxy).
    void StopEvents();
    bool SendTable(const std::vector<uint8_t>& table);
    void TellGrab(vhid::GrabState state);
    void CloseAll();
    void StartEvents();
    void EventLoop(uint64_t generation);
    // Tells the hook (and stderr) that the service went or came back, once each time.
    void SayConnection(bool connected);

    ProfileStore& store_;
    std::string socket_path_;

    mutable std::mutex request_mutex_;  // with request_wake_: the apply thread's requests
    mutable std::condition_variable request_wake_;
    std::optional<Request> request_;
    uint64_t requested_ = 0;
    uint64_t applied_ = 0;
    bool stopping_ = false;
    std::thread apply_thread_;
    std::function<void(KeyMap)> key_map_hook_;
    std::function<void()> release_hook_;

    std::mutex fd_mutex_;             // the connections
    FilterClient clients_[3];         // read, write, read-write (carries the requests)
    mutable std::mutex proxy_mutex_;  // held while the proxies run
    std::vector<IMonitorProxy*> proxies_;
    std::vector<std::unique_ptr<IMonitorProxy>> owned_;

    mutable std::mutex map_mutex_;
    KeyMap key_map_;
    std::vector<uint8_t> table_;  // the last uploaded table, for a service that comes back
    std::atomic<size_t> table_entries_{0};

    std::thread thread_;
    std::mutex stop_mutex_;  // with stop_wake_: a stop ends the event thread's pauses
    std::condition_variable stop_wake_;
    std::atomic<uint64_t> generation_{0};  // the running thread's; 0 = stopped
    std::atomic<bool> connected_{false};
    std::atomic<bool> closing_{false};
    std::function<void(bool)> connection_hook_;
    std::atomic<bool> told_gone_{false};
    std::function<void(vhid::GrabState)> grab_hook_;
    std::atomic<vhid::GrabState> grab_{vhid::GrabState::kIdle};
};

}  // namespace HidUsbFilter
}  // namespace kv

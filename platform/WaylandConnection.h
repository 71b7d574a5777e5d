#pragma once
// A connection of our own to the Wayland compositor of WAYLAND_DISPLAY, separate from the
// one Qt may hold (Qt may even run under XWayland), for the protocols Qt does not speak:
// its events are read on the UI thread's event loop through a socket notifier, so nothing
// waits on the compositor once it runs. The globals are listed once when it connects.
#include <QObject>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;
struct wl_display;
struct wl_registry;
struct wl_interface;

namespace kv {

class WaylandConnection : public QObject {
public:
    // Connects and lists the globals (one round trip); Connected() false without a compositor.
    WaylandConnection();
    ~WaylandConnection() override;
    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;

    // Whether WAYLAND_DISPLAY names a compositor (the session is a Wayland one).
    static bool SessionIsWayland();

    bool Connected() const { return display_ != nullptr && !lost_; }
    wl_display* Display() const { return display_; }
    // Binds the first global of this interface at most `maxVersion`; null when there is none.
    void* Bind(const wl_interface* interface, uint32_t maxVersion);
    // Starts reading events from the event loop (after the caller set its listeners).
    void Watch();
    // Sends what was asked; called after every request made outside an event.
    void Flush();
    // Waits for the compositor to answer everything asked so far (only while setting up).
    bool Roundtrip();

private:
    static void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version);
    static void OnGlobalRemove(void* data, wl_registry* registry, uint32_t name);
    void OnReadable();

    struct Global {
        uint32_t name;
        std::string interface;
        uint32_t version;
    };
    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    std::vector<Global> globals_;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool lost_ = false;
};

}  // namespace kv

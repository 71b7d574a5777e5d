/*
 * Opens a client connection of its own when WAYLAND_DISPLAY is set, records the globals the
 * registry announces during one round trip, and binds them on request. After callers add their
 * listeners, Watch puts the display's descriptor under a read notifier, and OnReadable then reads
 * and dispatches events with the prepare_read and read_events pair. A failed flush, read, dispatch
 * or round trip sets lost_, which makes Connected false and makes later calls return early.
 */
#include "platform/WaylandConnection.h"

#include <wayland-client.h>

#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kv {

bool WaylandConnection::SessionIsWayland() {
    const char* display = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as no Wayland session.
    return display && *display;
}

WaylandConnection::WaylandConnection() {
    if (!SessionIsWayland()) return;
    display_ = wl_display_connect(nullptr);
    if (!display_) return;
    // Static because libwayland keeps the pointer to the listener after the constructor returns.
    static const wl_registry_listener listener = {&WaylandConnection::OnGlobal, &WaylandConnection::OnGlobalRemove};
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &listener, this);
    // After a failed first round trip the list stays empty, so Bind finds nothing.
    if (!Roundtrip()) globals_.clear();
}

WaylandConnection::~WaylandConnection() {
    notifier_.reset();
    if (registry_) wl_registry_destroy(registry_);
    if (display_) wl_display_disconnect(display_);
}

void WaylandConnection::OnGlobal(void* data, wl_registry*, uint32_t name, const char* interface, uint32_t version) {
    static_cast<WaylandConnection*>(data)->globals_.push_back({name, interface, version});
}

void WaylandConnection::OnGlobalRemove(void* data, wl_registry*, uint32_t name) {
    auto& globals = static_cast<WaylandConnection*>(data)->globals_;
    // Dropping a withdrawn global by name keeps Bind from binding it later.
    std::erase_if(globals, [name](const Global& g) { return g.name == name; });
}

void* WaylandConnection::Bind(const wl_interface* interface, uint32_t maxVersion) {
    if (!Connected()) return nullptr;
    for (const Global& g : globals_)
        if (g.interface == interface->name)
            return wl_registry_bind(registry_, g.name, interface, std::min(g.version, maxVersion));
    return nullptr;
}

void WaylandConnection::Watch() {
    if (!Connected() || notifier_) return;
    notifier_ = std::make_unique<QSocketNotifier>(wl_display_get_fd(display_), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &WaylandConnection::OnReadable);
    // Events read during the set-up's round trips wait in the queue, unseen by the notifier.
    QMetaObject::invokeMethod(this, &WaylandConnection::OnReadable, Qt::QueuedConnection);
}

void WaylandConnection::Flush() {
    // A full socket (EAGAIN) is sent with the next flush; only a broken one matters.
    if (Connected() && wl_display_flush(display_) < 0 && errno != EAGAIN) lost_ = true;
}

bool WaylandConnection::Roundtrip() {
    if (!Connected()) return false;
    if (wl_display_roundtrip(display_) < 0) lost_ = true;
    return !lost_;
}

void WaylandConnection::OnReadable() {
    if (!Connected()) return;
    // The notifier said there is something to read, so reading does not wait.
    while (wl_display_prepare_read(display_) != 0) wl_display_dispatch_pending(display_);
    wl_display_flush(display_);
    // EAGAIN means there was nothing to read after all, which is not a lost connection.
    if (wl_display_read_events(display_) < 0 && errno != EAGAIN) lost_ = true;
    if (!lost_ && wl_display_dispatch_pending(display_) < 0) lost_ = true;
    if (!lost_) Flush();
    // A protocol error from the compositor shows up here even when every call above succeeded.
    if (lost_ || wl_display_get_error(display_) != 0) {
        // The compositor went away (or ended our connection): nothing more comes.
        lost_ = true;
        notifier_->setEnabled(false);
    }
}

}  // namespace kv

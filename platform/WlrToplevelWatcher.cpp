/*
 * Follows which window a compositor offering the wlr foreign-toplevel protocol reports as
 * activated, and lists the applications of its windows. The manager's toplevel event makes one
 * Toplevel per window. Each window's app_id and activated state arrive as pending values, and
 * OnDone commits them together at the window's done event, moving active_ and emitting
 * FocusChanged. OnClosed drops a window and the manager's finished event drops the manager. Active
 * and RunningApps read only the committed state, through AppOf.
 */
#include "platform/WlrToplevelWatcher.h"

#include <wayland-client.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/WaylandConnection.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client.h"

namespace kv {

namespace {

// Compares ignoring case; chars pass through unsigned char so tolower never sees a negative value,
// and different lengths are never equal.
bool SameLetters(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// Drops one trailing ".desktop"; the name must be longer than the suffix, so ".desktop" alone
// comes back unchanged.
std::string WithoutDesktop(std::string name) {
    const std::string suffix = ".desktop";
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        name.resize(name.size() - suffix.size());
    return name;
}

}  // namespace

// Owned by toplevels_, while its address is the listener data of its handle; the pending_ fields
// hold events until done commits them.
struct WlrToplevelWatcher::Toplevel {
    WlrToplevelWatcher* owner = nullptr;
    zwlr_foreign_toplevel_handle_v1* handle = nullptr;
    std::string app_id, pending_app_id;
    bool activated = false, pending_activated = false;
    ~Toplevel() {
        if (handle) zwlr_foreign_toplevel_handle_v1_destroy(handle);
    }
};

// The class is the app_id without ".desktop", the instance whatever follows its last dot:
// "a.b.desktop" gives class "a.b" and instance "b", while "tool" and "tool." give no instance.
WindowApp WlrToplevelWatcher::AppOf(const std::string& appId) {
    WindowApp app;
    app.wm_class = WithoutDesktop(appId);
    const size_t dot = app.wm_class.rfind('.');
    if (dot != std::string::npos && dot + 1 < app.wm_class.size()) app.wm_instance = app.wm_class.substr(dot + 1);
    return app;
}

WlrToplevelWatcher::WlrToplevelWatcher() : wayland_(std::make_unique<WaylandConnection>()) {
    qRegisterMetaType<kv::WindowApp>();
    // The names Qt gives this program's own windows (as app_id, or as the X11 class under
    // XWayland).
    for (const QString& name :
         {QGuiApplication::desktopFileName(), QFileInfo(QCoreApplication::applicationFilePath()).fileName(),
          QCoreApplication::applicationName()})
        if (!name.isEmpty()) own_names_.push_back(WithoutDesktop(name.toStdString()));
    // Without a connection or the protocol, manager_ stays null and Available is false; own_names_
    // is filled either way, so Own still works.
    if (!wayland_->Connected()) return;
    manager_ =
        static_cast<zwlr_foreign_toplevel_manager_v1*>(wayland_->Bind(&zwlr_foreign_toplevel_manager_v1_interface, 3));
    if (!manager_) return;

    static const zwlr_foreign_toplevel_handle_v1_listener handleListener = {
        [](void*, zwlr_foreign_toplevel_handle_v1*, const char*) {},  // title
        [](void* data, zwlr_foreign_toplevel_handle_v1*, const char* appId) {
            static_cast<Toplevel*>(data)->pending_app_id = appId;
        },
        [](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {},  // output_enter
        [](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {},  // output_leave
        [](void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
            bool activated = false;
            // The window counts as activated when any uint32_t in the array is the activated
            // state; the result replaces the pending value, so an array without it deactivates.
            const auto* state = static_cast<const uint32_t*>(states->data);
            for (size_t i = 0; i < states->size / sizeof(uint32_t); ++i)
                activated = activated || state[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED;
            static_cast<Toplevel*>(data)->pending_activated = activated;
        },
        [](void* data, zwlr_foreign_toplevel_handle_v1*) {
            auto* toplevel = static_cast<Toplevel*>(data);
            toplevel->owner->OnDone(toplevel);
        },
        [](void* data, zwlr_foreign_toplevel_handle_v1*) {
            auto* toplevel = static_cast<Toplevel*>(data);
            toplevel->owner->OnClosed(toplevel);
        },
        [](void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {},  // parent
    };
    static const zwlr_foreign_toplevel_manager_v1_listener managerListener = {
        [](void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle) {
            auto* self = static_cast<WlrToplevelWatcher*>(data);
            // The Toplevel and its listener exist before any event of the new handle is
            // dispatched, so those events always find their data.
            auto toplevel = std::make_unique<Toplevel>();
            toplevel->owner = self;
            toplevel->handle = handle;
            zwlr_foreign_toplevel_handle_v1_add_listener(handle, &handleListener, toplevel.get());
            self->toplevels_.push_back(std::move(toplevel));
        },
        // finished: the compositor sends no more windows.
        [](void* data, zwlr_foreign_toplevel_manager_v1* manager) {
            auto* self = static_cast<WlrToplevelWatcher*>(data);
            // Nulled so the destructor does not destroy it a second time and Available turns
            // false; windows already listed stay.
            zwlr_foreign_toplevel_manager_v1_destroy(manager);
            self->manager_ = nullptr;
        },
    };
    zwlr_foreign_toplevel_manager_v1_add_listener(manager_, &managerListener, this);
    // The windows there now, each with its first state.
    wayland_->Roundtrip();
    // The roundtrip ran OnDone for the initial windows while starting_ was true, so active_ was
    // set without emitting; from here on changes emit.
    starting_ = false;
    wayland_->Watch();
}

WlrToplevelWatcher::~WlrToplevelWatcher() {
    // Handle proxies are destroyed before the manager, and Flush then sends those requests.
    toplevels_.clear();
    if (manager_) zwlr_foreign_toplevel_manager_v1_destroy(manager_);
    wayland_->Flush();
}

bool WlrToplevelWatcher::Available() const { return manager_ != nullptr && wayland_->Connected(); }

void WlrToplevelWatcher::OnDone(Toplevel* toplevel) {
    toplevel->app_id = toplevel->pending_app_id;
    toplevel->activated = toplevel->pending_activated;
    // Only the window holding active_ clears it, so that same window activated again afterwards
    // emits once more.
    if (!toplevel->activated) {
        if (active_ == toplevel) active_ = nullptr;
        return;
    }
    // Between two windows none may be activated for a moment: that is no application to
    // follow, and the same window activated again is no change.
    if (active_ == toplevel) return;
    // Compared by Toplevel, not app_id, so switching between two windows of one application still
    // emits.
    active_ = toplevel;
    if (!starting_) emit FocusChanged(AppOf(toplevel->app_id));
}

void WlrToplevelWatcher::OnClosed(Toplevel* toplevel) {
    // Cleared before erasing, because erase_if destroys the Toplevel and its handle.
    if (active_ == toplevel) active_ = nullptr;
    std::erase_if(toplevels_, [toplevel](const auto& t) { return t.get() == toplevel; });
}

WindowApp WlrToplevelWatcher::Active() const { return active_ ? AppOf(active_->app_id) : WindowApp{}; }

bool WlrToplevelWatcher::Own(const std::string& appId) const {
    // ".desktop" is stripped on both sides and case ignored: "Foo.desktop" matches an own name
    // "foo".
    const std::string name = WithoutDesktop(appId);
    return std::any_of(own_names_.begin(), own_names_.end(),
                       [&name](const auto& own) { return SameLetters(own, name); });
}

std::vector<WindowApp> WlrToplevelWatcher::RunningApps() const {
    std::vector<WindowApp> apps;
    for (const auto& t : toplevels_) {
        // A window whose done has not yet delivered an app_id is skipped, like this program's own.
        if (t->app_id.empty() || Own(t->app_id)) continue;
        WindowApp app = AppOf(t->app_id);
        // Deduplicated by wm_class, so the first window of an application in toplevels_ order
        // gives the entry, and app_ids differing only by ".desktop" count once.
        const bool listed =
            std::any_of(apps.begin(), apps.end(), [&app](const WindowApp& a) { return a.wm_class == app.wm_class; });
        if (!listed) apps.push_back(std::move(app));
    }
    return apps;
}

}  // namespace kv

#pragma once
// The application in front on a wlroots compositor (sway, Hyprland, river, ...), through its
// foreign-toplevel protocol: the compositor lists every toplevel window with its app_id and
// says which one is activated. Event-driven on the UI thread's event loop: nothing wakes while
// the focus stays.
//
// Wayland names no process, so a window's application is its app_id: it goes where X11's
// WM_CLASS class goes, and a reverse-domain app_id ("org.kde.dolphin") gives its last part as
// the instance, so a profile naming the executable ("dolphin") matches it too.
#include <QObject>
#include <memory>
#include <string>
#include <vector>

#include "platform/WindowApp.h"

struct zwlr_foreign_toplevel_manager_v1;
struct zwlr_foreign_toplevel_handle_v1;

namespace kv {

class WaylandConnection;

class WlrToplevelWatcher : public QObject {
    Q_OBJECT
public:
    // Connects to the compositor of WAYLAND_DISPLAY and reads the windows it lists now.
    WlrToplevelWatcher();
    ~WlrToplevelWatcher() override;

    // The compositor offers the protocol (false on GNOME, weston, KWin, or without Wayland).
    bool Available() const;
    // The application of the activated window; empty fields when none is.
    WindowApp Active() const;
    // The applications of the listed windows, each once, this program's own left out.
    std::vector<WindowApp> RunningApps() const;

    // What an app_id says of its application (pure).
    static WindowApp AppOf(const std::string& appId);

signals:
    // Another window was activated (its application may be the same).
    void FocusChanged(const kv::WindowApp& app);

private:
    struct Toplevel;
    void OnDone(Toplevel* toplevel);
    void OnClosed(Toplevel* toplevel);
    bool Own(const std::string& appId) const;

    std::unique_ptr<WaylandConnection> wayland_;
    zwlr_foreign_toplevel_manager_v1* manager_ = nullptr;
    std::vector<std::unique_ptr<Toplevel>> toplevels_;
    Toplevel* active_ = nullptr;
    bool starting_ = true;  // the windows listed at the start are no focus change
    std::vector<std::string> own_names_;
};

}  // namespace kv

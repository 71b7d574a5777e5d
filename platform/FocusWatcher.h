#pragma once
// The application in front, as the desktop announces it. On X11 the window manager's
// _NET_ACTIVE_WINDOW on the root window is watched (PropertyNotify, on the UI thread's event
// loop: nothing wakes while the focus stays); a window's application is its _NET_WM_PID's
// executable, with WM_CLASS beside it. A Wayland session tells ordinary clients which window
// is in front only on compositors with the wlr foreign-toplevel protocol (WlrToplevelWatcher)
// on KDE Plasma, whose KWin runs a script of ours (KWinFocusWatcher), and on GNOME with our
// shell extension enabled (GnomeFocusWatcher); on the others the watcher says following is
// not available and does nothing.
#include <QObject>
#include <memory>
#include <string>
#include <vector>

#include "platform/WindowApp.h"

class QSocketNotifier;

namespace kv {

class GnomeFocusWatcher;
class KWinFocusWatcher;
class WlrToplevelWatcher;

class FocusWatcher : public QObject {
    Q_OBJECT
public:
    // GnomeExtensionOff: GNOME Shell runs, but our extension does not answer.
    enum class Support { X11, Wlr, KWin, Gnome, GnomeExtensionOff, Unavailable };

    // Connects to the X server of DISPLAY, or on a Wayland session to the compositor.
    FocusWatcher();
    ~FocusWatcher() override;

    Support Supported() const;
    // The application of the window in front now; empty fields when none is known.
    WindowApp Active() const;
    // The applications of the windows the window manager lists, each once, this program's
    // own left out.
    std::vector<WindowApp> RunningApps() const;
    // Stops following and takes back what was left in the desktop (KWin's script). The
    // program ends without running destructors: its exit calls this.
    void Stop();

signals:
    // The window in front is another one (its application may be the same).
    void FocusChanged(const kv::WindowApp& app);

private:
    void OnEvents();
    void CheckQueuedLater() const;
    uint32_t ActiveWindow() const;
    WindowApp AppOf(uint32_t window) const;

    struct Connection;
    std::unique_ptr<Connection> conn_;
    std::unique_ptr<QSocketNotifier> notifier_;
    uint32_t last_window_ = 0;
    std::unique_ptr<WlrToplevelWatcher> wlr_;
    std::unique_ptr<KWinFocusWatcher> kwin_;
    std::unique_ptr<GnomeFocusWatcher> gnome_;
    bool gnome_extension_off_ = false;
};

}  // namespace kv

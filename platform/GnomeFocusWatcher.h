#pragma once
// The window in front on GNOME's Wayland session. GNOME Shell tells ordinary clients nothing of
// other windows; Keyvane's shell extension (keyvane-focus@keyvane.io, shipped with the package,
// enabled by the user) exports the focused window's application on GNOME Shell's own bus
// connection. Only signals from the bus name that owns org.gnome.Shell are taken. Event-driven:
// nothing wakes while the focus stays.
#include <QObject>
#include <QString>
#include <cstdint>
#include <vector>

namespace kv {

class GnomeFocusWatcher : public QObject {
    Q_OBJECT
public:
    struct Window {
        uint32_t pid = 0;
        QString app_id;  // a Wayland app_id, or the WM_CLASS class of an X window
    };

    // Asks the extension when GNOME Shell is on the session bus.
    GnomeFocusWatcher();
    ~GnomeFocusWatcher() override;

    // The extension answers (false without GNOME Shell, or with the extension off).
    bool Available() const { return available_; }
    // GNOME Shell is on the session bus, with or without the extension.
    bool ShellRuns() const { return shell_runs_; }
    Window Active() const { return active_; }
    // Asks the extension (a round trip: for the profile list's menu, not for every change).
    std::vector<Window> Windows() const;

signals:
    void FocusChanged(const kv::GnomeFocusWatcher::Window& window);

private slots:
    void OnChanged(const QString& appId, uint pid);

private:
    bool available_ = false;
    bool shell_runs_ = false;
    Window active_;
};

}  // namespace kv

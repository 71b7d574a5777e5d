#pragma once
// The window in front on KDE Plasma's Wayland session. KWin tells ordinary clients nothing of
// other windows, but it runs scripts: this loads a small one (through KWin's D-Bus scripting
// interface) that calls back over the session bus whenever a window is activated, added or
// removed. Only calls from the bus name that owns org.kde.KWin are taken. Event-driven: nothing
// wakes while the focus stays. The script is unloaded when the watcher goes.
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <cstdint>
#include <vector>

namespace kv {

class KWinFocusWatcher : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.keyvane.KWinFocus")
public:
    struct Window {
        uint32_t pid = 0;
        QString resource_class;  // the app_id of a Wayland window, the WM_CLASS class of an X one
    };

    // Loads the script when KWin is on the session bus.
    KWinFocusWatcher();
    ~KWinFocusWatcher() override;

    bool Available() const { return loaded_; }
    Window Active() const { return active_; }
    const std::vector<Window>& Windows() const { return windows_; }

    // The script's text for a program reachable at `service` (pure).
    static QString Script(const QString& service);
    // The script's list of windows, "<pid> <class>" a line (pure).
    static std::vector<Window> ParseWindows(const QString& lines);

public slots:
    // Called by the script.
    Q_SCRIPTABLE void Activated(const QString& resourceClass, const QString& pid);
    Q_SCRIPTABLE void WindowsChanged(const QString& lines);

signals:
    void FocusChanged(const kv::KWinFocusWatcher::Window& window);

private:
    bool FromKWin() const;

    bool loaded_ = false;
    QString script_file_;
    Window active_;
    std::vector<Window> windows_;
};

}  // namespace kv

#pragma once
// The desktop shortcuts of the "Windows function" assignments carried out the way Linux
// desktops understand them, instead of as Windows key chords most of them ignore:
//   7  file manager     org.freedesktop.FileManager1 ShowFolders (session bus), else xdg-open
//   8  lock             org.freedesktop.ScreenSaver Lock (session bus), else logind's Lock of
//                       this session (system bus), as "loginctl lock-session" does
//   9  show desktop     EWMH _NET_SHOWING_DESKTOP, toggled like Win+D
//   11 minimise all     EWMH _NET_SHOWING_DESKTOP set
//   13 maximise         EWMH _NET_WM_STATE add _NET_WM_STATE_MAXIMIZED_VERT/_HORZ of the active window
//   14 minimise         ICCCM WM_CHANGE_STATE IconicState of the active window
// The X ones use an Xlib connection of their own for the call (never Qt's) and need an EWMH
// window manager; without X (Wayland alone) or without one they decline. Runs on the UI
// thread: no D-Bus call waits longer than about a second, and the file manager's own answer
// is not waited for at all (when it turns the call down later, xdg-open opens the folder).
namespace kv {

class DesktopShortcuts {
public:
    // The stored values this class has a desktop way for: 7, 8, 9, 11, 13, 14.
    static bool Handles(int value);
    // Performs the shortcut the desktop's way; false when this desktop has no way for it (or
    // the value is not one of Handles'), and the caller then plays the key chord.
    bool Perform(int value);
    // Whether this desktop has its own way for a shortcut of Handles' now (a Wayland desktop
    // has none for the window ones unless its X server's window manager offers them), so the
    // key page can say when the key chord is sent instead.
    static bool HasDesktopWay(int value);

private:
    bool OpenFileManager();
    bool Lock();
    bool ShowDesktop(bool toggle);
    bool ChangeActiveWindow(bool maximise);
};

}  // namespace kv

#include "platform/DesktopShortcuts.h"

#include <unistd.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QProcess>
#include <QStringList>
#include <QUrl>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

// Xlib after Qt: its macros (None, Status, Bool, ...) break Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kv {

namespace {

// How long a blocking D-Bus call may hold the UI thread.
constexpr int kCallTimeoutMs = 1000;
// The file manager's call is not waited for: it may have to be started by the bus first.
constexpr int kFileManagerTimeoutMs = 15000;

// ---- D-Bus ----

QDBusMessage Call(const QDBusConnection& bus, const QString& service, const QString& path, const QString& interface,
                  const QString& method, const QVariantList& args = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(args);
    return bus.call(message, QDBus::Block, kCallTimeoutMs);
}

bool Answered(const QDBusMessage& reply) { return reply.type() == QDBusMessage::ReplyMessage; }

// The service took the call but has not answered within the time: it is at work on it (a
// screen locker answers Lock once the screen is locked), so asking again elsewhere would do
// it twice.
bool StillAtWork(const QDBusError& error) {
    return error.type() == QDBusError::NoReply || error.type() == QDBusError::Timeout ||
           error.type() == QDBusError::TimedOut;
}

bool TookIt(const QDBusMessage& reply) { return Answered(reply) || StillAtWork(QDBusError(reply)); }

QDBusMessage AskBus(const QDBusConnection& bus, const QString& method, const QVariantList& args) {
    return Call(bus, QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus"), method, args);
}

bool HasOwner(const QDBusConnection& bus, const QString& name) {
    const QDBusMessage reply = AskBus(bus, QStringLiteral("NameHasOwner"), {name});
    return Answered(reply) && !reply.arguments().isEmpty() && reply.arguments().first().toBool();
}

bool Activatable(const QDBusConnection& bus, const QString& name) {
    const QDBusMessage reply = AskBus(bus, QStringLiteral("ListActivatableNames"), {});
    return Answered(reply) && !reply.arguments().isEmpty() && reply.arguments().first().toStringList().contains(name);
}

// ---- X ----

// One Xlib connection of our own for one shortcut. An X error on it (a window that went away
// between two requests) is noted instead of ending the program, which Xlib's default handler
// would do; errors on other connections go to the handler there was before.
class XConnection {
public:
    XConnection() {
        const char* name = std::getenv("DISPLAY");
        if (!name || !*name) return;
        display_ = XOpenDisplay(name);
        if (!display_) return;
        root_ = DefaultRootWindow(display_);
        current_ = display_;
        failed_ = false;
        previous_ = XSetErrorHandler(&XConnection::OnError);
    }
    ~XConnection() {
        if (!display_) return;
        XSync(display_, False);
        XSetErrorHandler(previous_);
        current_ = nullptr;
        XCloseDisplay(display_);
    }
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    explicit operator bool() const { return display_ != nullptr; }
    Window Root() const { return root_; }
    Atom Intern(const char* name) const { return XInternAtom(display_, name, False); }

    // The 32-bit items of a window property of the given type; empty when it is not there.
    std::vector<unsigned long> Longs(Window window, const char* property, Atom type) const {
        std::vector<unsigned long> items;
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, window, Intern(property), 0, 4096, False, type, &actual, &format, &count,
                               &after, &data) == Success &&
            data && actual == type && format == 32) {
            // Xlib hands format-32 items over as longs.
            const auto* longs = reinterpret_cast<const unsigned long*>(data);
            items.assign(longs, longs + count);
        }
        if (data) XFree(data);
        return items;
    }

    // An EWMH window manager runs: the root names its check window and that window names
    // itself (a root property left behind by a window manager that ended does not count).
    bool HasWindowManager() const {
        const auto check = Longs(root_, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
        if (check.empty() || check[0] == 0) return false;
        const auto self = Longs(check[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
        return !self.empty() && self[0] == check[0] && !Failed();
    }

    // The window manager lists every one of these hints in _NET_SUPPORTED.
    bool Supports(std::initializer_list<const char*> hints) const {
        const auto supported = Longs(root_, "_NET_SUPPORTED", XA_ATOM);
        return std::all_of(hints.begin(), hints.end(), [&](const char* hint) {
            return std::find(supported.begin(), supported.end(), Intern(hint)) != supported.end();
        });
    }

    // The window with the keyboard focus as the window manager tells it; 0 when none. Some
    // (openbox) leave the last one named after it closed: it must still be there and, when
    // the window manager lists its clients, one of them.
    Window ActiveWindow() const {
        const auto active = Longs(root_, "_NET_ACTIVE_WINDOW", XA_WINDOW);
        if (active.empty() || active[0] == 0 || active[0] == root_) return 0;
        const Window window = active[0];
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display_, window, &attributes) || Failed()) return 0;
        if (Supports({"_NET_CLIENT_LIST"})) {
            const auto clients = Longs(root_, "_NET_CLIENT_LIST", XA_WINDOW);
            if (std::find(clients.begin(), clients.end(), window) == clients.end()) return 0;
        }
        return window;
    }

    // A client message to the window manager (EWMH and ICCCM requests go to the root).
    bool SendToRoot(Window about, const char* type, std::array<long, 5> data) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = about;
        event.xclient.message_type = Intern(type);
        event.xclient.format = 32;
        for (size_t i = 0; i < data.size(); ++i) event.xclient.data.l[i] = data[i];
        const bool sent =
            XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &event) != 0;
        return sent && !Failed();
    }

    // The server's time now, as startup notification wants it: a property change on a window
    // of our own reports it.
    Time ServerTime() {
        const Window window = XCreateSimpleWindow(display_, root_, 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(display_, window, PropertyChangeMask);
        static const unsigned char nothing = 0;
        XChangeProperty(display_, window, Intern("_KEYVANE_TIMESTAMP"), XA_STRING, 8, PropModeAppend, &nothing, 0);
        Time time = CurrentTime;
        if (!Failed()) {
            XEvent event;
            XWindowEvent(display_, window, PropertyChangeMask, &event);
            time = event.xproperty.time;
        }
        XDestroyWindow(display_, window);
        return time;
    }

    // An error came back for a request sent so far.
    bool Failed() const {
        XSync(display_, False);
        return failed_;
    }

private:
    static int OnError(Display* display, XErrorEvent* error) {
        if (display == current_) {
            failed_ = true;
            return 0;
        }
        return previous_ ? previous_(display, error) : 0;
    }

    Display* display_ = nullptr;
    Window root_ = 0;
    // Shortcuts run on the UI thread, one at a time.
    static inline Display* current_ = nullptr;
    static inline bool failed_ = false;
    static inline XErrorHandler previous_ = nullptr;
};

constexpr long kNetWmStateAdd = 1;
// EWMH source indication: a request on behalf of the user, as a pager's.
constexpr long kSourceUser = 2;

// ---- File manager ----

QString HomeUrl() { return QUrl::fromLocalFile(QDir::homePath()).toString(QUrl::FullyEncoded); }

bool XdgOpen(const QString& url) {
    QProcess process;
    process.setProgram(QStringLiteral("xdg-open"));
    process.setArguments({url});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

// The startup notification id a window opened for us is to take, so the window manager
// raises it as a window the user asked for. With _TIME it carries the X server's time; under
// Wayland an X id means nothing and there is none to give.
QString StartupId() {
    if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY")) return {};
    XConnection x;
    if (!x) return {};
    const Time time = x.ServerTime();
    if (time == CurrentTime) return {};
    static int counter = 0;
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    return QStringLiteral("keyvane-%1-%2-%3_TIME%4")
        .arg(::getpid())
        .arg(QString::fromLocal8Bit(host))
        .arg(++counter)
        .arg(time);
}

}  // namespace

bool DesktopShortcuts::Handles(int value) {
    switch (value) {
        case 7:
        case 8:
        case 9:
        case 11:
        case 13:
        case 14: return true;
        default: return false;
    }
}

bool DesktopShortcuts::Perform(int value) {
    switch (value) {
        case 7: return OpenFileManager();
        case 8: return Lock();
        case 9: return ShowDesktop(true);
        case 11: return ShowDesktop(false);
        case 13: return ChangeActiveWindow(true);
        case 14: return ChangeActiveWindow(false);
        default: return false;
    }
}

bool DesktopShortcuts::HasDesktopWay(int value) {
    switch (value) {
        // xdg-open and logind stand behind the desktop's own services.
        case 7:
        case 8: return true;
        case 9:
        case 11: {
            XConnection x;
            return x && x.HasWindowManager() && x.Supports({"_NET_SHOWING_DESKTOP"});
        }
        case 13:
        case 14: {
            XConnection x;
            return x && x.HasWindowManager();
        }
        default: return false;
    }
}

bool DesktopShortcuts::OpenFileManager() {
    const QString url = HomeUrl();
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !(HasOwner(bus, service) || Activatable(bus, service))) return XdgOpen(url);
    QDBusMessage message = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                          service, QStringLiteral("ShowFolders"));
    message.setArguments({QStringList{url}, StartupId()});
    // Not waited for; when the file manager turns it down (or could not be started), the
    // folder opens the other way.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, kFileManagerTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [url](QDBusPendingCallWatcher* call) {
        if (call->isError() && !StillAtWork(call->error())) XdgOpen(url);
        call->deleteLater();
    });
    return true;
}

bool DesktopShortcuts::Lock() {
    // The desktop's screen locker.
    const QString screenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
    const QDBusConnection session = QDBusConnection::sessionBus();
    if (session.isConnected() && HasOwner(session, screenSaver)) {
        for (const char* path : {"/org/freedesktop/ScreenSaver", "/ScreenSaver"})
            if (TookIt(Call(session, screenSaver, QString::fromLatin1(path), screenSaver, QStringLiteral("Lock"))))
                return true;
    }
    // logind tells the locker of this session to lock, as "loginctl lock-session" does.
    const QDBusConnection system = QDBusConnection::systemBus();
    if (!system.isConnected()) return false;
    const QString login = QStringLiteral("org.freedesktop.login1");
    auto manager = [&](const QString& method, const QVariant& arg) {
        return Call(system, login, QStringLiteral("/org/freedesktop/login1"),
                    QStringLiteral("org.freedesktop.login1.Manager"), method, {arg});
    };
    QDBusMessage sessionReply;
    const QString id = qEnvironmentVariable("XDG_SESSION_ID");
    if (!id.isEmpty()) sessionReply = manager(QStringLiteral("GetSession"), id);
    if (!Answered(sessionReply))
        sessionReply = manager(QStringLiteral("GetSessionByPID"), QVariant::fromValue(static_cast<uint>(::getpid())));
    // A program the desktop started outside the login session (as a systemd user unit):
    // logind's "auto" is then the user's graphical session.
    if (!Answered(sessionReply)) sessionReply = manager(QStringLiteral("GetSession"), QStringLiteral("auto"));
    if (!Answered(sessionReply) || sessionReply.arguments().isEmpty()) return false;
    const QString path = qdbus_cast<QDBusObjectPath>(sessionReply.arguments().first()).path();
    if (path.isEmpty()) return false;
    return TookIt(Call(system, login, path, QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("Lock")));
}

bool DesktopShortcuts::ShowDesktop(bool toggle) {
    XConnection x;
    if (!x || !x.HasWindowManager() || !x.Supports({"_NET_SHOWING_DESKTOP"})) return false;
    long show = 1;
    if (toggle) {
        const auto showing = x.Longs(x.Root(), "_NET_SHOWING_DESKTOP", XA_CARDINAL);
        show = !showing.empty() && showing[0] != 0 ? 0 : 1;
    }
    return x.SendToRoot(x.Root(), "_NET_SHOWING_DESKTOP", {show, 0, 0, 0, 0});
}

bool DesktopShortcuts::ChangeActiveWindow(bool maximise) {
    XConnection x;
    if (!x || !x.HasWindowManager()) return false;
    const Window active = x.ActiveWindow();
    if (active == 0) return false;
    if (maximise) {
        if (!x.Supports({"_NET_WM_STATE", "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}))
            return false;
        return x.SendToRoot(active, "_NET_WM_STATE",
                            {kNetWmStateAdd, static_cast<long>(x.Intern("_NET_WM_STATE_MAXIMIZED_VERT")),
                             static_cast<long>(x.Intern("_NET_WM_STATE_MAXIMIZED_HORZ")), kSourceUser, 0});
    }
    // ICCCM 4.1.4: a client asks to be iconified this way, and window managers honour it.
    return x.SendToRoot(active, "WM_CHANGE_STATE", {IconicState, 0, 0, 0, 0});
}

}  // namespace kv

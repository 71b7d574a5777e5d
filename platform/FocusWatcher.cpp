/*
 * Reports which application owns the window in front, choosing one backend when constructed. On a
 * Wayland session the wlr, KWin and GNOME watchers are tried in that order, and the first whose
 * Available() holds is kept and its signal forwarded as FocusChanged. On X11, a QSocketNotifier on
 * xcb's socket wakes OnEvents when the root window's _NET_ACTIVE_WINDOW changes. At most one of
 * conn_, wlr_, kwin_ and gnome_ is set after construction, and Supported, Active and RunningApps
 * each dispatch on whichever it is. Any X11 round trip can pull pending events into xcb's queue,
 * so callers outside OnEvents queue a later OnEvents to drain them.
 */
#include "platform/FocusWatcher.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <QSocketNotifier>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/GnomeFocusWatcher.h"
#include "platform/KWinFocusWatcher.h"
#include "platform/WlrToplevelWatcher.h"

namespace kv {

namespace {

// Replies of xcb are malloc'ed: freed with their holder.
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// Blocks for the server's reply; a failed request yields XCB_ATOM_NONE instead of an atom.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// Without a '/', rfind gives npos and npos + 1 wraps to 0, so the whole string is kept:
// "/usr/bin/foo" gives "foo", and "foo" stays "foo".
std::string FileName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::string Executable(uint32_t pid) {
    char link[4096];
    const std::string proc = "/proc/" + std::to_string(pid);
    // readlink writes no terminating NUL, so only the returned length n bounds the text; n <= 0
    // (no such process, or no permission) falls through to comm.
    const ssize_t n = ::readlink((proc + "/exe").c_str(), link, sizeof(link) - 1);
    if (n > 0) {
        std::string path(link, static_cast<size_t>(n));
        // A program replaced while it runs still names its old file.
        const std::string deleted = " (deleted)";
        // Example: "/usr/bin/foo (deleted)" is cut to "/usr/bin/foo", then FileName gives "foo".
        if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
            path.resize(path.size() - deleted.size());
        return FileName(path);
    }
    // Another user's process hides its executable; its name is still readable.
    std::string comm;
    // A missing or unreadable comm file leaves comm empty, so the app then has no executable.
    std::getline(std::ifstream(proc + "/comm"), comm);
    return comm;
}

// A window KWin or GNOME Shell names: its process's executable, and its class as an app_id
// says it.
WindowApp DesktopApp(uint32_t pid, const QString& appId) {
    // The class is mapped exactly as a Wayland app_id would be; a pid of 0 leaves the executable
    // as AppOf set it.
    WindowApp app = WlrToplevelWatcher::AppOf(appId.toStdString());
    if (pid != 0) app.executable = Executable(pid);
    return app;
}
WindowApp KWinApp(const KWinFocusWatcher::Window& window) { return DesktopApp(window.pid, window.resource_class); }
WindowApp GnomeApp(const GnomeFocusWatcher::Window& window) { return DesktopApp(window.pid, window.app_id); }

// Adds app to apps unless it is this program (own) or listed already.
void Listed(std::vector<WindowApp>& apps, WindowApp app, const std::string& own) {
    // Apps are compared by executable, or by WM_CLASS class when the executable is unknown. An app
    // with neither is dropped, as is one whose executable equals own, and an empty own turns that
    // check off. Example: two windows of executable "foo" add one entry.
    const auto name = [](const WindowApp& a) { return a.executable.empty() ? a.wm_class : a.executable; };
    if (name(app).empty() || (!own.empty() && app.executable == own)) return;
    for (const WindowApp& a : apps)
        if (name(a) == name(app)) return;
    apps.push_back(std::move(app));
}

bool Wayland() {
    const char* display = std::getenv("WAYLAND_DISPLAY");
    const char* session = std::getenv("XDG_SESSION_TYPE");
    // Either sign marks a Wayland session: a non-empty WAYLAND_DISPLAY, or XDG_SESSION_TYPE
    // exactly "wayland".
    return (display && *display) || (session && std::strcmp(session, "wayland") == 0);
}

}  // namespace

// Owns the xcb connection and disconnects it when destroyed; root and the three atoms are filled
// once by the constructor and read by every X11 query.
struct FocusWatcher::Connection {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t active = XCB_ATOM_NONE, pid = XCB_ATOM_NONE, clients = XCB_ATOM_NONE;
    ~Connection() {
        if (c) xcb_disconnect(c);
    }
};

FocusWatcher::FocusWatcher() {
    // Registered so WindowApp can travel through queued signal connections.
    qRegisterMetaType<kv::WindowApp>();
    if (Wayland()) {
        // XWayland's _NET_ACTIVE_WINDOW knows only X windows: the compositor is asked instead.
        wlr_ = std::make_unique<WlrToplevelWatcher>();
        if (wlr_->Available()) {
            connect(wlr_.get(), &WlrToplevelWatcher::FocusChanged, this, &FocusWatcher::FocusChanged);
            return;
        }
        // Each backend found unavailable is destroyed before the next is tried, so at most one
        // stays set.
        wlr_.reset();
        kwin_ = std::make_unique<KWinFocusWatcher>();
        if (kwin_->Available()) {
            connect(kwin_.get(), &KWinFocusWatcher::FocusChanged, this,
                    [this](const KWinFocusWatcher::Window& window) { emit FocusChanged(KWinApp(window)); });
            return;
        }
        kwin_.reset();
        gnome_ = std::make_unique<GnomeFocusWatcher>();
        if (gnome_->Available()) {
            connect(gnome_.get(), &GnomeFocusWatcher::FocusChanged, this,
                    [this](const GnomeFocusWatcher::Window& window) { emit FocusChanged(GnomeApp(window)); });
            return;
        }
        // Read before gnome_ is destroyed: Supported() later reports GnomeExtensionOff from this
        // flag alone.
        gnome_extension_off_ = gnome_->ShellRuns();
        gnome_.reset();
        return;
    }
    auto conn = std::make_unique<Connection>();
    int screen = 0;
    conn->c = xcb_connect(nullptr, &screen);
    if (!conn->c || xcb_connection_has_error(conn->c)) return;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn->c));
    // screen holds the screen number from DISPLAY; having fewer roots than that index ends setup
    // without conn_, so Supported() gives Unavailable.
    for (int i = 0; i < screen && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) return;
    conn->root = it.data->root;
    conn->active = Atom(conn->c, "_NET_ACTIVE_WINDOW");
    conn->pid = Atom(conn->c, "_NET_WM_PID");
    conn->clients = Atom(conn->c, "_NET_CLIENT_LIST");
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Only property changes on the root window are selected; OnEvents keeps those for
    // _NET_ACTIVE_WINDOW.
    xcb_change_window_attributes(conn->c, conn->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(conn->c);
    // conn_ is set only after setup succeeds, so any early return above leaves this watcher
    // unsupported.
    conn_ = std::move(conn);
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(conn_->c), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &FocusWatcher::OnEvents);
    // Seeds last_window_ so a later notification naming the same window emits nothing.
    last_window_ = ActiveWindow();
}

FocusWatcher::~FocusWatcher() = default;

void FocusWatcher::Stop() {
    // The notifier goes first, so it never watches the descriptor after xcb_disconnect has closed
    // it.
    notifier_.reset();
    conn_.reset();
    wlr_.reset();
    kwin_.reset();
    gnome_.reset();
}

FocusWatcher::Support FocusWatcher::Supported() const {
    // Same order as the constructor's choice; after Stop() only the GNOME flag can still name a
    // state.
    if (conn_) return Support::X11;
    if (wlr_) return Support::Wlr;
    if (kwin_) return Support::KWin;
    if (gnome_) return Support::Gnome;
    return gnome_extension_off_ ? Support::GnomeExtensionOff : Support::Unavailable;
}

void FocusWatcher::OnEvents() {
    // The round trips below read any later events into xcb's queue, where the socket notifier
    // never sees them: go on until the queue is empty, or a focus change would wait for the
    // next one.
    for (;;) {
        bool changed = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(conn_->c)) {
            // Masking with 0x7F clears the bit marking events sent by other clients, so those
            // count too; every event is freed whatever its type.
            if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY &&
                reinterpret_cast<xcb_property_notify_event_t*>(event)->atom == conn_->active)
                changed = true;
            std::free(event);
        }
        if (xcb_connection_has_error(conn_->c)) {
            // The X server went away: nothing more will come.
            notifier_->setEnabled(false);
            return;
        }
        if (!changed) return;
        const uint32_t window = ActiveWindow();
        // Between two windows a window manager may name none for a moment: that is no
        // application to follow.
        if (window == last_window_ || window == 0) continue;
        last_window_ = window;
        emit FocusChanged(AppOf(window));
    }
}

void FocusWatcher::CheckQueuedLater() const {
    // Called after round trips made outside OnEvents, for the same reason.
    QMetaObject::invokeMethod(const_cast<FocusWatcher*>(this), &FocusWatcher::OnEvents, Qt::QueuedConnection);
}

uint32_t FocusWatcher::ActiveWindow() const {
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(
            conn_->c, xcb_get_property(conn_->c, 0, conn_->root, conn_->active, XCB_ATOM_WINDOW, 0, 1), nullptr),
        &std::free);
    // One 32-bit unit is requested; fewer than 4 bytes back (property unset or of another type)
    // gives 0, which OnEvents ignores.
    if (!reply || xcb_get_property_value_length(reply.get()) < 4) return 0;
    return *static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
}

WindowApp FocusWatcher::AppOf(uint32_t window) const {
    WindowApp app;
    if (!conn_ || window == 0) return app;
    // Both requests go out before either reply is awaited, so the two lookups share one round
    // trip.
    const auto pidCookie = xcb_get_property(conn_->c, 0, window, conn_->pid, XCB_ATOM_CARDINAL, 0, 1);
    // Up to 256 32-bit units, 1024 bytes of class text.
    const auto classCookie = xcb_get_property(conn_->c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256);
    // A window gone meanwhile gives no reply: its application stays unknown.
    Reply<xcb_get_property_reply_t> pid(xcb_get_property_reply(conn_->c, pidCookie, nullptr), &std::free);
    Reply<xcb_get_property_reply_t> wmClass(xcb_get_property_reply(conn_->c, classCookie, nullptr), &std::free);
    if (pid && xcb_get_property_value_length(pid.get()) >= 4)
        app.executable = Executable(*static_cast<const uint32_t*>(xcb_get_property_value(pid.get())));
    if (wmClass) {
        // "instance\0class\0"
        const char* text = static_cast<const char*>(xcb_get_property_value(wmClass.get()));
        const auto length = static_cast<size_t>(xcb_get_property_value_length(wmClass.get()));
        const std::string both(text, length);
        const size_t split = both.find('\0');
        app.wm_instance = both.substr(0, split);
        // Example: "xterm\0XTerm\0" gives instance "xterm" and class "XTerm"; text with no NUL
        // becomes the instance alone with an empty class, and a class without a trailing NUL takes
        // the rest.
        if (split != std::string::npos) app.wm_class = both.substr(split + 1, both.find('\0', split + 1) - split - 1);
    }
    return app;
}

WindowApp FocusWatcher::Active() const {
    if (wlr_) return wlr_->Active();
    if (kwin_) return KWinApp(kwin_->Active());
    if (gnome_) return GnomeApp(gnome_->Active());
    if (!conn_) return {};
    // ActiveWindow() giving 0 makes AppOf return empty fields.
    WindowApp app = AppOf(ActiveWindow());
    CheckQueuedLater();
    return app;
}

std::vector<WindowApp> FocusWatcher::RunningApps() const {
    if (wlr_) return wlr_->RunningApps();
    std::vector<WindowApp> apps;
    if (kwin_) {
        for (const KWinFocusWatcher::Window& window : kwin_->Windows()) {
            // On KWin and GNOME this program's own windows are skipped by pid, so own is passed
            // empty.
            if (window.pid == static_cast<uint32_t>(::getpid())) continue;
            Listed(apps, KWinApp(window), "");
        }
        return apps;
    }
    if (gnome_) {
        for (const GnomeFocusWatcher::Window& window : gnome_->Windows()) {
            if (window.pid == static_cast<uint32_t>(::getpid())) continue;
            Listed(apps, GnomeApp(window), "");
        }
        return apps;
    }
    if (!conn_) return apps;
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(
            conn_->c, xcb_get_property(conn_->c, 0, conn_->root, conn_->clients, XCB_ATOM_WINDOW, 0, 4096), nullptr),
        &std::free);
    if (!reply) return apps;
    const auto* windows = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    // The value length is in bytes, four per window id.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    // Computed once: windows of any process whose executable has this name are left out.
    const std::string own = Executable(static_cast<uint32_t>(::getpid()));
    for (int i = 0; i < count; ++i) {
        Listed(apps, AppOf(windows[i]), own);
    }
    // AppOf made two requests per window, so events may wait in xcb's queue.
    CheckQueuedLater();
    return apps;
}

}  // namespace kv

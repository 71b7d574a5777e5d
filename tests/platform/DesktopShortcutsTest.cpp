// The desktop shortcuts carried out the desktop's way: the EWMH/ICCCM ones against openbox on a
// private Xvfb with small X windows of the test's own, the D-Bus ones against stand-in services
// (desktop_bus_peer) on private dbus-daemons; and each declining (the caller then plays the key
// chord) or opening the folder with xdg-open when the desktop has no way for it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/DesktopShortcuts.h"
#include "tests/platform/CoreApp.h"
#include "tests/support/FileText.h"
#include "tests/support/KbsimProcess.h"  // WaitUntil
#include "tests/support/PrivateBus.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/Spawn.h"
#include "tests/support/TempDir.h"

// Xlib after Qt: its macros (None, Status, Bool, ...) break Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// The process's environment block, which EnvironmentWith copies to build each child's environment.
extern char** environ;

namespace kv {
namespace {

using test::EndProcess;
using test::ReadFile;
using test::ScopedEnv;
using test::TempDir;
using test::WaitUntil;
using namespace std::chrono_literals;
using test::SpinUntil;

// The shortcut values DesktopShortcuts acts on. HandlesTheDesktopFunctionsOnly checks that these
// six are the only ones from 0 to 16.
constexpr int kFileManager = 7, kLock = 8, kShowDesktop = 9, kMinimiseAll = 11, kMaximise = 13, kMinimise = 14;

// ---- Processes ----

// This process's environment with some variables set (a value) or taken out (nullopt).
std::vector<std::string> EnvironmentWith(const std::map<std::string, std::optional<std::string>>& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // The name is the text before the first '='. Any inherited entry whose name is in
        // `changes` is dropped here, so a variable set below appears once and a nullopt one does
        // not appear at all.
        if (!changes.contains(entry.substr(0, entry.find('=')))) env.push_back(entry);
    }
    // The map is iterated in name order, so the added variables follow the inherited ones sorted
    // by name.
    for (const auto& [name, value] : changes)
        if (value) env.push_back(name + "=" + *value);
    return env;
}

// Starts args[0] with its output and errors dropped. With `line`, the child's descriptor 3 is
// a pipe and the first line it writes there (a display, a bus address) is read into `line`.
pid_t Start(const std::vector<std::string>& args, const std::vector<std::string>& env, std::string* line = nullptr) {
    int fds[2] = {-1, -1};
    // O_CLOEXEC keeps both pipe ends out of the child. The dup2 action below gives the child a
    // descriptor 3 without close-on-exec.
    if (line && ::pipe2(fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output and error go to /dev/null, so nothing it prints mixes into the
    // test log.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (line) posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    // posix_spawn takes non-const char*, so the strings are copied into vectors that outlive the
    // call.
    std::vector<std::string> a = args, e = env;
    std::vector<char*> argv, envp;
    for (auto& s : a) argv.push_back(s.data());
    for (auto& s : e) envp.push_back(s.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    pid_t pid = -1;
    // argv[0] must be a full path, since posix_spawn does no PATH search. On failure pid is set to
    // -1, which also skips the read loop below.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (!line) return pid;
    ::close(fds[1]);
    line->clear();
    // At most 10 s for the line. On timeout, `line` keeps whatever part was read, and the pid is
    // returned either way.
    const auto end = std::chrono::steady_clock::now() + 10s;
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    // poll runs in 100 ms steps so the deadline is checked even while nothing arrives. A poll
    // error ends the loop.
    while (pid > 0 && std::chrono::steady_clock::now() < end && ::poll(&p, 1, 100) >= 0) {
        if (!(p.revents & (POLLIN | POLLHUP))) continue;
        // Reads one byte at a time, so nothing past the newline is taken. EOF or an error also
        // ends the loop. For example, a child writing "5\n" leaves "5".
        if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
        *line += c;
    }
    ::close(fds[0]);
    return pid;
}

std::vector<std::string> Lines(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(path));
    // std::getline also yields a last line that has no newline, and it strips the newline from
    // each line.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// An Xvfb of the test's own, ended with the object.
class Xvfb {
public:
    Xvfb() {
        // -displayfd 3 makes Xvfb pick a free display number and write it to descriptor 3, where
        // Start reads it. -noreset keeps the server as it is when the last client leaves, and
        // -nolisten tcp leaves only local connections.
        pid_ =
            Start({"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"},
                  EnvironmentWith({}), &display_);
        // The display stays empty when Xvfb did not start or wrote nothing in time, and SetUp
        // stops the test on that. Otherwise a number such as "5" becomes ":5".
        if (!display_.empty()) display_ = ":" + display_;
    }
    ~Xvfb() { EndProcess(pid_); }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    const std::string& Display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// A fake xdg-open in <dir>/bin that writes its arguments to <dir>/xdg-open-ran.
void WriteFakeXdgOpen(const std::string& dir) {
    std::filesystem::create_directories(dir + "/bin");
    const std::string script = dir + "/bin/xdg-open";
    // The script writes a .part file and renames it, so a reader waiting for xdg-open-ran never
    // sees it half written. printf puts each argument on its own line. The folder is placed inside
    // single quotes, so it must not contain one.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << dir << "/xdg-open-ran.part'\nmv '" << dir
                          << "/xdg-open-ran.part' '" << dir << "/xdg-open-ran'\n";
    ::chmod(script.c_str(), 0755);
}

// ---- X ----

class DesktopShortcutsX : public ::testing::Test {
protected:
    void SetUp() override {
        // The Xvfb is a member, so each test gets its own server. An empty display stops the test
        // here.
        ASSERT_FALSE(xvfb_.Display().empty()) << "Xvfb did not start";
        display_ = std::make_unique<ScopedEnv>("DISPLAY", xvfb_.Display());
        // DISPLAY names this Xvfb and WAYLAND_DISPLAY is taken out, so the shortcuts see an X
        // desktop only. Both ScopedEnv objects live as long as the fixture.
        wayland_ = std::make_unique<ScopedEnv>("WAYLAND_DISPLAY", std::nullopt);
        // The test's own connection, used to make windows and to read the properties the shortcuts
        // change.
        x_ = XOpenDisplay(xvfb_.Display().c_str());
        ASSERT_NE(x_, nullptr);
    }

    void TearDown() override {
        // TearDown runs before the members are destroyed, so the display is closed and openbox is
        // ended while Xvfb is still running.
        if (x_) XCloseDisplay(x_);
        EndProcess(wm_);
    }

    // openbox, with a home of its own; returns once it has said it is there.
    void StartWindowManager() {
        const std::string home = dir_.path() + "/openbox-home";
        std::filesystem::create_directories(home);
        // HOME and the XDG folders point into the temp folder so openbox reads no settings of the
        // user's. It gets no session bus address.
        wm_ =
            Start({"/usr/bin/openbox", "--sm-disable"}, EnvironmentWith({{"DISPLAY", xvfb_.Display()},
                                                                         {"HOME", home},
                                                                         {"XDG_CONFIG_HOME", home + "/config"},
                                                                         {"XDG_CACHE_HOME", home + "/cache"},
                                                                         {"XDG_DATA_HOME", home + "/data"},
                                                                         {"DBUS_SESSION_BUS_ADDRESS", std::nullopt}}));
        ASSERT_GT(wm_, 0);
        ASSERT_TRUE(WaitUntil(
            [&] {
                // openbox sets this root property to its check window. A nonzero window there is
                // the first sign that it has started.
                const auto check = Longs(Root(), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
                return !check.empty() && check[0] != 0;
            },
            10s))
            << "openbox did not set _NET_SUPPORTING_WM_CHECK";
        // It sets that before it manages windows, and a window mapped in between stays unmapped:
        // a probe window is mapped until openbox manages it.
        const Window probe = XCreateSimpleWindow(x_, Root(), 0, 0, 10, 10, 0, 0, 0);
        // Each round maps the probe again and gives it 200 ms to reach WM_STATE NormalState. The
        // outer wait allows 10 s in all.
        const bool managed = WaitUntil(
            [&] {
                XMapWindow(x_, probe);
                XSync(x_, False);
                return WaitUntil([&] { return WmState(probe) == NormalState; }, 200ms);
            },
            10s);
        XDestroyWindow(x_, probe);
        XSync(x_, False);
        ASSERT_TRUE(managed) << "openbox does not manage windows";
        // The probe must also leave _NET_CLIENT_LIST before the test starts, so that later reads
        // of the client list and the active window do not see it.
        ASSERT_TRUE(WaitUntil([&] { return !Managed(probe); }));
    }

    Window Root() const { return DefaultRootWindow(x_); }
    Atom Intern(const char* name) const { return XInternAtom(x_, name, False); }

    // Reads up to 1024 items of a 32-bit property of the given type. An error, a missing property,
    // another type or another format gives an empty vector. Xlib hands format-32 data back as an
    // array of long, so it is read as unsigned long.
    std::vector<unsigned long> Longs(Window window, const char* property, Atom type) const {
        std::vector<unsigned long> items;
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(x_, window, Intern(property), 0, 1024, False, type, &actual, &format, &count, &after,
                               &data) == Success &&
            data && actual == type && format == 32) {
            const auto* longs = reinterpret_cast<const unsigned long*>(data);
            items.assign(longs, longs + count);
        }
        // The buffer is freed whenever Xlib returned one, whether or not it was used.
        if (data) XFree(data);
        return items;
    }

    // Returns -1 when the root has no _NET_SHOWING_DESKTOP. This lets the tests tell a missing
    // window manager apart from the states 0 and 1.
    long ShowingDesktop() const {
        const auto showing = Longs(Root(), "_NET_SHOWING_DESKTOP", XA_CARDINAL);
        return showing.empty() ? -1 : static_cast<long>(showing[0]);
    }
    Window Active() const {
        const auto active = Longs(Root(), "_NET_ACTIVE_WINDOW", XA_WINDOW);
        // 0 when the root names no active window.
        return active.empty() ? 0 : active[0];
    }
    bool HasState(Window window, const char* state) const {
        const auto states = Longs(window, "_NET_WM_STATE", XA_ATOM);
        return std::find(states.begin(), states.end(), Intern(state)) != states.end();
    }
    // ICCCM WM_STATE: NormalState 1, IconicState 3; -1 when the window manager has set none.
    long WmState(Window window) const {
        // The type of WM_STATE is the WM_STATE atom itself, not a predefined one.
        const auto state = Longs(window, "WM_STATE", Intern("WM_STATE"));
        return state.empty() ? -1 : static_cast<long>(state[0]);
    }
    // In the window manager's _NET_CLIENT_LIST.
    bool Managed(Window window) const {
        const auto clients = Longs(Root(), "_NET_CLIENT_LIST", XA_WINDOW);
        return std::find(clients.begin(), clients.end(), window) != clients.end();
    }
    bool Viewable(Window window) const {
        XWindowAttributes attributes{};
        // IsViewable needs the window and all its ancestors mapped. XGetWindowAttributes returns 0
        // for a window that does not exist, which gives false.
        return XGetWindowAttributes(x_, window, &attributes) && attributes.map_state == IsViewable;
    }

    // A small window, mapped; with a window manager, once it manages the window.
    Window OpenWindow(const char* name) {
        const Window window = XCreateSimpleWindow(x_, Root(), 100, 100, 320, 200, 0, 0, 0xffffff);
        XStoreName(x_, window, name);
        XMapWindow(x_, window);
        XSync(x_, False);
        // Without a window manager nobody sets WM_STATE, so the window is returned as soon as it
        // is mapped.
        if (wm_ > 0) {
            EXPECT_TRUE(WaitUntil([&] { return WmState(window) == NormalState; }, 5s)) << name;
        }
        return window;
    }

    // Asks the window manager to make the window the active one, as a pager does.
    void Activate(Window window) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = Intern("_NET_ACTIVE_WINDOW");
        event.xclient.format = 32;
        // EWMH source indication 2 is a pager. Sent to the root with the substructure masks, the
        // request reaches the window manager, which decides whether to act on it.
        event.xclient.data.l[0] = 2;
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(x_, Root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush(x_);
        // Later checks rely on this window being the active one, so the test stops if it does not
        // become so.
        ASSERT_TRUE(WaitUntil([&] { return Active() == window; }, 5s));
    }

    // Members are built in this order and destroyed in reverse: Xvfb is ended before the temp
    // folder is removed, and shortcuts_ goes first.
    TempDir dir_{"kv-desktop-x"};
    Xvfb xvfb_;
    std::unique_ptr<ScopedEnv> display_, wayland_;
    ::Display* x_ = nullptr;
    pid_t wm_ = -1;
    // Built with the fixture, which is before SetUp sets DISPLAY.
    DesktopShortcuts shortcuts_;
};

TEST(DesktopShortcuts, HandlesTheDesktopFunctionsOnly) {
    std::vector<int> handled;
    // Handles is asked about every value from 0 to 16. Only the six named above may answer yes.
    for (int value = 0; value <= 16; ++value)
        if (DesktopShortcuts::Handles(value)) handled.push_back(value);
    EXPECT_EQ(handled, (std::vector<int>{7, 8, 9, 11, 13, 14}));
    DesktopShortcuts shortcuts;
    // Perform must decline a sample of the values Handles turned down.
    for (int value : {0, 1, 10, 12, 15, 16}) EXPECT_FALSE(shortcuts.Perform(value)) << value;
}

TEST_F(DesktopShortcutsX, ShowDesktopTogglesAndMinimiseAllShowsIt) {
    StartWindowManager();
    const Window window = OpenWindow("window");
    Activate(window);
    // openbox starts with the desktop not shown (0), and the toggle checks below start from that.
    ASSERT_EQ(ShowingDesktop(), 0);
    // With a window manager, each of the six has a desktop way, including the two done over D-Bus.
    for (int value : {kFileManager, kLock, kShowDesktop, kMinimiseAll, kMaximise, kMinimise})
        EXPECT_TRUE(DesktopShortcuts::HasDesktopWay(value)) << value;

    EXPECT_TRUE(shortcuts_.Perform(kShowDesktop));
    EXPECT_TRUE(WaitUntil([&] { return ShowingDesktop() == 1; }));
    // Viewable reads the map state, so showing the desktop must actually unmap the window, not
    // just set the root property.
    EXPECT_TRUE(WaitUntil([&] { return !Viewable(window); })) << "the window is still shown";
    // A second press gives the windows back, as Win+D does.
    EXPECT_TRUE(shortcuts_.Perform(kShowDesktop));
    EXPECT_TRUE(WaitUntil([&] { return ShowingDesktop() == 0; }));
    EXPECT_TRUE(WaitUntil([&] { return Viewable(window); }));

    // Minimise all shows the desktop, and pressed again keeps it shown.
    for (int press = 0; press < 2; ++press) {
        EXPECT_TRUE(shortcuts_.Perform(kMinimiseAll));
        EXPECT_TRUE(WaitUntil([&] { return ShowingDesktop() == 1; })) << press;
        // A second press that toggled the desktop back would show up during this pause. The
        // desktop must still be shown after it.
        std::this_thread::sleep_for(200ms);
        EXPECT_EQ(ShowingDesktop(), 1) << press;
        EXPECT_FALSE(Viewable(window)) << press;
    }
}

TEST_F(DesktopShortcutsX, MaximiseAndMinimiseTheActiveWindowOnly) {
    StartWindowManager();
    // Two windows, so the test can tell that only the active one changes.
    const Window other = OpenWindow("other");
    const Window window = OpenWindow("window");
    Activate(window);

    EXPECT_TRUE(shortcuts_.Perform(kMaximise));
    EXPECT_TRUE(WaitUntil([&] {
        return HasState(window, "_NET_WM_STATE_MAXIMIZED_VERT") && HasState(window, "_NET_WM_STATE_MAXIMIZED_HORZ");
    }));
    // Alt+Space,X maximises: a second press leaves it maximised.
    EXPECT_TRUE(shortcuts_.Perform(kMaximise));
    // A fixed pause rather than a wait, since the expected outcome is that nothing changes.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(HasState(window, "_NET_WM_STATE_MAXIMIZED_VERT"));
    EXPECT_TRUE(HasState(window, "_NET_WM_STATE_MAXIMIZED_HORZ"));
    EXPECT_FALSE(HasState(other, "_NET_WM_STATE_MAXIMIZED_VERT"));

    EXPECT_TRUE(shortcuts_.Perform(kMinimise));
    // Minimising must give the ICCCM IconicState and the EWMH hidden state, and the window must be
    // unmapped.
    EXPECT_TRUE(WaitUntil([&] { return WmState(window) == IconicState; }));
    EXPECT_TRUE(WaitUntil([&] { return HasState(window, "_NET_WM_STATE_HIDDEN"); }));
    EXPECT_FALSE(Viewable(window));
    // The other window must stay normal and shown.
    EXPECT_EQ(WmState(other), NormalState);
    EXPECT_FALSE(HasState(other, "_NET_WM_STATE_HIDDEN"));
    EXPECT_TRUE(Viewable(other));
}

TEST_F(DesktopShortcutsX, WithoutAnActiveWindowMaximiseAndMinimiseDecline) {
    StartWindowManager();
    // openbox keeps naming the last active window in _NET_ACTIVE_WINDOW after it has closed.
    const Window closed = OpenWindow("closed");
    Activate(closed);
    XDestroyWindow(x_, closed);
    XSync(x_, False);
    ASSERT_TRUE(WaitUntil([&] { return !Managed(closed); }));
    // The closed window is no longer managed, yet _NET_ACTIVE_WINDOW still names it. Both window
    // shortcuts must decline rather than act on the stale id.
    EXPECT_EQ(Active(), closed);
    EXPECT_FALSE(shortcuts_.Perform(kMaximise));
    EXPECT_FALSE(shortcuts_.Perform(kMinimise));

    // An active window its client withdrew (unmapped): still there, but no window manager's.
    const Window window = OpenWindow("window");
    Activate(window);
    // XWithdrawWindow unmaps the window and tells the window manager that the client gave it up.
    // openbox drops it from the client list but still names it as active.
    XWithdrawWindow(x_, window, DefaultScreen(x_));
    XSync(x_, False);
    ASSERT_TRUE(WaitUntil([&] { return !Managed(window); }));
    ASSERT_EQ(Active(), window);
    EXPECT_FALSE(shortcuts_.Perform(kMaximise));
    EXPECT_FALSE(shortcuts_.Perform(kMinimise));
    // The decline must leave no maximised state on the withdrawn window.
    EXPECT_FALSE(HasState(window, "_NET_WM_STATE_MAXIMIZED_VERT"));

    // Showing the desktop needs no window.
    EXPECT_TRUE(shortcuts_.Perform(kShowDesktop));
    // The desktop is shown even though the active window is not managed.
    EXPECT_TRUE(WaitUntil([&] { return ShowingDesktop() == 1; }));
}

TEST_F(DesktopShortcutsX, WithoutAWindowManagerTheWindowShortcutsDecline) {
    // No window manager is started, so nothing sets the check window or the EWMH properties on the
    // root.
    const Window window = OpenWindow("window");
    // Focus is set directly through X, so there is a focused window but no window manager to act
    // on it.
    XSetInputFocus(x_, window, RevertToParent, CurrentTime);
    XSync(x_, False);
    for (int value : {kShowDesktop, kMinimiseAll, kMaximise, kMinimise}) {
        EXPECT_FALSE(shortcuts_.Perform(value)) << value;
        EXPECT_FALSE(DesktopShortcuts::HasDesktopWay(value)) << value;
    }
    EXPECT_TRUE(Viewable(window));
    // -1 means the root still has no _NET_SHOWING_DESKTOP, so declining did not write that
    // property.
    EXPECT_EQ(ShowingDesktop(), -1);
}

TEST_F(DesktopShortcutsX, HintsAWindowManagerLeftBehindDoNotCount) {
    // What a window manager that ended leaves on the root: its check window is gone.
    const Window window = OpenWindow("window");
    // Creating and then destroying a window gives an id that no longer exists, as an ended window
    // manager's check window would.
    const Window gone = XCreateSimpleWindow(x_, Root(), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(x_, gone);
    // Writes a 32-bit property from longs, which is the form Xlib takes for format 32.
    auto setRoot = [&](const char* property, Atom type, std::vector<long> values) {
        XChangeProperty(x_, Root(), Intern(property), type, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(values.data()), static_cast<int>(values.size()));
    };
    setRoot("_NET_SUPPORTING_WM_CHECK", XA_WINDOW, {static_cast<long>(gone)});
    // _NET_SUPPORTED lists everything the window shortcuts use, so only the check window can be
    // what makes them decline.
    setRoot(
        "_NET_SUPPORTED", XA_ATOM,
        {static_cast<long>(Intern("_NET_SHOWING_DESKTOP")), static_cast<long>(Intern("_NET_WM_STATE")),
         static_cast<long>(Intern("_NET_WM_STATE_MAXIMIZED_VERT")),
         static_cast<long>(Intern("_NET_WM_STATE_MAXIMIZED_HORZ")), static_cast<long>(Intern("_NET_ACTIVE_WINDOW"))});
    setRoot("_NET_ACTIVE_WINDOW", XA_WINDOW, {static_cast<long>(window)});
    setRoot("_NET_SHOWING_DESKTOP", XA_CARDINAL, {0});
    // XSync makes sure the properties are on the server before Perform reads them.
    XSync(x_, False);
    // Reading the gone window is an X error: noted, and the program goes on.
    for (int value : {kShowDesktop, kMinimiseAll, kMaximise, kMinimise})
        EXPECT_FALSE(shortcuts_.Perform(value)) << value;

    // A check window that does not name itself is no window manager either.
    const Window stranger = XCreateSimpleWindow(x_, Root(), 0, 0, 1, 1, 0, 0, 0);
    // EWMH asks that the check window carry _NET_SUPPORTING_WM_CHECK naming itself. This live
    // window has no such property.
    setRoot("_NET_SUPPORTING_WM_CHECK", XA_WINDOW, {static_cast<long>(stranger)});
    XSync(x_, False);
    for (int value : {kShowDesktop, kMinimiseAll, kMaximise, kMinimise})
        EXPECT_FALSE(shortcuts_.Perform(value)) << value;
    // Neither round hid the window.
    EXPECT_TRUE(Viewable(window));
}

TEST(DesktopShortcutsNoX, WithoutAnXDisplayTheWindowShortcutsDecline) {
    DesktopShortcuts shortcuts;
    for (const std::optional<std::string>& display :
         {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>(":97531")}) {
        ScopedEnv env("DISPLAY", display);
        for (int value : {kShowDesktop, kMinimiseAll, kMaximise, kMinimise}) {
            EXPECT_FALSE(shortcuts.Perform(value)) << value << " DISPLAY=" << display.value_or("(unset)");
            EXPECT_FALSE(DesktopShortcuts::HasDesktopWay(value)) << value << " DISPLAY=" << display.value_or("(unset)");
        }
        // A Wayland desktop (no X) still opens the file manager and locks through D-Bus.
        EXPECT_TRUE(DesktopShortcuts::HasDesktopWay(kFileManager));
        EXPECT_TRUE(DesktopShortcuts::HasDesktopWay(kLock));
    }
}

// ---- D-Bus ----

// The private session and system bus of this test process. Qt connects to each bus once a
// process, so all D-Bus tests of a process share one pair, started before the first call; the
// session bus activates services from a folder of the test's.
struct PrivateBuses {
    TempDir dir{"kv-desktop-bus"};
    // The members are built in order: the folder, then the services folder inside it, then the two
    // daemons. MakeFolder lets the services folder exist before sessionBus is given it.
    std::string services = MakeFolder(dir.path() + "/services");
    test::PrivateBus sessionBus{"session", services};
    test::PrivateBus systemBus{"system"};
    // These are references into the bus objects, so they stay valid as long as the struct. An
    // empty address means that daemon did not start, which SetUp checks.
    const std::string& session = sessionBus.Address();
    const std::string& system = systemBus.Address();

    static std::string MakeFolder(const std::string& path) {
        std::filesystem::create_directories(path);
        return path;
    }
};

PrivateBuses& Buses() {
    // A function-local static: the daemons start with the first D-Bus test and serve every later
    // test in the process until it exits.
    static PrivateBuses buses;
    return buses;
}

// KEYVANE_BIN_DIR comes from the build. The peer program is expected in that folder.
std::string Peer() { return std::string(KEYVANE_BIN_DIR) + "/desktop_bus_peer"; }

class DesktopShortcutsBus : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(Buses().session.empty()) << "no private session bus";
        ASSERT_FALSE(Buses().system.empty()) << "no private system bus";
        // Before Qt's first look at the buses; it keeps the connections for the process.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", Buses().session.c_str(), 1);
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", Buses().system.c_str(), 1);
        // CoreApp is made after both addresses are set and before the first sessionBus() or
        // systemBus() call, so Qt connects to the private daemons.
        test::CoreApp();
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
        ASSERT_TRUE(QDBusConnection::systemBus().isConnected());
        std::filesystem::create_directories(home_);
        WriteFakeXdgOpen(dir_.path());
        env_.emplace_back(std::make_unique<ScopedEnv>("HOME", home_));
        env_.emplace_back(std::make_unique<ScopedEnv>("PATH", dir_.path() + "/bin:/usr/bin:/bin"));
        env_.emplace_back(std::make_unique<ScopedEnv>("XDG_SESSION_ID", std::nullopt));
        env_.emplace_back(std::make_unique<ScopedEnv>("DISPLAY", std::nullopt));
        // HOME and PATH are set per test, with the fake xdg-open first on PATH. XDG_SESSION_ID,
        // DISPLAY and WAYLAND_DISPLAY are taken out, so Lock takes the PID route and no X startup
        // id is given unless a test sets one.
        env_.emplace_back(std::make_unique<ScopedEnv>("WAYLAND_DISPLAY", std::nullopt));
    }

    void TearDown() override {
        for (auto& [pid, name, system] : peers_) {
            EndProcess(pid);
            // Gone from the bus before the next test of this process asks for it.
            const QDBusConnection bus = system ? QDBusConnection::systemBus() : QDBusConnection::sessionBus();
            EXPECT_TRUE(
                SpinUntil([&] { return !bus.interface()->isServiceRegistered(QString::fromStdString(name)).value(); }));
        }
    }

    // A stand-in owning `name` on the session (or system) bus; its calls go to the log returned.
    std::string StartPeer(const std::string& name, bool system = false, std::vector<std::string> options = {}) {
        // Each peer logs to a file named after its bus name in the test folder, so two peers in
        // one test keep separate logs.
        const std::string log = dir_.path() + "/" + name + ".log";
        // --bus makes the peer join the private bus directly instead of waiting for activation.
        std::vector<std::string> args = {Peer(), "--log", log, "--bus", system ? Buses().system : Buses().session};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(name);
        const pid_t pid = Start(args, EnvironmentWith({}));
        EXPECT_GT(pid, 0);
        // The peer is recorded before the ready wait, so TearDown still ends it if that wait
        // fails.
        peers_.push_back({pid, name, system});
        // The peer writes its ready line only after it owns every name, so any call made after
        // this reaches it.
        EXPECT_TRUE(WaitUntil([&] { return ReadFile(log).starts_with("ready "); }, 10s)) << name;
        return log;
    }

    // The calls a stand-in got, without its "ready" line.
    static std::vector<std::string> Calls(const std::string& log) {
        std::vector<std::string> calls = Lines(log);
        // Only a leading ready line is removed; every other line is a call.
        if (!calls.empty() && calls.front().starts_with("ready ")) calls.erase(calls.begin());
        return calls;
    }

    // What the fake xdg-open was given, once it ran.
    std::string XdgOpened(int timeoutMs = 5000) {
        const std::string ran = dir_.path() + "/xdg-open-ran";
        // SpinUntil's result is ignored. Tests that expect xdg-open not to run pass a short
        // timeout and compare with an empty string.
        SpinUntil([&] { return std::filesystem::exists(ran); }, timeoutMs);
        return ReadFile(ran);
    }

    std::string HomeUrl() const { return "file://" + home_; }

    struct RunningPeer {
        pid_t pid;
        std::string name;
        bool system;
    };
    // dir_ is declared first because home_ is built from it in its initializer.
    TempDir dir_{"kv-desktop-bus-test"};
    std::string home_ = dir_.path() + "/home";
    std::vector<std::unique_ptr<ScopedEnv>> env_;
    std::vector<RunningPeer> peers_;
    DesktopShortcuts shortcuts_;
};

// Log lines as the peer writes them: the object path, then interface.method, with arguments
// following in brackets.
const char kShowFolders[] = "/org/freedesktop/FileManager1 org.freedesktop.FileManager1.ShowFolders";
const char kScreenSaverLock[] = "/org/freedesktop/ScreenSaver org.freedesktop.ScreenSaver.Lock";
const char kOldScreenSaverLock[] = "/ScreenSaver org.freedesktop.ScreenSaver.Lock";

TEST_F(DesktopShortcutsBus, TheFileManagerShowsTheHomeFolder) {
    const std::string log = StartPeer("org.freedesktop.FileManager1");
    EXPECT_TRUE(shortcuts_.Perform(kFileManager));
    ASSERT_TRUE(SpinUntil([&] { return !Calls(log).empty(); }));
    // No X display: no startup id to give.
    EXPECT_EQ(Calls(log), std::vector<std::string>{std::string(kShowFolders) + " [" + HomeUrl() + "] []"});
    // 300 ms is enough to see that xdg-open was not also run.
    EXPECT_EQ(XdgOpened(300), "");
}

TEST_F(DesktopShortcutsBus, UnderXTheFileManagerGetsAStartupIdWithTheServerTime) {
    Xvfb xvfb;
    ASSERT_FALSE(xvfb.Display().empty());
    // DISPLAY is set after SetUp has removed it, so only this test has an X server.
    ScopedEnv display("DISPLAY", xvfb.Display());
    const std::string log = StartPeer("org.freedesktop.FileManager1");
    EXPECT_TRUE(shortcuts_.Perform(kFileManager));
    ASSERT_TRUE(SpinUntil([&] { return !Calls(log).empty(); }));
    const std::string call = Calls(log).front();
    const std::string start = std::string(kShowFolders) + " [" + HomeUrl() + "] [keyvane-";
    ASSERT_TRUE(call.starts_with(start)) << call;
    const auto time = call.find("_TIME");
    ASSERT_NE(time, std::string::npos) << call;
    // The stamp is what follows "_TIME" up to the closing ']'. The length size - time - 6 drops
    // the five letters of "_TIME" and the bracket, so "...[keyvane-…_TIME4567]" gives "4567".
    const std::string stamp = call.substr(time + 5, call.size() - time - 6);
    EXPECT_FALSE(stamp.empty()) << call;
    EXPECT_TRUE(std::all_of(stamp.begin(), stamp.end(), [](char c) { return c >= '0' && c <= '9'; })) << call;
    // Nonzero: a real server time, not CurrentTime, which is 0.
    EXPECT_NE(stamp, "0") << call;
}

TEST_F(DesktopShortcutsBus, AnActivatableFileManagerIsStartedByTheBus) {
    const std::string log = dir_.path() + "/activated.log";
    const std::string service = Buses().services + "/org.freedesktop.FileManager1.service";
    // A .service file in the session bus's services folder. With no --bus, the started peer joins
    // the bus that activated it.
    std::ofstream(service) << "[D-BUS Service]\nName=org.freedesktop.FileManager1\nExec=" << Peer() << " --log " << log
                           << " org.freedesktop.FileManager1\n";
    // ReloadConfig makes the daemon read its service files again, so it sees the new file here
    // and, later, that the file is gone.
    auto reload = [] {
        const QDBusMessage reply = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReloadConfig"));
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    };
    reload();
    // The name is not owned yet, so Perform's call must make the bus start the peer.
    ASSERT_FALSE(
        QDBusConnection::sessionBus().interface()->isServiceRegistered("org.freedesktop.FileManager1").value());

    EXPECT_TRUE(shortcuts_.Perform(kFileManager));
    // 10 s, because activation starts a whole new process.
    EXPECT_TRUE(SpinUntil([&] { return !Calls(log).empty(); }, 10000));
    EXPECT_EQ(Calls(log), std::vector<std::string>{std::string(kShowFolders) + " [" + HomeUrl() + "] []"});
    EXPECT_EQ(XdgOpened(300), "");

    std::filesystem::remove(service);
    reload();
    const std::vector<std::string> lines = Lines(log);
    // This peer was not started by Start. Its pid comes from its ready line, so TearDown ends it
    // and waits for the name to go.
    if (!lines.empty() && lines.front().starts_with("ready "))
        peers_.push_back(
            {static_cast<pid_t>(std::stoi(lines.front().substr(6))), "org.freedesktop.FileManager1", false});
}

TEST_F(DesktopShortcutsBus, AFileManagerThatTurnsItDownLeavesItToXdgOpen) {
    // The peer answers ShowFolders with an error. Perform then runs xdg-open and still counts as
    // performed.
    const std::string log = StartPeer("org.freedesktop.FileManager1", false, {"--fail", "ShowFolders"});
    EXPECT_TRUE(shortcuts_.Perform(kFileManager));
    EXPECT_EQ(XdgOpened(), HomeUrl() + "\n");
    // Exactly one ShowFolders call: the error is not followed by a second try.
    EXPECT_EQ(Calls(log).size(), 1u);
}

TEST_F(DesktopShortcutsBus, WithoutAFileManagerXdgOpenOpensTheHomeFolder) {
    // Nothing owns FileManager1 and no service file names it, so xdg-open opens the home folder.
    EXPECT_TRUE(shortcuts_.Perform(kFileManager));
    EXPECT_EQ(XdgOpened(), HomeUrl() + "\n");
}

TEST_F(DesktopShortcutsBus, WithoutAFileManagerOrXdgOpenTheFileManagerDeclines) {
    // PATH names a folder that does not exist, so xdg-open cannot be found either and Perform must
    // return false.
    ScopedEnv path("PATH", dir_.path() + "/nothing");
    EXPECT_FALSE(shortcuts_.Perform(kFileManager));
}

TEST_F(DesktopShortcutsBus, LockAsksTheScreenSaver) {
    const std::string log = StartPeer("org.freedesktop.ScreenSaver");
    const std::string logind = StartPeer("org.freedesktop.login1", true);
    EXPECT_TRUE(shortcuts_.Perform(kLock));
    EXPECT_EQ(Calls(log), std::vector<std::string>{kScreenSaverLock});
    // A screen saver that answers ends the search, and logind is never asked.
    EXPECT_TRUE(Calls(logind).empty());
}

TEST_F(DesktopShortcutsBus, LockFindsAScreenSaverAtTheOldPath) {
    // --object limits the peer to /ScreenSaver, so the Lock call at the usual path gets
    // UnknownObject and the old path is tried next.
    const std::string log = StartPeer("org.freedesktop.ScreenSaver", false, {"--object", "/ScreenSaver"});
    EXPECT_TRUE(shortcuts_.Perform(kLock));
    EXPECT_EQ(Calls(log), (std::vector<std::string>{kScreenSaverLock, kOldScreenSaverLock}));
}

TEST_F(DesktopShortcutsBus, AScreenSaverStillLockingCountsAndIsNotWaitedForLong) {
    const std::string log = StartPeer("org.freedesktop.ScreenSaver", false, {"--silent", "Lock"});
    const std::string logind = StartPeer("org.freedesktop.login1", true);
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(shortcuts_.Perform(kLock));
    // The peer never answers Lock. Perform must stop waiting well under 2.5 s and still report
    // success.
    EXPECT_LT(clock.elapsed(), 2500);
    // Asked once: a second locker would lock twice.
    EXPECT_EQ(Calls(log), std::vector<std::string>{kScreenSaverLock});
    EXPECT_TRUE(Calls(logind).empty());
}

TEST_F(DesktopShortcutsBus, WithoutAScreenSaverLogindLocksTheSessionNamedInTheEnvironment) {
    const std::string logind = StartPeer("org.freedesktop.login1", true);
    ScopedEnv session("XDG_SESSION_ID", "c7");
    EXPECT_TRUE(shortcuts_.Perform(kLock));
    // GetSession is asked for the id from the environment, and Lock goes to the path it returned,
    // which the peer builds from that id.
    EXPECT_EQ(Calls(logind), (std::vector<std::string>{
                                 "/org/freedesktop/login1 org.freedesktop.login1.Manager.GetSession [c7]",
                                 "/org/freedesktop/login1/session/c7 org.freedesktop.login1.Session.Lock",
                             }));
}

TEST_F(DesktopShortcutsBus, WithoutASessionIdLogindLocksTheSessionOfThisProcess) {
    const std::string logind = StartPeer("org.freedesktop.login1", true);
    EXPECT_TRUE(shortcuts_.Perform(kLock));
    // Without XDG_SESSION_ID, GetSessionByPID is asked with this process's id. The peer always
    // answers .../session/_3.
    EXPECT_EQ(Calls(logind), (std::vector<std::string>{
                                 "/org/freedesktop/login1 org.freedesktop.login1.Manager.GetSessionByPID [" +
                                     std::to_string(::getpid()) + "]",
                                 "/org/freedesktop/login1/session/_3 org.freedesktop.login1.Session.Lock",
                             }));
}

TEST_F(DesktopShortcutsBus, OutsideASessionLogindLocksTheUsersGraphicalSession) {
    // A program the desktop started as a systemd user unit is in no session of its own.
    const std::string logind = StartPeer("org.freedesktop.login1", true, {"--fail", "GetSessionByPID"});
    EXPECT_TRUE(shortcuts_.Perform(kLock));
    // GetSessionByPID fails, so GetSession is asked for "auto", and Lock goes to the path that
    // call returned.
    EXPECT_EQ(Calls(logind), (std::vector<std::string>{
                                 "/org/freedesktop/login1 org.freedesktop.login1.Manager.GetSessionByPID [" +
                                     std::to_string(::getpid()) + "]",
                                 "/org/freedesktop/login1 org.freedesktop.login1.Manager.GetSession [auto]",
                                 "/org/freedesktop/login1/session/auto org.freedesktop.login1.Session.Lock",
                             }));
}

TEST_F(DesktopShortcutsBus, WhenNoLockerAnswersLockDeclines) {
    // No peers are running yet: nothing owns either name, so the first Perform must return false.
    EXPECT_FALSE(shortcuts_.Perform(kLock));
    // A screen saver without Lock, and logind refusing.
    const std::string log = StartPeer("org.freedesktop.ScreenSaver", false, {"--fail", "Lock"});
    const std::string logind = StartPeer("org.freedesktop.login1", true, {"--fail", "Lock"});
    EXPECT_FALSE(shortcuts_.Perform(kLock));
    // Both screen saver paths are tried before logind.
    EXPECT_EQ(Calls(log), (std::vector<std::string>{kScreenSaverLock, kOldScreenSaverLock}));
    // Only the last logind call is checked: the Lock on the session GetSessionByPID returned.
    EXPECT_EQ(Calls(logind).back(), "/org/freedesktop/login1/session/_3 org.freedesktop.login1.Session.Lock");
}

// No session bus and no system bus at all (their sockets are not there), in a process of its
// own: Qt would keep this process's connections to the private ones.
TEST(DesktopShortcutsNoBus, LockDeclinesAndTheFileManagerOpensWithXdgOpen) {
    TempDir dir("kv-desktop-nobus");
    WriteFakeXdgOpen(dir.path());
    const std::string home = dir.path() + "/home";
    std::filesystem::create_directories(home);
    // The exit code: 0 performed, 1 declined.
    auto perform = [&](int value) {
        // env -u takes out the session and display variables. The bus addresses name sockets that
        // were never made, so both connections fail. Leak checking is off for the child.
        return test::RunTool({"/usr/bin/env", "-u", "XDG_SESSION_ID", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
                              "DBUS_SESSION_BUS_ADDRESS=unix:path=" + dir.path() + "/no-session",
                              "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + dir.path() + "/no-system", "HOME=" + home,
                              "PATH=" + dir.path() + "/bin:/usr/bin:/bin", "ASAN_OPTIONS=detect_leaks=0",
                              std::string(KEYVANE_BIN_DIR) + "/desktop_shortcut_perform", std::to_string(value)})
            .code;
    };
    // Lock has no bus to use, so it declines. The file manager falls back to xdg-open and counts
    // as performed.
    EXPECT_EQ(perform(kLock), 1);
    EXPECT_EQ(perform(kFileManager), 0);
    // A wait, because the script may still be writing its file when the child exits.
    EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(dir.path() + "/xdg-open-ran"); }));
    EXPECT_EQ(ReadFile(dir.path() + "/xdg-open-ran"), "file://" + home + "\n");
}

}  // namespace
}  // namespace kv

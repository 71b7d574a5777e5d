/*
 * Makes KWin report focus and its window list by writing a script to the runtime folder, loading
 * it through KWin's Scripting D-Bus object and running it. The script calls Activated and
 * WindowsChanged on this object, exported at /KWinFocus, and those callbacks are accepted only
 * from the current owner of org.kde.KWin. The object is registered before the script runs because
 * the script reports at once. The destructor unloads the script and deletes its file.
 */
#include "platform/KWinFocusWatcher.h"

#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFile>
#include <QStandardPaths>

namespace kv {

namespace {

const QString kKWin = QStringLiteral("org.kde.KWin");
const QString kScripting = QStringLiteral("org.kde.kwin.Scripting");
const QString kPath = QStringLiteral("/KWinFocus");
const QString kPlugin = QStringLiteral("keyvane-focus");

QDBusMessage ToKWin(const QString& path, const QString& interface, const QString& method, const QVariantList& args) {
    QDBusMessage call = QDBusMessage::createMethodCall(kKWin, path, interface, method);
    call.setArguments(args);
    // Blocks for up to 5000 ms.
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
}

uint32_t Pid(const QString& text) {
    // KWin hands numbers to scripts as doubles: "1234" or "1234.0" alike.
    bool ok = false;
    const double value = text.toDouble(&ok);
    // Examples: "1234" and "1234.0" give 1234; "abc", "0", "-5" and values of 2^32 or more give 0.
    return ok && value > 0 && value < 4294967296.0 ? static_cast<uint32_t>(value) : 0;
}

}  // namespace

QString KWinFocusWatcher::Script(const QString& service) {
    // KWin 5 names windows "clients", KWin 6 "windows": the script takes whichever is there.
    QString script = QStringLiteral(R"js(// Keyvane: tells the program which application is in front.
(function () {
    var service = "@SERVICE@";
    function call(method, a, b) {
        if (b === undefined) callDBus(service, "/KWinFocus", "io.keyvane.KWinFocus", method, a);
        else callDBus(service, "/KWinFocus", "io.keyvane.KWinFocus", method, a, b);
    }
    function activated(w) {
        call("Activated", w ? String(w.resourceClass || "") : "", w ? String(w.pid || 0) : "0");
    }
    function windows() {
        var all = workspace.windowList ? workspace.windowList() : workspace.clientList();
        var lines = [];
        for (var i = 0; i < all.length; ++i)
            if (all[i].normalWindow) lines.push(String(all[i].pid || 0) + " " + String(all[i].resourceClass || ""));
        call("WindowsChanged", lines.join("\n"));
    }
    (workspace.windowActivated || workspace.clientActivated).connect(activated);
    (workspace.windowAdded || workspace.clientAdded).connect(windows);
    (workspace.windowRemoved || workspace.clientRemoved).connect(windows);
    windows();
    activated(workspace.activeWindow !== undefined ? workspace.activeWindow : workspace.activeClient);
})();
)js");
    // Every placeholder is replaced with the caller's service, here this connection's unique name,
    // so the script calls back this process.
    script.replace(QStringLiteral("@SERVICE@"), service);
    return script;
}

std::vector<KWinFocusWatcher::Window> KWinFocusWatcher::ParseWindows(const QString& lines) {
    std::vector<Window> windows;
    // Example: "42 foo" gives pid 42 and class "foo"; "42" alone gives pid 42 and an empty class;
    // " foo" gives pid 0 and class "foo".
    for (const QString& line : lines.split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype space = line.indexOf(u' ');
        Window w;
        w.pid = Pid(space < 0 ? line : line.left(space));
        if (space >= 0) w.resource_class = line.mid(space + 1);
        // A line giving neither a pid nor a class is dropped.
        if (w.pid != 0 || !w.resource_class.isEmpty()) windows.push_back(w);
    }
    return windows;
}

KWinFocusWatcher::KWinFocusWatcher() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(kKWin)) return;
    // Only the Q_SCRIPTABLE slots are exported; a path already taken leaves the watcher
    // unavailable.
    if (!bus.registerObject(kPath, this, QDBusConnection::ExportScriptableSlots)) return;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) return;
    // The pid in the name keeps two running copies from writing the same file.
    script_file_ = folder + QStringLiteral("/keyvane-kwin-focus-%1.js").arg(::getpid());
    QFile file(script_file_);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(Script(bus.baseService()).toUtf8()) < 0 ||
        !file.flush())
        return;
    file.close();
    // A script of an earlier run that ended without unloading it keeps its name taken.
    ToKWin(QStringLiteral("/Scripting"), kScripting, QStringLiteral("unloadScript"), {kPlugin});
    const QDBusReply<int> id =
        ToKWin(QStringLiteral("/Scripting"), kScripting, QStringLiteral("loadScript"), {script_file_, kPlugin});
    // loadScript answers with the script's id; a negative id means KWin refused it.
    if (!id.isValid() || id.value() < 0) return;
    // KWin 6 puts the script at /Scripting/Script<id>, KWin 5 at /<id>.
    for (const QString& path :
         {QStringLiteral("/Scripting/Script%1").arg(id.value()), QStringLiteral("/%1").arg(id.value())}) {
        // The first path that answers run marks the script as loaded; if neither answers,
        // Available() stays false.
        if (ToKWin(path, QStringLiteral("org.kde.kwin.Script"), QStringLiteral("run"), {}).type() ==
            QDBusMessage::ReplyMessage) {
            loaded_ = true;
            break;
        }
    }
}

KWinFocusWatcher::~KWinFocusWatcher() {
    // Unloaded only when it ran, so a failed start sends no extra call at destruction.
    if (loaded_) ToKWin(QStringLiteral("/Scripting"), kScripting, QStringLiteral("unloadScript"), {kPlugin});
    // The file is removed whenever a name was chosen, even if writing or loading it failed.
    if (!script_file_.isEmpty()) QFile::remove(script_file_);
}

bool KWinFocusWatcher::FromKWin() const {
    // A direct C++ call carries no D-Bus message and is rejected.
    if (!calledFromDBus()) return false;
    const QDBusReply<QString> owner = connection().interface()->serviceOwner(kKWin);
    // The sender's unique name must equal the name that owns org.kde.KWin now.
    return owner.isValid() && owner.value() == message().service();
}

void KWinFocusWatcher::Activated(const QString& resourceClass, const QString& pid) {
    if (!FromKWin()) return;
    Window w{Pid(pid), resourceClass};
    // Repeats are ignored; the empty state is still stored, so the same window activated again
    // after it is emitted anew.
    if (w.pid == active_.pid && w.resource_class == active_.resource_class) return;
    active_ = w;
    // Between two windows KWin may name none for a moment: that is no application to follow.
    if (w.pid == 0 && w.resource_class.isEmpty()) return;
    emit FocusChanged(w);
}

void KWinFocusWatcher::WindowsChanged(const QString& lines) {
    if (!FromKWin()) return;
    // Each call replaces the whole list.
    windows_ = ParseWindows(lines);
}

}  // namespace kv

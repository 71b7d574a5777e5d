/*
 * Follows the focused window on GNOME through a D-Bus object exported under GNOME Shell's bus
 * name. The constructor asks it once for the current window, then subscribes to its Changed
 * signal, which OnChanged turns into FocusChanged when the window differs. Windows() asks the same
 * object for the full list on demand. Every call blocks for at most 3000 ms.
 */
#include "platform/GnomeFocusWatcher.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace kv {

namespace {

const QString kShell = QStringLiteral("org.gnome.Shell");
const QString kPath = QStringLiteral("/io/keyvane/FocusedWindow");
const QString kInterface = QStringLiteral("io.keyvane.FocusedWindow");

QDBusMessage Ask(const QString& method) {
    // The call blocks the caller; an absent object returns an error message, not an endless wait.
    return QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(kShell, kPath, kInterface, method),
                                              QDBus::Block, 3000);
}

}  // namespace

GnomeFocusWatcher::GnomeFocusWatcher() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // shell_runs_ stays false when the bus or GNOME Shell's name is missing.
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(kShell)) return;
    shell_runs_ = true;
    const QDBusMessage reply = Ask(QStringLiteral("Active"));
    // The answer is the app id then the pid; an error reply, as when nothing exports the object,
    // leaves available_ false while shell_runs_ is true.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) return;
    active_ = {reply.arguments()[1].toUInt(), reply.arguments()[0].toString()};
    // Naming the service makes QtDBus take the signal only from the name's owner.
    available_ =
        bus.connect(kShell, kPath, kInterface, QStringLiteral("Changed"), this, SLOT(OnChanged(QString, uint)));
}

GnomeFocusWatcher::~GnomeFocusWatcher() = default;

std::vector<GnomeFocusWatcher::Window> GnomeFocusWatcher::Windows() const {
    std::vector<Window> windows;
    if (!available_) return windows;
    const QDBusMessage reply = Ask(QStringLiteral("Windows"));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) return windows;
    // The list is an array of structures, each an app id followed by a pid; anything else gives an
    // empty list.
    const QDBusArgument list = reply.arguments()[0].value<QDBusArgument>();
    if (list.currentType() != QDBusArgument::ArrayType) return windows;
    list.beginArray();
    while (!list.atEnd()) {
        Window w;
        list.beginStructure();
        list >> w.app_id >> w.pid;
        list.endStructure();
        windows.push_back(w);
    }
    list.endArray();
    return windows;
}

void GnomeFocusWatcher::OnChanged(const QString& appId, uint pid) {
    const Window w{pid, appId};
    // Repeats are ignored. The empty state is still stored, so after A, then nothing in front,
    // then A again, A is emitted a second time.
    if (w.pid == active_.pid && w.app_id == active_.app_id) return;
    active_ = w;
    // The overview or no window in front: that is no application to follow.
    if (w.pid == 0 && w.app_id.isEmpty()) return;
    emit FocusChanged(w);
}

}  // namespace kv

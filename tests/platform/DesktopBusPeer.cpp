// A stand-in for the desktop's D-Bus services in the desktop shortcut tests: owns the names it
// is given on a private bus, writes every method call it gets to a log file and answers it.
//   desktop_bus_peer --log FILE [--bus ADDRESS] [--object PATH]... [--fail METHOD]...
//                    [--silent METHOD]... NAME...
// Without --bus it joins the bus that started it (D-Bus activation). --object: the only
// object paths there are (others answer UnknownObject; default: every path); --fail: these
// methods answer an error; --silent: these are never answered. logind's GetSession(id) answers
// /org/freedesktop/login1/session/<id>, GetSessionByPID .../session/_3.
// Log lines: "ready <pid>" once every name is owned, then one line a call:
//   <object path> <interface>.<method> [<argument>]...
#include <sys/prctl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QFile>
#include <QStringList>
#include <QTimer>
#include <csignal>
#include <cstdio>

namespace {

QString Text(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<QDBusObjectPath>()) return value.value<QDBusObjectPath>().path();
    if (value.metaType() == QMetaType::fromType<QStringList>()) return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

class Recorder : public QDBusVirtualObject {
public:
    QString log;
    QStringList objects, failing, silent;

    void Write(const QString& line) const {
        QFile file(log);
        if (file.open(QIODevice::Append)) file.write((line + QLatin1Char('\n')).toUtf8());
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.type() != QDBusMessage::MethodCallMessage) return false;
        QString line = message.path() + QLatin1Char(' ') + message.interface() + QLatin1Char('.') + message.member();
        for (const QVariant& arg : message.arguments()) line += QStringLiteral(" [") + Text(arg) + QLatin1Char(']');
        Write(line);
        if (!objects.isEmpty() && !objects.contains(message.path())) {
            connection.send(message.createErrorReply(QDBusError::UnknownObject, QStringLiteral("no such object")));
        } else if (silent.contains(message.member())) {
            // Never answered: the caller's time runs out.
        } else if (failing.contains(message.member())) {
            connection.send(message.createErrorReply(QDBusError::Failed, QStringLiteral("turned down")));
        } else if (message.member() == QLatin1String("GetSession") && !message.arguments().isEmpty()) {
            const QString path = QStringLiteral("/org/freedesktop/login1/session/") + message.arguments()[0].toString();
            connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(path))));
        } else if (message.member() == QLatin1String("GetSessionByPID")) {
            const QString path = QStringLiteral("/org/freedesktop/login1/session/_3");
            connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(path))));
        } else {
            connection.send(message.createReply());
        }
        return true;
    }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Recorder recorder;
    QString address;
    QStringList names;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--log") && hasValue)
            recorder.log = args[++i];
        else if (a == QLatin1String("--bus") && hasValue)
            address = args[++i];
        else if (a == QLatin1String("--object") && hasValue)
            recorder.objects << args[++i];
        else if (a == QLatin1String("--fail") && hasValue)
            recorder.failing << args[++i];
        else if (a == QLatin1String("--silent") && hasValue)
            recorder.silent << args[++i];
        else
            names << a;
    }
    if (recorder.log.isEmpty() || names.isEmpty()) {
        std::fprintf(stderr, "usage: desktop_bus_peer --log FILE [--bus ADDRESS] [options] NAME...\n");
        return 2;
    }
    // Goes with the test that started it. One the bus activated is left by the bus's helper
    // process once it owns its name, and goes with the bus instead (below).
    if (!address.isEmpty()) ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    QDBusConnection bus = address.isEmpty()
                              ? QDBusConnection::connectToBus(QDBusConnection::ActivationBus, QStringLiteral("peer"))
                              : QDBusConnection::connectToBus(address, QStringLiteral("peer"));
    if (!bus.isConnected()) {
        std::fprintf(stderr, "desktop_bus_peer: no bus: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    if (!bus.registerVirtualObject(QStringLiteral("/"), &recorder, QDBusConnection::SubPath)) return 1;
    for (const QString& name : names)
        if (!bus.registerService(name)) {
            std::fprintf(stderr, "desktop_bus_peer: %s is taken\n", qPrintable(name));
            return 1;
        }
    recorder.Write(QStringLiteral("ready %1").arg(::getpid()));
    // Ends with its bus.
    QTimer alive;
    QObject::connect(&alive, &QTimer::timeout, &app, [&] {
        if (!bus.isConnected()) app.quit();
    });
    alive.start(100);
    return app.exec();
}

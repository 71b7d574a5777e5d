#include "platform/SingleInstance.h"

#include "platform/Paths.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

namespace kv {

namespace {
constexpr char kRaise[] = "raise\n";
constexpr char kQuit[] = "quit\n";
}  // namespace

SingleInstance::SingleInstance(const QString& softwareName, const QString& runtimeDir) {
    // Never a shared folder such as /tmp: another user could take the name first.
    QString dir = runtimeDir;
    if (dir.isEmpty()) dir = QString::fromStdString(Paths::PrivateRuntimeDir(softwareName.toStdString()));
    if (!dir.isEmpty()) base_ = dir + (dir.endsWith('/') ? "" : "/") + softwareName;
}

SingleInstance::~SingleInstance() {
    if (server_) server_->close();
}

bool SingleInstance::TryBecomePrimary() {
    if (base_.isEmpty()) return true;  // nowhere private to meet: run as the only instance
    lock_ = std::make_unique<QLockFile>(base_ + ".lock");
    lock_->setStaleLockTime(0);  // a crashed instance's lock is recognised by its dead pid
    if (!lock_->tryLock(0)) return false;
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(base_ + ".sock");         // left over by a crash; we hold the lock
    if (!server_->listen(base_ + ".sock")) return true;  // still the only instance
    connect(server_.get(), &QLocalServer::newConnection, this, &SingleInstance::OnConnection);
    return true;
}

void SingleInstance::OnConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) return;
            const QByteArray line = socket->readLine();
            socket->write("ok\n");
            socket->flush();
            socket->disconnectFromServer();
            if (line == kRaise)
                emit RaiseRequested();
            else if (line == kQuit)
                emit QuitRequested();
        });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
}

bool SingleInstance::Send(Request request, int timeoutMs) {
    if (base_.isEmpty()) return false;
    QLocalSocket socket;
    socket.connectToServer(base_ + ".sock");
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(request == Request::Raise ? kRaise : kQuit);
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    return socket.waitForReadyRead(timeoutMs) && socket.readLine() == "ok\n";
}

QString SingleInstance::Base() const { return base_; }

}  // namespace kv

#pragma once
// One running instance per software name and user: a locked file plus a local socket in the
// user's runtime folder. A later start asks the first one to raise its window (or to quit).
// Plain Unix sockets: the program needs no network library to start.
#include <QObject>
#include <QString>
#include <memory>
#include <set>
#include <string>

class QSocketNotifier;

namespace kv {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Request { Raise, Quit };

    // `runtimeDir` empty: Paths::PrivateRuntimeDir. When there is no private folder the
    // process runs as the only instance and cannot reach another.
    explicit SingleInstance(const QString& softwareName, const QString& runtimeDir = {});
    ~SingleInstance() override;

    // True when this process is now the only instance and listens for requests. A lock
    // and socket left by a killed instance do not count.
    bool TryBecomePrimary();
    // From a later process: deliver a request to the running one. False when none answered.
    bool Send(Request request, int timeoutMs = 2000);
    // Folder and name the lock (".lock") and socket (".sock") are made from; empty when
    // there is no private folder.
    QString Base() const;

signals:
    void RaiseRequested();
    void QuitRequested();

private:
    void OnConnection();
    // Reads what the connection sent so far; answers and closes it once a line is there.
    void OnReadable(int fd, QSocketNotifier* reader, std::string& received);

    QString base_;
    int lock_fd_ = -1;
    int listen_fd_ = -1;
    std::unique_ptr<QSocketNotifier> listener_;
    std::set<int> connections_;
};

}  // namespace kv

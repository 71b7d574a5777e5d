#pragma once
// One running instance per software name and user: a lock file plus a local socket in the
// user's runtime folder. A later start asks the first one to raise its window (or to quit).
#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;
class QLockFile;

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
    QString base_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QLocalServer> server_;
};

}  // namespace kv

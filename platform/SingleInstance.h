#pragma once
// One running instance per software name and user: a locked file plus a local socket in the
// user's runtime folder. A later start asks the first one to raise its window (or to quit);
// keyvanectl sends its control lines the same way and reads one reply line. Only processes of
// the same user are answered (SO_PEERCRED). Plain Unix sockets: the program needs no network
// library to start.
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>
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
    // Answers the control lines (those of ControlProtocol) on the UI thread: the line in, the
    // reply line out. Without a handler they are closed unanswered.
    using ControlHandler = std::function<std::string(const std::string& line)>;
    void SetControlHandler(ControlHandler handler) { control_ = std::move(handler); }
    // Longest line taken in, line end included; longer ones are cut off unanswered.
    static constexpr size_t kLongestLine = 16 * 1024;

    // From another process: one line out, one reply line back.
    struct Answer {
        bool reached = false;  // a running instance took the connection
        std::string reply;     // its reply line; empty when none came in time
    };
    Answer Ask(const std::string& line, int timeoutMs, size_t longestReply) const;

    // Folder and name the lock (".lock") and socket (".sock") are made from; empty when
    // there is no private folder.
    QString Base() const;

signals:
    void RaiseRequested();
    void QuitRequested();

private:
    struct Connection;
    void OnConnection();
    // Reads what the connection sent so far; answers once a line is there.
    void OnReadable(int fd);
    // Sends what is left of the reply; closes the connection when all is out.
    void OnWritable(int fd);
    void Close(int fd);

    QString base_;
    int lock_fd_ = -1;
    int listen_fd_ = -1;
    std::unique_ptr<QSocketNotifier> listener_;
    std::map<int, std::unique_ptr<Connection>> connections_;
    ControlHandler control_;
};

}  // namespace kv

#pragma once
// A line-based control channel for tests and screenshot scripts, opened only when the
// environment names a socket (KEYVANE_AUTOMATION). It reads the window's controls by id and
// clicks them with real mouse events, so tests drive the program as a user would.
#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;
class QLocalSocket;

namespace kv {

class KeyboardDlg;
class MWindow;

class AutomationServer : public QObject {
    Q_OBJECT
public:
    AutomationServer(KeyboardDlg& window, const QString& socketPath);
    ~AutomationServer() override;
    bool IsListening() const;

private:
    void OnConnection();
    QString Handle(const QStringList& words);
    MWindow* WindowOf(const QString& caption) const;

    KeyboardDlg& window_;
    std::unique_ptr<QLocalServer> server_;
    int last_box_result_ = -1;
};

}  // namespace kv

#pragma once
// The program's icon in the system tray. Mouse actions reach the main window as the
// notification message with the mouse message in lParam, as the window expects them.
#include <QObject>
#include <QString>
#include <memory>

class QSystemTrayIcon;

namespace kv {

class MWindow;

class NotifyIcon : public QObject {
    Q_OBJECT
public:
    static constexpr int kTipCapacity = 127;
    static constexpr int kMessageMs = 8000;

    NotifyIcon(MWindow& window, unsigned callbackMessage);
    ~NotifyIcon() override;

    // Adds the icon with the tip (cut to the tip's capacity); a missing icon file still adds it.
    bool Add(const QString& iconFile, const QString& tip);
    void Remove();
    bool IsAdded() const { return added_; }
    QString Tip() const;
    bool TrayAvailable() const;
    // A passing notice from the icon (the desktop's notification); kept as the last message.
    void ShowMessage(const QString& title, const QString& text, bool warning);
    QString LastMessage() const { return last_message_; }

private:
    MWindow& window_;
    unsigned message_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    bool added_ = false;
    QString last_message_;
};

}  // namespace kv

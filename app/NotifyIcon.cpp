/*
 * Owns a QSystemTrayIcon that exists only between Add and Remove or destruction. added_ guards
 * both calls, so repeating either does nothing. The icon's activations are turned into posted
 * window messages.
 */
#include "app/NotifyIcon.h"

#include <QIcon>
#include <QSystemTrayIcon>

#include "toolkit/MWindow.h"
#include "toolkit/Manager.h"
#include "toolkit/Types.h"

namespace kv {

NotifyIcon::NotifyIcon(MWindow& window, unsigned callbackMessage) : window_(window), message_(callbackMessage) {}

NotifyIcon::~NotifyIcon() { Remove(); }

bool NotifyIcon::Add(const QString& iconFile, const QString& tip) {
    // A second Add keeps the first icon and tip and still reports success.
    if (added_) return true;
    // Through the skin loader: QIcon would read the file with every image plugin loaded.
    icon_ = std::make_unique<QSystemTrayIcon>(QIcon(Manager::LoadSkin(iconFile)));
    // Keeps at most the first 127 characters.
    icon_->setToolTip(tip.left(kTipCapacity));
    connect(icon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A single click becomes left-button-down, a double click left-double-click and the
        // context request right-button-up. Any other reason, such as a middle click, posts
        // nothing.
        switch (reason) {
            case QSystemTrayIcon::Trigger: window_.PostMessage(message_, 0, msg::kLButtonDown); break;
            case QSystemTrayIcon::DoubleClick: window_.PostMessage(message_, 0, msg::kLButtonDblClk); break;
            case QSystemTrayIcon::Context: window_.PostMessage(message_, 0, msg::kRButtonUp); break;
            default: break;
        }
    });
    icon_->show();
    added_ = true;
    // Always true; a missing icon file still shows the icon.
    return true;
}

void NotifyIcon::Remove() {
    if (!added_) return;
    icon_->hide();
    icon_.reset();
    added_ = false;
}

// Empty while no icon is shown.
QString NotifyIcon::Tip() const { return icon_ ? icon_->toolTip() : QString(); }

void NotifyIcon::ShowMessage(const QString& title, const QString& text, bool warning) {
    // Kept even when no icon exists, in which case nothing is shown.
    last_message_ = text;
    if (icon_)
        icon_->showMessage(title, text, warning ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information, kMessageMs);
}

bool NotifyIcon::TrayAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

}  // namespace kv

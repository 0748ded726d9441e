#include "ui/traypresence.h"

#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

// Windows' notification area is part of the shell and always there; Qt adds the icon again
// when Explorer restarts.
struct TrayPresence::Platform {
    QSystemTrayIcon* icon;
};

TrayPresence::TrayPresence(QMenu* menu, QObject* parent)
    : QObject(parent)
    , platform_(new Platform{new QSystemTrayIcon(this)}) {
    QSystemTrayIcon* icon = platform_->icon;
    icon->setContextMenu(menu);
    connect(icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
        if (why == QSystemTrayIcon::Trigger)
            Q_EMIT activated();
    });
    connect(icon, &QSystemTrayIcon::messageClicked, this, &TrayPresence::messageClicked);
}

TrayPresence::~TrayPresence() = default;

void TrayPresence::setIcon(const QIcon& icon) {
    platform_->icon->setIcon(icon);
    // Shown once it has an icon to show.
    platform_->icon->show();
}

void TrayPresence::setToolTip(const QString& tip) {
    platform_->icon->setToolTip(tip);
}

void TrayPresence::showMessage(const QString& title, const QString& body) {
    platform_->icon->showMessage(title, body, QSystemTrayIcon::Information);
}

void TrayPresence::lookAgain() {
    // Windows tells Qt when the notification area comes back (TaskbarCreated).
}

TrayPresence::Kind TrayPresence::kind() const {
    return Kind::SystemTrayIcon;
}

QSystemTrayIcon* TrayPresence::systemTrayIcon() const {
    return platform_->icon;
}

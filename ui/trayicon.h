// The program's icon in the desktop's tray (a StatusNotifierItem on Linux desktops, the
// notification area on Windows): it shows at a glance whether friends are online, who they are,
// and offers the window's main actions. Where it stands in for a notification service, it also
// shows arrivals.
#pragma once

#include "notify/arrivalnotifier.h"

#include <QObject>
#include <QStringList>

class QAction;
class QMenu;
class QSystemTrayIcon;

class TrayIcon : public QObject, public ArrivalNotifier {
    Q_OBJECT
public:
    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override;

    // Whether the desktop has a tray to show the icon in.
    static bool available();

    // The friends online, in roster order, as the tool tip names them and the icon counts them.
    void setFriendsOnline(const QStringList& friends);
    // The menu offers "Hide" while the window shows, "Show" while it does not.
    void setWindowShown(bool shown);
    void setStartAtLogin(bool enabled);

    // As a balloon or toast of the icon, where no notification service does it.
    void notify(const QStringList& friends, const QString& stamp, bool ownSound) override;

    QSystemTrayIcon* icon() const { return icon_; }
    QMenu* menu() const { return menu_; }

    // The tool tip for the friends online.
    static QString toolTipFor(const QStringList& friends);

Q_SIGNALS:
    void showHideRequested();
    void updateRequested();
    void chatRequested();
    void startAtLoginRequested(bool enabled);
    void quitRequested();

private:
    QMenu* menu_;
    QSystemTrayIcon* icon_;
    QAction* showHide_;
    QAction* startAtLogin_;
    qsizetype shownCount_ = -1;
};

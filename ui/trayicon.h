// The program's icon in the desktop's tray, made once and kept there for the whole run as trays
// come, go and change kind (TrayPresence): it shows at a glance whether friends are online, who
// they are, whether the last poll failed and whether it is quiet, and offers the window's main
// actions. Where it stands in for a notification service, it also shows arrivals.
#pragma once

#include "notify/arrivalnotifier.h"

#include <QDateTime>
#include <QIcon>
#include <QObject>
#include <QStringList>

class QAction;
class QMenu;
class TrayPresence;

class TrayIcon : public QObject, public ArrivalNotifier {
    Q_OBJECT
public:
    // Shows itself in whatever tray is there, or as soon as one comes. Made once a window has
    // shown: the tray's questions to the session bus wait until then.
    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override;

    // The friends online, in roster order, as the tool tip names them and the icon counts them.
    void setFriendsOnline(const QStringList& friends);
    // Why the last poll failed: a dimmed icon with a mark, and the reason in the tool tip while
    // the friends are not known. An empty reason: the last poll succeeded.
    void setPollFailed(const QString& reason);
    // The end of the user's quiet: a mark on the icon and the time in the tool tip; invalid
    // while not quiet.
    void setQuietUntil(const QDateTime& until);
    // The friends seen today who are gone now, as the tool tip names them.
    void setSeenToday(const QStringList& goneFriends);
    // The menu offers "Hide" while the window shows, "Show" while it does not.
    void setWindowShown(bool shown);
    void setStartAtLogin(bool enabled);

    // As a balloon or toast of the icon, where no notification service does it; a click on it
    // does what the latest one shown says.
    void show(const Notice& notice) override;

    QMenu* menu() const { return menu_; }
    // Which tray shows the icon.
    TrayPresence* presence() const { return presence_; }

    // What the tool tip tells, each part plain text.
    struct Tip {
        QStringList friendsOnline;
        QString pollFailure;
        QDateTime quietUntil;
        QStringList seenToday;
    };
    // Windows shows no more of a tray's tool tip than this (UTF-16 code units).
    static constexpr qsizetype ToolTipLimit = 127;
    // The tool tip, within ToolTipLimit on every platform: a name or a reason too long is cut,
    // and friends left out are counted ("+N more").
    static QString toolTipFor(const Tip& tip);

Q_SIGNALS:
    void showHideRequested();
    void updateRequested();
    void chatRequested();
    void seenRequested();
    void quietForAnHourRequested();
    void quietUntilTomorrowRequested();
    void notQuietRequested();
    void startAtLoginRequested(bool enabled);
    void quitRequested();

private:
    // Hands the platform the tool tip and the icon, each only where it changed: every poll sets
    // them, and a StatusNotifierItem host hears of each change over the bus.
    void showState();
    bool unchanged(bool same) const;

    // Loaded once: the pixmaps Qt makes of it for each size and mode are then made once too.
    QIcon base_;
    QMenu* menu_;
    TrayPresence* presence_ = nullptr;
    QAction* showHide_;
    QAction* notQuiet_;
    QAction* startAtLogin_;
    Tip tip_;
    QString shownTip_;
    // What the icon shows: the count on its badge (capped where the badge stops counting),
    // whether the last poll failed, whether it is quiet; -1 before it shows anything.
    qsizetype shownCount_ = -1;
    bool shownFailed_ = false;
    bool shownQuiet_ = false;
    // What a click on the balloon does: the tray shows one at a time.
    Click balloonClick_ = Click::OpenChat;
};

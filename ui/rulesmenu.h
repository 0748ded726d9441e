// The context menu of a friend's row, in the friends panel and in the Seen window: the friend's
// two rules as check entries, "Mute" and "Tell me even when quiet", each holding and kept as soon
// as it is chosen.
#pragma once

#include "roster/friendrules.h"

#include <QMenu>

class PresenceModel;
class QKeyEvent;

class RulesMenu : public QMenu {
    Q_OBJECT
public:
    explicit RulesMenu(PresenceModel& presence, QWidget* parent = nullptr);

    // Shows the friend's rules (the name as in the roster) at a point of the screen.
    void popupFor(const QString& name, const QPoint& globalPos);
    const QString& friendName() const { return name_; }

    QAction* muteAction() const { return mute_; }
    QAction* tellWhenQuietAction() const { return tellWhenQuiet_; }

    // The keys that ask for a context menu: the Menu key, and Shift+F10.
    static bool isMenuKey(const QKeyEvent& event);
    // A row's text for a screen reader: `text`, then "muted" and "tells you even when quiet" as
    // they hold, joined with "; ".
    static QString describe(const QString& text, const FriendRules::Rules& rules);

private:
    PresenceModel& presence_;
    QString name_;
    QAction* mute_;
    QAction* tellWhenQuiet_;
};

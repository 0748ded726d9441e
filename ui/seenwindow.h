// The "Seen" window: one row per friend with the last 7 days drawn as a strip of hours, each
// stretch online a bar, and the latest arrivals listed below. An ordinary window of the desktop;
// it shows what it is given (the history's snapshot), so it never waits on the disk.
#pragma once

#include "base/wallclock.h"
#include "history/historysnapshot.h"
#include "ui/seenscale.h"

#include <QDateTime>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QListWidget;
class PresenceModel;
class QScrollArea;
class RulesMenu;
class SeenHeader;
class SeenRow;

class SeenWindow : public QWidget {
    Q_OBJECT
public:
    // `now` is the clock the days are counted on; `presence` holds the friends' rules, shown with
    // each row and set from its context menu (none without it).
    explicit SeenWindow(WallClock now, PresenceModel* presence = nullptr,
                        QWidget* parent = nullptr);

    // Shows `friends` (the roster, in order; a name given twice shows once) with what `history`
    // knows of them, counting the days up to now. Call again when the history changed.
    void setHistory(const QStringList& friends, const HistorySnapshot& history);
    // Brings the friend's row into view and gives it the focus.
    void showFriend(const QString& name);

    const QList<SeenRow*>& rows() const { return rows_; }
    SeenHeader* header() const { return header_; }
    QListWidget* arrivals() const { return arrivals_; }
    // The rules of the row whose menu was asked for; none without the presence.
    RulesMenu* rulesMenu() const { return rulesMenu_; }

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layOutRows();
    void step(SeenRow* from, int key);
    void makeCurrent(qsizetype row);
    void applyRules();

    WallClock now_;
    PresenceModel* presence_;
    RulesMenu* rulesMenu_ = nullptr;
    // The rows and the head keep a reference to it.
    SeenScale scale_;
    QScrollArea* scroll_;
    QWidget* rowsArea_;
    SeenHeader* header_;
    QList<SeenRow*> rows_;
    // The row Tab reaches; the others are reached with the arrow keys.
    qsizetype current_ = 0;
    QLabel* arrivalsLabel_;
    QListWidget* arrivals_;
    QList<HistorySnapshot::Arrival> shownArrivals_;
    bool complete_ = false;
};

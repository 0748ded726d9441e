// The notices that the chat is out of reach and that it is back: the third failed poll in a row
// tells since when and why, once; the next good poll tells that it is back, if its going was told.
// Both are held back while it is quiet and weighed again at each poll: an outage still going on
// when quiet has ended is told at the next failed poll, and its end at the next good one.
#pragma once

#include "base/wallclock.h"

#include <QDateTime>
#include <QString>

#include <functional>

class ArrivalNotifier;

class ReachNotices {
public:
    // Failed polls in a row that make an outage worth telling.
    static constexpr int FailuresTold = 3;

    // `now`: the wall clock the polls are timed on (the system's when empty).
    explicit ReachNotices(WallClock now);

    // The notifier may come later (the tray's, once there is a tray) or not at all.
    void setNotifier(ArrivalNotifier* notifier) { notifier_ = notifier; }
    // While it answers true, nothing is told.
    void setQuiet(std::function<bool()> quiet) { quiet_ = std::move(quiet); }

    // A poll failed; `reason` is fit for display.
    void pollFailed(const QString& reason);
    void pollSucceeded();

    // "Cannot reach the chat since 21:04".
    static QString outageSummary(const QDateTime& since);

private:
    bool mayTell() const;
    void tell(const QString& summary, const QString& body, const QString& category);

    WallClock now_;
    ArrivalNotifier* notifier_ = nullptr;
    std::function<bool()> quiet_;
    // Failed polls in a row, up to FailuresTold, and the first of them.
    int failures_ = 0;
    QDateTime since_;
    bool outageTold_ = false;
    // A told outage is over, and that it is waits for quiet to end; from when until when it was.
    bool backOwed_ = false;
    QDateTime backFrom_;
    QDateTime backAt_;
};

// What the history knows at a moment, in memory: each friend's stretches of the last days and
// latest stretch, and the latest arrivals. A value, shared until changed, so that tool tips and
// the Seen window read it without touching the disk and a copy costs next to nothing.
#pragma once

#include "history/pollchanges.h"
#include "history/stretch.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

class HistorySnapshot {
public:
    // The Seen window's 7 days start at a midnight, up to a day before; DST adds an hour.
    static constexpr qint64 RecentMs = 8 * 24 * 3600 * 1000LL;
    // Polls further apart than this (the computer slept, the polls stalled) cut every stretch:
    // nobody is known to have been online in between.
    static constexpr qint64 MaxPollGapMs = 5 * 60 * 1000LL;
    static constexpr qsizetype ArrivalsKept = 50;

    struct Arrival {
        QString name;
        qint64 at = 0;
        friend bool operator==(const Arrival&, const Arrival&) = default;
    };

    // The friend's stretches that end at or after `since`, oldest first; an open one ends at the
    // latest poll.
    QList<Stretch> stretchesSince(const QString& name, qint64 since) const;
    // The friend's latest stretch, if one is known.
    std::optional<Stretch> latest(const QString& name) const;
    // The latest arrivals, newest first.
    QList<Arrival> latestArrivals() const;
    // The latest successful poll recorded, 0 before the first.
    qint64 lastPoll() const { return lastPoll_; }
    // Whether the file's earlier days are in: false until it is read, and when it cannot be.
    bool isComplete() const { return complete_; }

    // A successful poll at `at` that saw `online` (names as in the roster, repeats allowed):
    // starts and ends stretches, and returns what the file is to be told.
    PollChanges recordPoll(qint64 at, const QStringList& online);
    // A failed poll: every open stretch ends at the latest poll that saw it.
    void cut();

    // Building from the file, each friend's stretches oldest first, all of them closed.
    void addStored(const QString& name, const Stretch& stretch);
    // Puts what the file held (`earlier`) before what was recorded since start-up.
    void takeEarlier(HistorySnapshot earlier);

private:
    void closeStretch(const QString& name);
    void trimArrivals();

    // Open stretches are stored with last == first; they end at lastPoll_.
    QHash<QString, QList<Stretch>> stretches_;
    QSet<QString> open_;
    // Oldest first.
    QList<Arrival> arrivals_;
    qint64 lastPoll_ = 0;
    // Stretches were cut since the last poll, and the file does not know yet.
    bool cutUnwritten_ = false;
    bool complete_ = false;
};

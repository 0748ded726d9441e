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

#include <limits>
#include <optional>

class HistorySnapshot {
public:
    // The Seen window's 7 days start at a midnight, up to a day before; DST adds an hour.
    static constexpr qint64 RecentMs = 8 * 24 * 3600 * 1000LL;
    // Stretches that ended longer ago than this are forgotten, here and in the file.
    static constexpr qint64 KeptMs = 90 * 24 * 3600 * 1000LL;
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
    // The latest successful poll recorded, in this run or, once read, in the file; 0 before any.
    qint64 lastPoll() const { return lastPoll_; }
    // Whether the file's earlier days are in: false until it is read, and when it cannot be.
    bool isComplete() const { return complete_; }

    // A successful poll at `at` that saw `online` (names as in the roster, repeats allowed):
    // starts and ends stretches, and returns what the file is to be told. A poll earlier than
    // the latest one (the clock was set back) counts as a failed poll: nothing is recorded until
    // the clock passes the latest poll again, so stretches never overlap. A poll at the same
    // moment as the latest one is another look at it.
    PollChanges recordPoll(qint64 at, const QStringList& online);
    // A failed poll: every open stretch ends at the latest poll that saw it.
    void cut();

    // Building from the file, each friend's stretches oldest first, all of them closed; then
    // the file's latest poll.
    void addStored(const QString& name, const Stretch& stretch);
    void addStoredPoll(qint64 at) { lastPoll_ = at; }
    // Puts what the file held (`earlier`) before what was recorded since start-up. Where the
    // file's latest poll is not before this run's first (the clock was set back between runs),
    // this run's stretches start at its first poll after the file's latest, as the file has them.
    void takeEarlier(HistorySnapshot earlier);

private:
    void closeStretch(const QString& name);
    void trimArrivals();
    // Drops what this run recorded up to the file's latest poll; what went on past it starts at
    // the first poll after it.
    void placeAfter(qint64 fileLast);
    // Forgets each friend's stretches older than the recent days but the latest, and what
    // ended more than KeptMs before `at`.
    void forget(qint64 at);
    // Something held ended at `end`: it is forgotten KeptMs later.
    void expiresAt(qint64 end);

    // Open stretches are stored with last == first; they end at lastPoll_.
    QHash<QString, QList<Stretch>> stretches_;
    QSet<QString> open_;
    // Oldest first.
    QList<Arrival> arrivals_;
    qint64 lastPoll_ = 0;
    // Stretches were cut since the last poll, and the file does not know yet.
    bool cutUnwritten_ = false;
    // The clock was set back, and has not passed the latest poll since.
    bool behind_ = false;
    bool complete_ = false;
    // This run's polls recorded before the file's days came in, oldest first (the latest
    // week's), to place them after the file's latest poll.
    static constexpr qsizetype EarlyPollsKept = 7 * 24 * 60;
    QList<qint64> earlyPolls_;
    qint64 firstPoll_ = 0;
    // When the oldest thing held is too old (or earlier): nothing is looked for before.
    qint64 nextExpiry_ = std::numeric_limits<qint64>::max();
};

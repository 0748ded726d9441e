// The friends' history as the program keeps it: told of every poll on the window's thread, it
// holds in memory what tool tips and the Seen window read, and writes the file on a thread of
// its own, so the window never waits on the disk and a failing disk never stops a poll.
#pragma once

#include "history/historysnapshot.h"

#include <QDateTime>
#include <QDir>
#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class PresenceHistory : public QObject {
    Q_OBJECT
public:
    static inline const QString FileName = QStringLiteral("history.sqlite");
    // Polls recorded within this long of each other go to the file in one transaction, so that
    // a run of clicks on "update" costs the disk one write, not one each. What a crash can lose
    // is this long; quitting writes at once.
    static constexpr int WriteDelayMs = 10000;
    // Polls held for a file that cannot be written now, to be written once it can: a week's.
    // Older ones are let go, and whoever they left online starts anew at the next poll written.
    static constexpr qsizetype MaxHeldPolls = 7 * 24 * 60;

    // Keeps the file in `workDir`; `now` is the clock that ages it.
    PresenceHistory(const QDir& workDir, std::function<QDateTime()> now, QObject* parent = nullptr);
    // Waits for the writes handed over so far.
    ~PresenceHistory() override;

    // Opens the file on the history thread: ends what the last run left open, removes what
    // ended more than 90 days ago and reads the recent days, which join the snapshot later
    // (changed() follows). Polls recorded before or meanwhile are written after it. Call once.
    // A file that cannot be opened now is tried again at each later write: its days join the
    // snapshot then, and this run's polls held meanwhile (a week's at most) are written.
    void open();

    // A successful poll at `when` that saw the roster's friends `online` (by name as in the
    // roster; repeats do no harm). The snapshot changes at once (changed() is emitted before
    // this returns); the file is written later.
    void recordPoll(const QDateTime& when, const QStringList& online);
    // A failed poll: every stretch going on ends at the last poll that saw it. Writes nothing;
    // the next poll's write ends them in the file too.
    void recordFailedPoll();

    // What is known, in memory; copy it to keep it.
    const HistorySnapshot& snapshot() const { return snapshot_; }

    // Blocks until the history thread has done everything handed to it (tests; the end).
    void waitForWrites();

Q_SIGNALS:
    // The snapshot changed: a poll was recorded, or the file's days came in.
    void changed();
    // Why the file cannot be kept, or was set aside; once for each time it starts failing.
    // Nothing is said when it works again.
    void failed(const QString& reason);

private:
    struct Worker;
    qint64 nowMs() const;
    // On the window's thread, after the history thread's work: the file's days, when they were
    // read, join the snapshot, and what went wrong is said. After the first open, changed()
    // follows even when the file could not be read: the wait for it is over.
    void finishWork(std::optional<HistorySnapshot> earlier, const QStringList& reasons,
                    bool opening);
    // Gives the polls recorded since the last time to the history thread to write.
    void handOver();

    std::function<QDateTime()> now_;
    HistorySnapshot snapshot_;
    bool openRequested_ = false;
    QList<PollChanges> pending_;
    QTimer handOverTimer_;
    // Touched on the history thread only, and by the destructor after it is done.
    std::unique_ptr<Worker> worker_;
    QThreadPool thread_;
};

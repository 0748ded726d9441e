// The history's SQLite file: one row per stretch online. Every call may wait on the disk, so
// the program makes them on its history thread only, one at a time.
#pragma once

#include "history/historysnapshot.h"
#include "history/pollchanges.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

class HistoryStore {
public:
    explicit HistoryStore(QString path);
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // Opens the file, making it when missing; ends the stretches the last run left open at its
    // last poll, removes those that ended more than 90 days before `now`, and reads the recent
    // days, each friend's latest stretch, the latest arrivals and the latest poll. A damaged file
    // is set aside and a new one started (takeNotice() says so). Throws TavikError when the file
    // cannot be used.
    HistorySnapshot open(qint64 now);

    // Writes the polls' changes, in order, in one transaction, and removes the stretches that
    // ended more than 90 days before `now`; a failure leaves the file as it was, and closed.
    // A file that failed before, or was deleted or replaced meanwhile (its folder moved away and
    // back), is opened again, or made anew, and given the stretches going on that it lacks. A poll
    // earlier than the file's latest one (or as late, once the clock went back) ends every
    // stretch there and records nothing: those still online start anew at the next later poll.
    // A damaged file is set aside and a new one started. Throws TavikError.
    void write(const QList<PollChanges>& polls, qint64 now);

    // Polls that will never be written (too many were held while the file failed): whoever they
    // leave online starts anew at the next poll written.
    void skip(const QList<PollChanges>& polls);

    // What the last call did beside its work (a damaged file set aside), once; empty if nothing.
    QString takeNotice() { return std::exchange(notice_, {}); }

private:
    // The stretches going on as this store has written them.
    struct Written {
        // Friends with an open row: the row's first poll.
        QHash<QString, qint64> open;
        // Friends online whose row is made at the next poll written.
        QSet<QString> waiting;
        // The latest poll written, 0 before the first.
        qint64 lastPoll = 0;
        // The clock went back, and no poll since was later than the file's latest.
        bool behind = false;
    };

    // The statements every write runs, prepared once for each opening of the file: preparing
    // them cost more than the rest of a write.
    enum Kept { Begin, Commit, LastPoll, CloseAll, CloseOne, Insert, SetPoll, Prune, KeptCount };

    void openFile();
    void close();
    sqlite3_stmt* prepared(Kept which);
    void setAside(qint64 now);
    void prepareSchema();
    qint64 lastPollInFile();
    // Makes the file's open rows those of `written`: others end at the file's last poll.
    void syncOpenStretches(Written& written);
    void prune(qint64 now);
    void writeOnce(const QList<PollChanges>& polls, qint64 now);
    HistorySnapshot read(qint64 now);

    QString path_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* kept_[KeptCount] = {};
    // Opened since the last commit: its open rows may not be this store's.
    bool unsynced_ = true;
    Written written_;
    QString notice_;
};

// The history's SQLite file: one row per stretch online. Every call may wait on the disk, so
// the program makes them on its history thread only, one at a time.
#pragma once

#include "history/historysnapshot.h"
#include "history/pollchanges.h"

#include <QList>
#include <QString>

struct sqlite3;

class HistoryStore {
public:
    // Stretches that ended longer ago than this are removed when the file is opened.
    static constexpr qint64 KeptMs = 90 * 24 * 3600 * 1000LL;

    explicit HistoryStore(QString path);
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // Opens the file, making it when missing; ends the stretches the last run left open at its
    // last poll, removes those that ended more than 90 days before `now`, and reads the recent
    // days, each friend's latest stretch and the latest arrivals. A damaged file is set aside
    // and a new one started (notice() says so). Throws TavikError when the file cannot be used.
    HistorySnapshot open(qint64 now);
    bool isOpen() const { return db_ != nullptr; }

    // Writes the polls' changes, in order, in one transaction; a failure leaves the file as it
    // was. A file found damaged is set aside and a new one started. Throws TavikError.
    void write(const QList<PollChanges>& polls);

    // What the last call did beside its work (a damaged file set aside), once; empty if nothing.
    QString takeNotice() { return std::exchange(notice_, {}); }

private:
    void openFile();
    void close();
    void setAside(qint64 now);
    void prepareSchema();
    void writeOnce(const QList<PollChanges>& polls);
    HistorySnapshot read(qint64 now);

    QString path_;
    sqlite3* db_ = nullptr;
    QString notice_;
};

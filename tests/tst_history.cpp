// The friends' history: stretches online kept in a real SQLite file in a temporary folder, what
// is kept in memory for the window, files that cannot be used, and the texts made from it.
#include "history/historysnapshot.h"
#include "history/historystore.h"
#include "history/presencehistory.h"
#include "history/seentext.h"
#include "support/readonlyfolder.h"
#include "support/tempdir.h"

#include <QOperatingSystemVersion>
#include <QSignalSpy>
#include <QTest>

#include <sqlite3.h>

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Every step of the tests happens at a whole minute after this (local time).
const QDateTime Start(QDate(2024, 3, 5), QTime(14, 0));

QDateTime minute(int n) {
    return Start.addSecs(60LL * n);
}

// "anna 3-5" for a stretch from minute 3 to minute 5 after Start, "open" when it goes on.
QString describe(const QString& name, const Stretch& stretch) {
    const qint64 base = Start.toMSecsSinceEpoch();
    QString text = name + u' ' + QString::number((stretch.first - base) / 60000) + u'-' +
                   QString::number((stretch.last - base) / 60000);
    return stretch.open ? text + u" open"_s : text;
}

// The stretches in the file, read with SQLite itself: an open one ends at the latest poll.
QStringList stretchesInFile(const QString& path) {
    sqlite3* db = nullptr;
    QStringList found;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return {u"cannot open"_s};
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT friend, first_seen, CASE WHEN open THEN (SELECT last FROM "
                           "poll) ELSE last_seen END, open FROM stretch ORDER BY friend, "
                           "first_seen",
                           -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return {u"no stretches"_s};
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const QString name =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        found.append(
            describe(name, {sqlite3_column_int64(statement, 1), sqlite3_column_int64(statement, 2),
                            sqlite3_column_int(statement, 3) != 0}));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return found;
}

// What is wrong with the file's stretches: one ending before it begins, two of a friend that
// overlap (an open one ends at the latest poll), a friend open twice. Empty when all is well.
QStringList faultsInFile(const QString& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return {u"cannot open"_s};
    }
    QStringList faults;
    const char* queries[] = {
        "SELECT friend || ' ends before it begins' FROM stretch WHERE last_seen < first_seen",
        "WITH s AS (SELECT id, friend, first_seen AS f, CASE WHEN open THEN (SELECT last FROM "
        "poll) ELSE last_seen END AS l FROM stretch) SELECT a.friend || ' overlaps' FROM s a "
        "JOIN s b ON a.friend = b.friend AND a.id < b.id AND a.f <= b.l AND b.f <= a.l",
        "SELECT friend || ' is open twice' FROM stretch WHERE open GROUP BY friend "
        "HAVING count(*) > 1",
        "SELECT friend || ' is open after the last poll' FROM stretch WHERE open AND "
        "first_seen > (SELECT last FROM poll)",
    };
    for (const char* query : queries) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, query, -1, &statement, nullptr) != SQLITE_OK) {
            faults.append(QString::fromUtf8(sqlite3_errmsg(db)));
            continue;
        }
        while (sqlite3_step(statement) == SQLITE_ROW)
            faults.append(QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))));
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return faults;
}

void execute(const QString& path, const QByteArray& sql) {
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr),
             SQLITE_OK);
    char* error = nullptr;
    const int code = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error);
    const QByteArray message(error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    QVERIFY2(code == SQLITE_OK, message.constData());
}

// The stretches in memory, in the same form, for the names given.
QStringList stretchesInMemory(const HistorySnapshot& snapshot, const QStringList& names) {
    QStringList found;
    for (const QString& name : names)
        for (const Stretch& stretch : snapshot.stretchesSince(name, 0))
            found.append(describe(name, stretch));
    return found;
}

// A program's run with the history in a folder, on a clock the test sets.
struct Run {
    explicit Run(const QDir& dir, QDateTime at = Start)
        : now(std::move(at))
        , history(std::make_unique<PresenceHistory>(dir, [this] { return now; })) {}
    explicit Run(const TempDir& temp, QDateTime at = Start)
        : Run(temp.dir(), std::move(at)) {}

    // Opens the file and waits for its days to come in.
    bool open() {
        QSignalSpy changed(history.get(), &PresenceHistory::changed);
        history->open();
        return changed.wait(10000);
    }
    void poll(int at, const QStringList& online) {
        now = minute(at);
        history->recordPoll(now, online);
    }

    QDateTime now;
    std::unique_ptr<PresenceHistory> history;
};

} // namespace

class TestHistory : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pollSequences_data();
    void pollSequences();
    void pruning_data();
    void pruning();
    void memoryHoldsRecentDaysAndLatestStretch();
    void memoryStaysSmallOverMonths();
    void ongoingStretchIsNeverPruned();
    void latestArrivalsNewestFirst();

    void unusableFile_data();
    void unusableFile();
    void fileGoneWhileRunning_data();
    void fileGoneWhileRunning();
    void heldPollsAreBounded();
    void damagedFileIsSetAside_data();
    void damagedFileIsSetAside();
    void lockedFileIsWrittenOnceFree();

    void seenTexts_data();
    void seenTexts();
    void seenTextBeforeTheFileIsRead();
    void rowSummaries_data();
    void rowSummaries();
    void goneToday();
};

void TestHistory::pollSequences_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("stretches");

    // Steps: "3: anna bob" a poll at minute 3 that saw anna and bob; "3: failed" a failed
    // poll; "restart" the program ending and starting again (its file opened before the next
    // poll); "restart unopened" the same, its file opened at the next "open"; "open" the file
    // opened only now, after the polls before; "write" the polls so far written to the file.
    // A minute lower than the one before is the clock set back; 90 days are 129600 minutes.
    QTest::newRow("arrival, stay, departure")
        << QStringList{u"0: anna"_s, u"1: anna"_s, u"2: anna"_s, u"3:"_s}
        << QStringList{u"anna 0-2"_s};
    QTest::newRow("one poll only is a moment")
        << QStringList{u"0: anna"_s, u"1:"_s} << QStringList{u"anna 0-0"_s};
    QTest::newRow("still online at the end stays open")
        << QStringList{u"0: anna"_s, u"1: anna"_s} << QStringList{u"anna 0-1 open"_s};
    QTest::newRow("friends overlap")
        << QStringList{u"0: anna"_s, u"1: anna bob"_s, u"2: bob"_s, u"3:"_s}
        << QStringList{u"anna 0-1"_s, u"bob 1-2"_s};
    QTest::newRow("leaves and comes back")
        << QStringList{u"0: anna"_s, u"1:"_s, u"2: anna"_s, u"3: anna"_s}
        << QStringList{u"anna 0-0"_s, u"anna 2-3 open"_s};
    QTest::newRow("a failed poll in the middle cuts the stretch")
        << QStringList{u"0: anna"_s, u"1: anna"_s, u"2: failed"_s, u"3: anna"_s, u"4:"_s}
        << QStringList{u"anna 0-1"_s, u"anna 3-3"_s};
    QTest::newRow("failed polls only change nothing")
        << QStringList{u"0: failed"_s, u"1: failed"_s} << QStringList{};
    QTest::newRow("a restart in the middle ends the stretch at the last poll")
        << QStringList{u"0: anna bob"_s, u"1: anna bob"_s, u"restart"_s, u"5: anna"_s, u"6:"_s}
        << QStringList{u"anna 0-1"_s, u"anna 5-5"_s, u"bob 0-1"_s};
    QTest::newRow("polls before the file is open are written after it")
        << QStringList{u"0: anna"_s, u"1: anna bob"_s, u"open"_s, u"2: bob"_s}
        << QStringList{u"anna 0-1"_s, u"bob 1-2 open"_s};
    QTest::newRow("a gap of more than five minutes cuts the stretch")
        << QStringList{u"0: anna"_s, u"10: anna"_s}
        << QStringList{u"anna 0-0"_s, u"anna 10-10 open"_s};
    QTest::newRow("a name seen twice in one poll counts once")
        << QStringList{u"0: anna anna"_s, u"1: anna"_s} << QStringList{u"anna 0-1 open"_s};
    QTest::newRow("names are kept as given") << QStringList{u"0: Anna j\u00f6rg"_s, u"1:"_s}
                                             << QStringList{u"Anna 0-0"_s, u"j\u00f6rg 0-0"_s};

    // The clock set back: nothing is recorded until it passes the latest poll again.
    QTest::newRow("a poll at the same moment as the latest is another look at it")
        << QStringList{u"0: anna"_s, u"1: anna"_s, u"1: anna bob"_s, u"2: anna"_s, u"3:"_s}
        << QStringList{u"anna 0-2"_s, u"bob 1-1"_s};
    QTest::newRow("clock set back: every stretch ends at the latest poll")
        << QStringList{u"0: anna"_s,   u"1: anna bob"_s,  u"2: anna"_s, u"-30: anna bob carl"_s,
                       u"-29: anna"_s, u"2: anna carl"_s, u"3: anna"_s, u"4:"_s}
        << QStringList{u"anna 0-2"_s, u"anna 3-3"_s, u"bob 1-1"_s};
    QTest::newRow("clock set back, written in between")
        << QStringList{u"0: anna"_s,      u"1: anna"_s, u"write"_s,
                       u"-5: anna bob"_s, u"write"_s,   u"-4: bob"_s,
                       u"write"_s,        u"2: anna"_s, u"3:"_s}
        << QStringList{u"anna 0-1"_s, u"anna 2-2"_s};
    QTest::newRow("clock set back by a day across a restart")
        << QStringList{u"0: anna"_s,      u"5: anna bob"_s,  u"restart"_s, u"-1440: anna"_s,
                       u"3: anna carl"_s, u"6: anna carl"_s, u"7: carl"_s, u"8:"_s}
        << QStringList{u"anna 0-5"_s, u"anna 6-6"_s, u"bob 5-5"_s, u"carl 6-7"_s};
    QTest::newRow("clock set back across a restart, polls before the file is read")
        << QStringList{u"0: anna"_s,      u"5: anna bob"_s,  u"restart unopened"_s,
                       u"-1440: anna"_s,  u"3: anna carl"_s, u"open"_s,
                       u"6: anna carl"_s, u"7: carl"_s,      u"8:"_s}
        << QStringList{u"anna 0-5"_s, u"anna 6-6"_s, u"bob 5-5"_s, u"carl 6-7"_s};
    // Stretches that began before the file's latest poll and go on past it begin at the first
    // poll after it, in memory as in the file.
    QTest::newRow("clock set back across a restart, the file read after the clock passed it")
        << QStringList{u"0: anna"_s,          u"5: anna bob"_s,
                       u"restart unopened"_s, u"3: anna carl"_s,
                       u"4: anna carl"_s,     u"6: anna carl"_s,
                       u"7: anna dora"_s,     u"open"_s,
                       u"8: anna"_s,          u"9:"_s}
        << QStringList{u"anna 0-5"_s, u"anna 6-8"_s, u"bob 5-5"_s, u"carl 6-6"_s, u"dora 7-7"_s};
    QTest::newRow("clock set forward an hour cuts the stretch")
        << QStringList{u"0: anna"_s, u"1: anna"_s, u"61: anna"_s, u"62:"_s}
        << QStringList{u"anna 0-1"_s, u"anna 61-61"_s};

    // Stretches that ended more than 90 days ago go at the next write, while the program runs.
    QTest::newRow("ended 90 days less a minute before the latest write: kept")
        << QStringList{u"0: anna"_s, u"1:"_s, u"write"_s, u"129599: bob"_s, u"write"_s}
        << QStringList{u"anna 0-0"_s, u"bob 129599-129599 open"_s};
    QTest::newRow("ended 90 days and a minute before the latest write: removed")
        << QStringList{u"0: anna"_s, u"1:"_s,          u"write"_s, u"129599: bob"_s,
                       u"write"_s,   u"129601: bob"_s, u"write"_s}
        << QStringList{u"bob 129599-129601 open"_s};
    QTest::newRow("clock set 91 days forward: removed at the next write")
        << QStringList{u"0: anna"_s, u"1: bob"_s, u"write"_s, u"131040: carl"_s}
        << QStringList{u"carl 131040-131040 open"_s};
    QTest::newRow("a stretch that ended recently is kept however long ago it began")
        << QStringList{u"0: anna"_s, u"5: anna"_s, u"restart"_s, u"129603: bob"_s}
        << QStringList{u"anna 0-5"_s, u"bob 129603-129603 open"_s};
}

void TestHistory::pollSequences() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, stretches);
    TempDir temp;
    auto run = std::make_unique<Run>(temp);
    // The first run opens its file at once unless an "open" comes before any restart.
    const auto firstOpenOrRestart =
        std::find_if(steps.cbegin(), steps.cend(), [](const QString& step) {
            return step == u"open"_s || step.startsWith(u"restart"_s);
        });
    if (firstOpenOrRestart == steps.cend() || *firstOpenOrRestart != u"open"_s)
        QVERIFY(run->open());
    QSet<QString> names;
    int lastMinute = 0;
    for (const QString& step : std::as_const(steps)) {
        if (step == u"open"_s) {
            QVERIFY(run->open());
        } else if (step == u"write"_s) {
            run->history->waitForWrites();
        } else if (step.startsWith(u"restart"_s)) {
            run = std::make_unique<Run>(temp, minute(lastMinute + 1));
            if (step == u"restart"_s)
                QVERIFY(run->open());
        } else {
            lastMinute = step.section(u':', 0, 0).toInt();
            const QStringList words = step.section(u':', 1).split(u' ', Qt::SkipEmptyParts);
            if (words == QStringList{u"failed"_s}) {
                run->history->recordFailedPoll();
            } else {
                run->poll(lastMinute, words);
                names.unite(QSet<QString>(words.cbegin(), words.cend()));
            }
        }
    }
    QStringList sortedNames = names.values();
    sortedNames.sort();
    QCOMPARE(stretchesInMemory(run->history->snapshot(), sortedNames), stretches);
    run->history->waitForWrites();
    QCOMPARE(stretchesInFile(temp.path(PresenceHistory::FileName)), stretches);
    QCOMPARE(faultsInFile(temp.path(PresenceHistory::FileName)), QStringList{});
}

void TestHistory::pruning_data() {
    QTest::addColumn<int>("endedDaysAgo");
    QTest::addColumn<bool>("kept");
    QTest::newRow("ended yesterday") << 1 << true;
    QTest::newRow("ended 89 days ago") << 89 << true;
    QTest::newRow("ended 90 days ago less a minute") << -1 << true;
    QTest::newRow("ended 90 days and a minute ago") << -2 << false;
    QTest::newRow("ended 200 days ago") << 200 << false;
}

void TestHistory::pruning() {
    QFETCH(int, endedDaysAgo);
    QFETCH(bool, kept);
    TempDir temp;
    const QDateTime now = Start.addDays(400);
    const QDateTime ended = endedDaysAgo == -1   ? now.addDays(-90).addSecs(60)
                            : endedDaysAgo == -2 ? now.addDays(-90).addSecs(-60)
                                                 : now.addDays(-endedDaysAgo);
    {
        Run first(temp, ended);
        QVERIFY(first.open());
        first.history->recordPoll(ended, {u"bob"_s});
    }
    // A stretch that began long before it ended: its end decides.
    const QString path = temp.path(PresenceHistory::FileName);
    execute(path, "UPDATE stretch SET first_seen = first_seen - 86400000 * 30");

    Run second(temp, now);
    QVERIFY(second.open());
    second.history->waitForWrites();
    const QStringList left = stretchesInFile(path);
    QCOMPARE(left.size(), kept ? 1 : 0);
    QCOMPARE(second.history->snapshot().latest(u"bob"_s).has_value(), kept);
}

void TestHistory::memoryHoldsRecentDaysAndLatestStretch() {
    TempDir temp;
    {
        Run first(temp, Start.addDays(-30));
        QVERIFY(first.open());
        // Anna 30 days ago, and twice in the last days; bob 30 days ago only.
        first.history->recordPoll(Start.addDays(-30), {u"anna"_s, u"bob"_s});
        first.history->recordPoll(Start.addDays(-30).addSecs(60), {u"bob"_s});
        first.history->recordPoll(Start.addDays(-30).addSecs(120), {});
        first.history->recordPoll(Start.addDays(-3), {u"anna"_s});
        first.history->recordPoll(Start.addDays(-3).addSecs(60), {});
        first.history->recordPoll(Start.addDays(-1), {u"anna"_s});
    }
    Run second(temp, Start);
    QVERIFY(second.open());
    const HistorySnapshot& snapshot = second.history->snapshot();
    QVERIFY(snapshot.isComplete());
    const qint64 weekAgo = Start.addDays(-7).toMSecsSinceEpoch();
    QCOMPARE(snapshot.stretchesSince(u"anna"_s, weekAgo).size(), 2);
    // The stretch open when the last run ended ends at its last poll.
    QCOMPARE(snapshot.latest(u"anna"_s), (Stretch{Start.addDays(-1).toMSecsSinceEpoch(),
                                                  Start.addDays(-1).toMSecsSinceEpoch(), false}));
    QVERIFY(snapshot.stretchesSince(u"bob"_s, weekAgo).isEmpty());
    QCOMPARE(snapshot.latest(u"bob"_s),
             (Stretch{Start.addDays(-30).toMSecsSinceEpoch(),
                      Start.addDays(-30).addSecs(60).toMSecsSinceEpoch(), false}));
    QVERIFY(!snapshot.latest(u"carl"_s).has_value());

    // This run's polls join the file's days.
    second.poll(0, {u"anna"_s});
    QCOMPARE(second.history->snapshot().stretchesSince(u"anna"_s, weekAgo).size(), 3);
    QVERIFY(second.history->snapshot().latest(u"anna"_s)->open);
}

void TestHistory::memoryStaysSmallOverMonths() {
    // 120 days: anna comes three times a day, bob on the first day only, carl on day 100.
    constexpr qint64 Day = 24 * 3600 * 1000LL;
    const qint64 base = Start.toMSecsSinceEpoch();
    HistorySnapshot snapshot;
    qint64 lastArrival = 0;
    for (int day = 0; day < 120; ++day)
        for (int visit = 0; visit < 3; ++visit) {
            lastArrival = base + day * Day + visit * Day / 3;
            QStringList online{u"anna"_s};
            if (day == 0)
                online.append(u"bob"_s);
            if (day == 100 && visit == 0)
                online.append(u"carl"_s);
            snapshot.recordPoll(lastArrival, online);
            snapshot.recordPoll(lastArrival + 60000, {});
        }
    // Anna: the recent days only; bob's day is more than 90 days ago; carl's latest is kept.
    const QList<Stretch> anna = snapshot.stretchesSince(u"anna"_s, 0);
    QVERIFY2(anna.size() <= 3 * 8 + 1, qPrintable(QString::number(anna.size())));
    QVERIFY(anna.first().last >= lastArrival - HistorySnapshot::RecentMs);
    QVERIFY(!snapshot.latest(u"bob"_s).has_value());
    QCOMPARE(snapshot.latest(u"carl"_s), (Stretch{base + 100 * Day, base + 100 * Day, false}));
}

void TestHistory::ongoingStretchIsNeverPruned() {
    // Seen by every poll for 91 days (the store is told only what changes).
    TempDir temp;
    const QString path = temp.path(PresenceHistory::FileName);
    const qint64 start = Start.toMSecsSinceEpoch();
    const qint64 later = minute(91 * 24 * 60).toMSecsSinceEpoch();
    {
        HistoryStore store(path);
        store.open(start);
        store.write({PollChanges{start, false, {}, {u"anna"_s}}}, start);
        store.write({PollChanges{later, false, {}, {}}}, later);
        QCOMPARE(stretchesInFile(path), QStringList{u"anna 0-131040 open"_s});
        store.write({PollChanges{later + 60000, false, {u"anna"_s}, {}}}, later + 60000);
    }
    HistoryStore store(path);
    QCOMPARE(store.open(later + 60000).latest(u"anna"_s), (Stretch{start, later, false}));
}

void TestHistory::latestArrivalsNewestFirst() {
    HistorySnapshot earlier;
    for (int i = 0; i < 80; ++i)
        earlier.addStored(u"f%1"_s.arg(i % 7),
                          {minute(-1000 + i * 10).toMSecsSinceEpoch(),
                           minute(-1000 + i * 10 + 2).toMSecsSinceEpoch(), false});
    HistorySnapshot snapshot;
    snapshot.recordPoll(minute(0).toMSecsSinceEpoch(), {u"anna"_s});
    snapshot.recordPoll(minute(1).toMSecsSinceEpoch(), {u"anna"_s, u"bob"_s});
    snapshot.takeEarlier(std::move(earlier));

    const QList<HistorySnapshot::Arrival> arrivals = snapshot.latestArrivals();
    QCOMPARE(arrivals.size(), HistorySnapshot::ArrivalsKept);
    QCOMPARE(arrivals[0], (HistorySnapshot::Arrival{u"bob"_s, minute(1).toMSecsSinceEpoch()}));
    QCOMPARE(arrivals[1], (HistorySnapshot::Arrival{u"anna"_s, minute(0).toMSecsSinceEpoch()}));
    QCOMPARE(arrivals[2].at, minute(-1000 + 79 * 10).toMSecsSinceEpoch());
    for (qsizetype i = 1; i < arrivals.size(); ++i)
        QVERIFY(arrivals[i - 1].at >= arrivals[i].at);
}

void TestHistory::unusableFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    // The file once the cause is gone: what was held is written then, and the file's own days
    // join those in memory.
    QTest::addColumn<QStringList>("written");
    QTest::newRow("read-only folder for a while")
        << u"read-only"_s << u"the folder cannot be written (Permission denied)"_s
        << QStringList{u"anna 0-2"_s, u"bob 3-4 open"_s};
    QTest::newRow("read-only folder with a history in it for a while")
        << u"read-only, with a file"_s << u"the folder cannot be written"_s
        << QStringList{u"anna 0-2"_s, u"bob 3-4 open"_s, u"carl -10--10"_s};
    QTest::newRow("history.sqlite is a folder")
        << u"folder"_s << u"it is a folder"_s << QStringList{u"cannot open"_s};
    QTest::newRow("disk full from the start for a while")
        << u"full"_s << u"disk"_s << QStringList{u"anna 0-2"_s, u"bob 3-4 open"_s};
    QTest::newRow("disk full after the start for a while")
        << u"full later"_s << u"disk"_s << QStringList{u"anna 0-2"_s, u"bob 3-4 open"_s};
}

void TestHistory::unusableFile() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QFETCH(QStringList, written);
    if (kind.startsWith(u"read-only"_s) && !ReadOnlyFolder::Supported)
        QSKIP("a folder cannot be made read-only for this process here");
    if (kind.startsWith(u"full"_s) && !FileSizeLimit::Supported)
        QSKIP("a disk cannot be made full here: no per-process file size limit");
    TempDir temp;
    if (kind == u"folder"_s)
        QVERIFY(temp.dir().mkdir(PresenceHistory::FileName));
    if (kind.endsWith(u"with a file"_s)) {
        Run earlier(temp, minute(-10));
        QVERIFY(earlier.open());
        earlier.poll(-10, {u"carl"_s});
    }
    std::unique_ptr<ReadOnlyFolder> readOnly;
    std::unique_ptr<FileSizeLimit> full;
    if (kind.startsWith(u"read-only"_s))
        readOnly = std::make_unique<ReadOnlyFolder>(temp.dir().path());
    if (kind == u"full"_s)
        full = std::make_unique<FileSizeLimit>(1024);

    Run run(temp);
    QSignalSpy failed(run.history.get(), &PresenceHistory::failed);
    QVERIFY(run.open());
    if (kind == u"full later"_s)
        full = std::make_unique<FileSizeLimit>(1024);
    // Polls go on, in memory, and the reason is given once.
    for (int i = 0; i < 4; ++i)
        run.poll(i, i < 3 ? QStringList{u"anna"_s} : QStringList{u"bob"_s});
    run.history->waitForWrites();
    QTRY_COMPARE(failed.size(), 1);
    const QString message = failed[0][0].toString();
    QVERIFY2(message.startsWith(u"Cannot keep the history in history.sqlite: "_s),
             qPrintable(message));
    QVERIFY2(message.contains(reason), qPrintable(message));
    QCOMPARE(stretchesInMemory(run.history->snapshot(), {u"anna"_s, u"bob"_s}),
             (QStringList{u"anna 0-2"_s, u"bob 3-3 open"_s}));
    QCOMPARE(run.history->snapshot().isComplete(), kind == u"full later"_s);

    full.reset();
    readOnly.reset();
    run.poll(4, {u"bob"_s});
    run.history->waitForWrites();
    QCoreApplication::processEvents();
    QCOMPARE(failed.size(), 1);
    QCOMPARE(stretchesInFile(temp.path(PresenceHistory::FileName)), written);
    if (kind == u"folder"_s)
        return;
    QTRY_VERIFY(run.history->snapshot().isComplete());
    QCOMPARE(stretchesInMemory(run.history->snapshot(), {u"anna"_s, u"bob"_s, u"carl"_s}), written);
}

void TestHistory::fileGoneWhileRunning_data() {
    QTest::addColumn<QString>("away");
    QTest::addColumn<QString>("back");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QStringList>("written");
    // Anna is online from minute 0 to 4 throughout, bob was seen at 0, carl at 2. The file goes
    // away after minute 1 and comes back after minute 3. A new file gets anna's stretch whole; a
    // file back gets it once.
    QTest::newRow("history.sqlite deleted")
        << u"delete"_s << QString() << QString() << QStringList{u"anna 0-4"_s, u"carl 2-2"_s};
    QTest::newRow("folder moved away and back")
        << u"move folder"_s << u"move folder"_s << u"does not exist"_s
        << QStringList{u"anna 0-4"_s, u"bob 0-0"_s, u"carl 2-2"_s};
    QTest::newRow("folder moved away and a copy of it restored")
        << u"move folder"_s << u"copy folder"_s << u"does not exist"_s
        << QStringList{u"anna 0-4"_s, u"bob 0-0"_s, u"carl 2-2"_s};
    // What was written after the copy goes with the file it replaces.
    QTest::newRow("history.sqlite replaced by a copy of minute 1")
        << QString() << u"copy file"_s << QString() << QStringList{u"anna 0-4"_s, u"bob 0-0"_s};
}

void TestHistory::fileGoneWhileRunning() {
    QFETCH(QString, away);
    QFETCH(QString, back);
    QFETCH(QString, reason);
    QFETCH(QStringList, written);
    if (QOperatingSystemVersion::currentType() == QOperatingSystemVersion::Windows)
        QSKIP("Windows does not let a file that is open be deleted, nor its folder be moved");
    TempDir temp;
    const QDir work(temp.path(u"work"_s));
    QVERIFY(temp.dir().mkdir(u"work"_s));
    const QString path = work.filePath(PresenceHistory::FileName);
    const QString copy = temp.path(u"copy.sqlite"_s);

    Run run(work);
    QSignalSpy failed(run.history.get(), &PresenceHistory::failed);
    QVERIFY(run.open());
    run.poll(0, {u"anna"_s, u"bob"_s});
    run.poll(1, {u"anna"_s});
    run.history->waitForWrites();
    QVERIFY(QFile::copy(path, copy));

    if (away == u"delete"_s)
        QVERIFY(QFile::remove(path));
    else if (away == u"move folder"_s)
        QVERIFY(temp.dir().rename(u"work"_s, u"away"_s));
    run.poll(2, {u"anna"_s, u"carl"_s});
    run.history->waitForWrites();
    run.poll(3, {u"anna"_s});
    run.history->waitForWrites();
    if (back == u"move folder"_s) {
        QVERIFY(temp.dir().rename(u"away"_s, u"work"_s));
    } else if (back == u"copy folder"_s) {
        QVERIFY(temp.dir().mkdir(u"work"_s));
        QVERIFY(QFile::copy(copy, path));
        QVERIFY(QDir(temp.path(u"away"_s)).removeRecursively());
    } else if (back == u"copy file"_s) {
        // As a restore does: the copy is put beside and renamed over it.
        QVERIFY(QFile::copy(copy, path + u".restore"_s));
        QVERIFY(std::rename(QFile::encodeName(path + u".restore"_s).constData(),
                            QFile::encodeName(path).constData()) == 0);
    }
    run.poll(4, {u"anna"_s});
    run.history->waitForWrites();
    run.poll(5, {});
    run.history->waitForWrites();

    QCOMPARE(stretchesInFile(path), written);
    QCOMPARE(faultsInFile(path), QStringList{});
    QCoreApplication::processEvents();
    // Said once while the folder is away; nothing when the file can be opened again at once.
    QCOMPARE(failed.size(), reason.isEmpty() ? 0 : 1);
    if (!reason.isEmpty())
        QVERIFY2(failed[0][0].toString().contains(reason), qPrintable(failed[0][0].toString()));
}

void TestHistory::heldPollsAreBounded() {
    if (!ReadOnlyFolder::Supported)
        QSKIP("a folder cannot be made read-only for this process here");
    TempDir temp;
    Run run(temp);
    QVERIFY(run.open());
    run.poll(0, {u"anna"_s, u"bob"_s});
    run.history->waitForWrites();
    // A week and 21 minutes of polls that cannot be written: the oldest 21 are let go. Bob
    // leaves and carl comes among them; anna stays throughout.
    const int held = int(PresenceHistory::MaxHeldPolls);
    auto readOnly = std::make_unique<ReadOnlyFolder>(temp.dir().path());
    for (int i = 1; i <= held + 20; ++i)
        run.poll(i, i < 6    ? QStringList{u"anna"_s, u"bob"_s}
                    : i < 10 ? QStringList{u"anna"_s}
                             : QStringList{u"anna"_s, u"carl"_s});
    run.history->waitForWrites();
    readOnly.reset();
    run.poll(held + 21, {});
    run.history->waitForWrites();
    // Only what is known is written: the stretches going on start anew after the gap.
    const QString last = QString::number(held + 20);
    QCOMPARE(
        stretchesInFile(temp.path(PresenceHistory::FileName)),
        (QStringList{u"anna 0-0"_s, u"anna 22-"_s + last, u"bob 0-0"_s, u"carl 22-"_s + last}));
}

void TestHistory::damagedFileIsSetAside_data() {
    QTest::addColumn<QString>("damage");
    QTest::newRow("not a database at all") << u"text"_s;
    QTest::newRow("a database whose pages were overwritten") << u"pages"_s;
    QTest::newRow("damaged while the program runs") << u"running"_s;
}

void TestHistory::damagedFileIsSetAside() {
    QFETCH(QString, damage);
    TempDir temp;
    const QString path = temp.path(PresenceHistory::FileName);
    QByteArray damaged;
    if (damage == u"text"_s) {
        damaged = "These are not the friends you are looking for.\n";
        temp.write(PresenceHistory::FileName, damaged);
    } else {
        Run first(temp, minute(-100));
        QVERIFY(first.open());
        for (int i = 0; i < 200; ++i)
            first.history->recordPoll(minute(-100 + i / 4),
                                      {u"friend %1 with a long name"_s.arg(i)});
    }
    if (damage == u"pages"_s) {
        damaged = temp.read(PresenceHistory::FileName);
        QVERIFY(damaged.size() > 4 * 4096);
        // Every page after the first (the header and the list of tables) is overwritten.
        for (qsizetype i = 4096; i < damaged.size(); ++i)
            damaged[i] = char(0x5a);
        temp.write(PresenceHistory::FileName, damaged);
    }

    Run run(temp, Start);
    QSignalSpy failed(run.history.get(), &PresenceHistory::failed);
    QVERIFY(run.open());
    if (damage == u"running"_s) {
        QCOMPARE(failed.size(), 0);
        run.poll(0, {u"anna"_s});
        run.history->waitForWrites();
        damaged = temp.read(PresenceHistory::FileName);
        for (qsizetype i = 4096; i < damaged.size(); ++i)
            damaged[i] = char(0x5a);
        // The file change counter moves, as when another program writes it, so SQLite reads
        // the pages again instead of trusting those it holds.
        damaged[27] = char(damaged[27] + 1);
        temp.write(PresenceHistory::FileName, damaged);
        run.poll(1, {u"anna"_s, u"bob"_s});
    }
    run.poll(2, {u"bob"_s});
    run.poll(3, {});
    run.history->waitForWrites();
    QTRY_COMPARE(failed.size(), 1);

    const QString aside = u"history.sqlite.corrupt-20240305-140"_s;
    const QString reason = failed[0][0].toString();
    QVERIFY2(reason.startsWith(u"history.sqlite was damaged: it is kept as "_s + aside),
             qPrintable(reason));
    QVERIFY2(reason.endsWith(u", and a new history is started"_s), qPrintable(reason));
    const QStringList asideFiles = temp.entries().filter(aside);
    QCOMPARE(asideFiles.size(), 1);
    QCOMPARE(temp.read(asideFiles[0]), damaged);
    // The new file holds what came after, and the stretch going on when it was set aside.
    const QStringList expected = damage == u"running"_s ? QStringList{u"anna 0-1"_s, u"bob 1-2"_s}
                                                        : QStringList{u"bob 2-2"_s};
    QCOMPARE(stretchesInFile(path), expected);
    QCOMPARE(failed.size(), 1);
}

void TestHistory::lockedFileIsWrittenOnceFree() {
    TempDir temp;
    Run run(temp);
    QSignalSpy failed(run.history.get(), &PresenceHistory::failed);
    QVERIFY(run.open());
    run.poll(0, {u"anna"_s});
    run.history->waitForWrites();

    // Someone holds the file (the sqlite3 shell, say) through two polls.
    const QString path = temp.path(PresenceHistory::FileName);
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open_v2(path.toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr),
             SQLITE_OK);
    QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    run.poll(1, {u"anna"_s, u"bob"_s});
    run.poll(2, {u"bob"_s});
    // The window's copy does not wait for the file.
    QCOMPARE(stretchesInMemory(run.history->snapshot(), {u"anna"_s, u"bob"_s}),
             (QStringList{u"anna 0-1"_s, u"bob 1-2 open"_s}));
    run.history->waitForWrites();
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    QTRY_COMPARE(failed.size(), 1);
    QVERIFY2(failed[0][0].toString().contains(u"locked"_s), qPrintable(failed[0][0].toString()));

    run.poll(3, {});
    run.history->waitForWrites();
    QCOMPARE(stretchesInFile(path), (QStringList{u"anna 0-1"_s, u"bob 1-2"_s}));
    QCoreApplication::processEvents();
    QCOMPARE(failed.size(), 1);
}

void TestHistory::seenTexts_data() {
    QTest::addColumn<QDateTime>("first");
    QTest::addColumn<QDateTime>("last");
    QTest::addColumn<bool>("open");
    QTest::addColumn<QString>("text");

    const QDate today(2024, 3, 5);
    const auto at = [](QDate date, int hour, int minute) {
        return QDateTime(date, QTime(hour, minute));
    };
    QTest::newRow("never") << QDateTime() << QDateTime() << false << u"not seen in 90 days"_s;
    QTest::newRow("online now") << at(today, 14, 2) << at(today, 14, 40) << true
                                << u"on since 14:02"_s;
    QTest::newRow("online since yesterday") << at(today.addDays(-1), 23, 10) << at(today, 14, 40)
                                            << true << u"on since yesterday 23:10"_s;
    QTest::newRow("online for days") << at(today.addDays(-3), 9, 5) << at(today, 14, 40) << true
                                     << u"on since Sat 2 Mar 09:05"_s;
    QTest::newRow("earlier today")
        << at(today, 13, 10) << at(today, 13, 55) << false << u"last seen today 13:10\u201313:55"_s;
    QTest::newRow("one poll today")
        << at(today, 14, 2) << at(today, 14, 2) << false << u"seen today at 14:02"_s;
    QTest::newRow("yesterday") << at(today.addDays(-1), 13, 10) << at(today.addDays(-1), 13, 55)
                               << false << u"last seen yesterday 13:10\u201313:55"_s;
    QTest::newRow("one poll yesterday")
        << at(today.addDays(-1), 8, 0) << at(today.addDays(-1), 8, 0) << false
        << u"seen yesterday at 08:00"_s;
    QTest::newRow("across midnight") << at(today.addDays(-1), 23, 10) << at(today, 0, 20) << false
                                     << u"last seen yesterday 23:10 \u2013 today 00:20"_s;
    QTest::newRow("last week") << at(QDate(2024, 2, 26), 13, 10) << at(QDate(2024, 2, 26), 13, 55)
                               << false << u"last seen Mon 26 Feb 13:10\u201313:55"_s;
    QTest::newRow("last year names the year")
        << at(QDate(2023, 12, 12), 13, 10) << at(QDate(2023, 12, 12), 13, 55) << false
        << u"last seen Tue 12 Dec 2023 13:10\u201313:55"_s;
}

void TestHistory::seenTexts() {
    QFETCH(QDateTime, first);
    QFETCH(QDateTime, last);
    QFETCH(bool, open);
    QFETCH(QString, text);
    const QLocale british(QLocale::English, QLocale::UnitedKingdom);
    const QDateTime now(QDate(2024, 3, 5), QTime(15, 0));
    std::optional<Stretch> latest;
    if (first.isValid())
        latest = Stretch{first.toMSecsSinceEpoch(), last.toMSecsSinceEpoch(), open};
    QCOMPARE(SeenText::forFriend(latest, now, british), text);
}

void TestHistory::seenTextBeforeTheFileIsRead() {
    const QLocale british(QLocale::English, QLocale::UnitedKingdom);
    HistorySnapshot snapshot;
    snapshot.recordPoll(minute(2).toMSecsSinceEpoch(), {u"anna"_s});
    // Nobody can say "not seen in 90 days" before the file was read.
    QCOMPARE(SeenText::forFriend(snapshot, u"bob"_s, minute(3), british),
             u"not seen since tavik started"_s);
    QCOMPARE(SeenText::forFriend(snapshot, u"anna"_s, minute(3), british), u"on since 14:02"_s);
    snapshot.takeEarlier({});
    QCOMPARE(SeenText::forFriend(snapshot, u"bob"_s, minute(3), british), u"not seen in 90 days"_s);
    // Another locale writes its own days and times.
    snapshot.recordPoll(minute(4).toMSecsSinceEpoch(), {});
    QCOMPARE(SeenText::forFriend(snapshot, u"anna"_s, minute(6).addDays(3),
                                 QLocale(QLocale::German, QLocale::Germany)),
             u"seen Di. 5 M\u00e4rz at 14:02"_s);
    QCOMPARE(SeenText::forFriend(snapshot, u"anna"_s, minute(6).addDays(3),
                                 QLocale(QLocale::English, QLocale::UnitedStates)),
             u"seen Tue 5 Mar at 2:02 PM"_s);
    // Polls are a minute apart: a locale whose short time has seconds shows none.
    QCOMPARE(SeenText::forFriend(snapshot, u"anna"_s, minute(6), QLocale::c()),
             u"seen today at 14:02"_s);
}

void TestHistory::rowSummaries_data() {
    QTest::addColumn<QList<int>>("minutes");
    QTest::addColumn<QString>("summary");
    // Pairs of first and last minutes of the stretches shown.
    QTest::newRow("none") << QList<int>{} << u"seen; not online in the last 7 days"_s;
    QTest::newRow("one poll") << QList<int>{0, 0} << u"seen; online once in the last 7 days"_s;
    QTest::newRow("minutes add up") << QList<int>{0, 30, 100, 115}
                                    << u"seen; online 2 times in the last 7 days, 45 min in all"_s;
    QTest::newRow("hours") << QList<int>{0, 120, 200, 200, 300, 305}
                           << u"seen; online 3 times in the last 7 days, 2 h 5 min in all"_s;
}

void TestHistory::rowSummaries() {
    QFETCH(QList<int>, minutes);
    QFETCH(QString, summary);
    QList<Stretch> shown;
    for (qsizetype i = 0; i + 1 < minutes.size(); i += 2)
        shown.append({minute(minutes[i]).toMSecsSinceEpoch(),
                      minute(minutes[i + 1]).toMSecsSinceEpoch(), false});
    QCOMPARE(SeenText::rowSummary(u"seen"_s, shown), summary);
}

void TestHistory::goneToday() {
    const QLocale british(QLocale::English, QLocale::UnitedKingdom);
    HistorySnapshot snapshot;
    const QDateTime morning(QDate(2024, 3, 5), QTime(9, 0));
    snapshot.recordPoll(morning.addDays(-1).toMSecsSinceEpoch(), {u"dora"_s});
    snapshot.recordPoll(morning.addDays(-1).addSecs(60).toMSecsSinceEpoch(), {});
    snapshot.recordPoll(morning.toMSecsSinceEpoch(), {u"anna"_s, u"bob"_s});
    snapshot.recordPoll(morning.addSecs(60).toMSecsSinceEpoch(), {u"bob"_s, u"carl"_s});
    snapshot.recordPoll(morning.addSecs(120).toMSecsSinceEpoch(), {u"carl"_s});

    const QDateTime now = morning.addSecs(180);
    // Carl is online, dora was seen yesterday, eve never.
    QCOMPARE(SeenText::goneToday(snapshot,
                                 {u"anna"_s, u"bob"_s, u"carl"_s, u"dora"_s, u"eve"_s, u"anna"_s},
                                 now, british),
             (QStringList{u"Seen today, gone now:"_s, u"anna, last seen 09:00"_s,
                          u"bob, last seen 09:01"_s}));
    QVERIFY(SeenText::goneToday(snapshot, {u"carl"_s, u"dora"_s}, now, british).isEmpty());

    // Many are counted, not named.
    HistorySnapshot crowd;
    QStringList names;
    for (int i = 0; i < 14; ++i)
        names.append(u"f%1"_s.arg(i));
    crowd.recordPoll(morning.toMSecsSinceEpoch(), names);
    crowd.recordPoll(morning.addSecs(60).toMSecsSinceEpoch(), {});
    const QStringList lines = SeenText::goneToday(crowd, names, now, british);
    QCOMPARE(lines.size(), 12);
    QCOMPARE(lines.last(), u"+4 more"_s);
}

QTEST_GUILESS_MAIN(TestHistory)
#include "tst_history.moc"

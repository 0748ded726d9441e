#include "history/historystore.h"

#include "base/tavikerror.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <mutex>

using namespace Qt::StringLiterals;

namespace {

// The file's layout. Times are milliseconds since 1970 (UTC). An open stretch's last_seen is
// its first poll until it closes: the latest poll is kept once, in `poll`, so that a poll
// writes only what changed, however many friends stay online.
constexpr int SchemaVersion = 1;
constexpr const char* Schema = R"sql(
    CREATE TABLE IF NOT EXISTS stretch (
        id INTEGER PRIMARY KEY,
        friend TEXT NOT NULL,
        first_seen INTEGER NOT NULL,
        last_seen INTEGER NOT NULL,
        open INTEGER NOT NULL DEFAULT 1
    );
    CREATE TABLE IF NOT EXISTS poll (
        id INTEGER PRIMARY KEY CHECK (id = 1),
        last INTEGER NOT NULL
    );
    CREATE INDEX IF NOT EXISTS stretch_open ON stretch(friend) WHERE open;
    CREATE INDEX IF NOT EXISTS stretch_last ON stretch(last_seen);
    CREATE INDEX IF NOT EXISTS stretch_friend ON stretch(friend, last_seen, first_seen);
    PRAGMA user_version = 1;
)sql";

// An open stretch ends at the latest poll written, never before it began.
constexpr const char* EndAtLastPoll =
    "last_seen = max(last_seen, coalesce((SELECT last FROM poll), last_seen)), open = 0";

// A failure of SQLite's; its code tells a damaged file from a full disk or a locked folder.
class SqliteError : public TavikError {
public:
    SqliteError(QString message, int code)
        : TavikError(std::move(message))
        , code_(code) {}
    bool damaged() const {
        const int primary = code_ & 0xff;
        return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
    }
    // SQLite's handle is to a file no longer at the path (deleted, or its folder moved away and
    // back by a copy): opening the path again finds the file there now, or makes one.
    bool moved() const { return code_ == SQLITE_READONLY_DBMOVED; }

private:
    int code_;
};

QString fileName(const QString& path) {
    return QFileInfo(path).fileName();
}

[[noreturn]] void fail(sqlite3* db, int code, const QString& path) {
    QString reason;
    if (code == SQLITE_READONLY_DIRECTORY)
        reason = u"the folder cannot be written"_s;
    else if (code == SQLITE_READONLY)
        reason = u"the file cannot be written"_s;
    else if (code == SQLITE_READONLY_DBMOVED)
        reason = u"the file was deleted or moved away"_s;
    else
        reason = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
    // "disk I/O error" says little without the system's own reason.
    const int system = db ? sqlite3_system_errno(db) : 0;
    const int primary = code & 0xff;
    if (system != 0 && (primary == SQLITE_IOERR || primary == SQLITE_FULL))
        reason += u" ("_s + qt_error_string(system) + u')';
    throw SqliteError(u"Cannot keep the history in "_s + fileName(path) + u": "_s + reason, code);
}

// SQLite tries a file it cannot open for writing once more for reading, and keeps the reason of
// that try ("No such file or directory" for a file a read-only folder would not let it make):
// the system is asked again.
QString cannotOpenReason(const QString& path) {
    const QFileInfo file(path);
    if (!file.dir().exists())
        return u"the folder "_s + QDir::toNativeSeparators(file.dir().path()) +
               u" does not exist"_s;
    if (file.isDir())
        return u"it is a folder"_s;
    const bool existed = file.exists();
    QFile probe(path);
    if (!probe.open(QIODevice::ReadWrite))
        return (existed ? u"the file cannot be written ("_s : u"the folder cannot be written ("_s) +
               probe.errorString() + u')';
    probe.close();
    if (!existed)
        probe.remove();
    return u"unable to open database file"_s;
}

// One prepared statement, finalized when it goes; or one the store keeps, reset when it goes,
// so it holds no read of the file between uses.
class Statement {
public:
    Statement(sqlite3* db, const char* sql, const QString& path)
        : db_(db)
        , path_(path) {
        const int code = sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr);
        if (code != SQLITE_OK)
            fail(db, code, path);
    }
    Statement(sqlite3* db, sqlite3_stmt* kept, const QString& path)
        : db_(db)
        , path_(path)
        , statement_(kept)
        , owned_(false) {}
    ~Statement() {
        if (owned_)
            sqlite3_finalize(statement_);
        else
            sqlite3_reset(statement_);
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, qint64 value) {
        sqlite3_bind_int64(statement_, index, value);
        return *this;
    }
    Statement& bind(int index, const QString& text) {
        sqlite3_bind_text16(statement_, index, text.utf16(), int(text.size() * sizeof(char16_t)),
                            SQLITE_TRANSIENT);
        return *this;
    }
    // True while there is a row to read.
    bool next() {
        const int code = sqlite3_step(statement_);
        if (code == SQLITE_ROW)
            return true;
        if (code != SQLITE_DONE)
            fail(db_, code, path_);
        return false;
    }
    // Runs it to the end, ready to run again.
    void run() {
        while (next()) {
        }
        sqlite3_reset(statement_);
    }
    qint64 integer(int column) const { return sqlite3_column_int64(statement_, column); }
    QString text(int column) const {
        return QString::fromUtf8(
            reinterpret_cast<const char*>(sqlite3_column_text(statement_, column)),
            sqlite3_column_bytes(statement_, column));
    }

private:
    sqlite3* db_;
    const QString& path_;
    sqlite3_stmt* statement_ = nullptr;
    bool owned_ = true;
};

void execute(sqlite3* db, const char* sql, const QString& path) {
    const int code = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK)
        fail(db, code, path);
}

// A write transaction, rolled back unless committed; `begin` and `commit` are the store's kept
// statements.
class Transaction {
public:
    Transaction(sqlite3* db, sqlite3_stmt* begin, sqlite3_stmt* commit, const QString& path)
        : db_(db)
        , commit_(commit)
        , path_(path) {
        // The write lock is taken at once, so a locked file fails here, before any work.
        Statement(db, begin, path).run();
    }
    ~Transaction() {
        if (!committed_)
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit() {
        Statement(db_, commit_, path_).run();
        committed_ = true;
    }

private:
    sqlite3* db_;
    sqlite3_stmt* commit_;
    const QString& path_;
    bool committed_ = false;
};

} // namespace

HistoryStore::HistoryStore(QString path)
    : path_(std::move(path)) {}

HistoryStore::~HistoryStore() {
    close();
}

void HistoryStore::close() {
    for (sqlite3_stmt*& statement : kept_)
        sqlite3_finalize(std::exchange(statement, nullptr));
    if (db_)
        sqlite3_close_v2(std::exchange(db_, nullptr));
}

sqlite3_stmt* HistoryStore::prepared(Kept which) {
    if (sqlite3_stmt* statement = kept_[which])
        return statement;
    const QByteArray endAll = "UPDATE stretch SET " + QByteArray(EndAtLastPoll) + " WHERE open";
    QByteArray sql;
    switch (which) {
    case Begin:
        sql = "BEGIN IMMEDIATE";
        break;
    case Commit:
        sql = "COMMIT";
        break;
    case LastPoll:
        sql = "SELECT last FROM poll";
        break;
    case CloseAll:
        sql = endAll;
        break;
    case CloseOne:
        sql = endAll + " AND friend = ?1";
        break;
    case Insert:
        sql = "INSERT INTO stretch (friend, first_seen, last_seen, open) VALUES (?1, ?2, ?2, 1)";
        break;
    case SetPoll:
        sql = "INSERT OR REPLACE INTO poll (id, last) VALUES (1, ?1)";
        break;
    case Prune:
        sql = "DELETE FROM stretch WHERE last_seen < ?1 AND NOT open";
        break;
    case KeptCount:
        break;
    }
    // SQLITE_PREPARE_PERSISTENT: kept for the file's whole opening.
    const int code = sqlite3_prepare_v3(db_, sql.constData(), int(sql.size()),
                                        SQLITE_PREPARE_PERSISTENT, &kept_[which], nullptr);
    if (code != SQLITE_OK)
        fail(db_, code, path_);
    return kept_[which];
}

void HistoryStore::openFile() {
    // The history is a few pages read and written now and then: SQLite's room made ahead for
    // busy databases (a bulk page cache, a lookaside pool per connection) would cost the
    // program more memory than the history does. Set before SQLite's first use, once.
    static std::once_flag configured;
    std::call_once(configured, [] {
        sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
        sqlite3_config(SQLITE_CONFIG_LOOKASIDE, 0, 0);
    });
    unsynced_ = true;
    // SQLite takes UTF-8 names on every system.
    const int code = sqlite3_open_v2(path_.toUtf8().constData(), &db_,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if ((code & 0xff) == SQLITE_CANTOPEN)
        throw SqliteError(u"Cannot keep the history in "_s + fileName(path_) + u": "_s +
                              cannotOpenReason(path_),
                          code);
    if (code != SQLITE_OK)
        fail(db_, code, path_);
    sqlite3_extended_result_codes(db_, 1);
    // Only someone looking into the file (the sqlite3 shell, say) holds it a moment.
    sqlite3_busy_timeout(db_, 2000);
    execute(db_, "PRAGMA cache_size = -1024", path_);
}

void HistoryStore::prepareSchema() {
    int version = 0;
    {
        Statement statement(db_, "PRAGMA user_version", path_);
        if (statement.next())
            version = int(statement.integer(0));
    }
    if (version > SchemaVersion)
        throw SqliteError(u"Cannot keep the history in "_s + fileName(path_) +
                              u": it was written by a newer tavik"_s,
                          SQLITE_ERROR);
    if (version == SchemaVersion)
        return;
    Transaction transaction(db_, prepared(Begin), prepared(Commit), path_);
    execute(db_, Schema, path_);
    transaction.commit();
}

void HistoryStore::setAside(qint64 now) {
    close();
    const QString stamp = QDateTime::fromMSecsSinceEpoch(now).toString(u"yyyyMMdd-HHmmss"_s);
    QString target = path_ + u".corrupt-"_s + stamp;
    for (int n = 2; QFile::exists(target); ++n)
        target = path_ + u".corrupt-"_s + stamp + u'-' + QString::number(n);
    QFile file(path_);
    if (!file.rename(target))
        throw TavikError(u"Cannot keep the history: "_s + fileName(path_) +
                         u" is damaged and cannot be set aside: "_s + file.errorString());
    // A journal left beside it belongs to the damaged file; SQLite would play it into the new
    // one.
    for (const QString& suffix : {u"-journal"_s, u"-wal"_s, u"-shm"_s}) {
        QFile companion(path_ + suffix);
        if (companion.exists() && !companion.rename(target + suffix))
            throw TavikError(u"Cannot keep the history: "_s + fileName(path_) + suffix +
                             u" cannot be set aside: "_s + companion.errorString());
    }
    notice_ = fileName(path_) + u" was damaged: it is kept as "_s + fileName(target) +
              u", and a new history is started"_s;
}

HistorySnapshot HistoryStore::open(qint64 now) {
    close();
    for (int attempt = 0;; ++attempt) {
        try {
            openFile();
            prepareSchema();
            Written written = written_;
            {
                Transaction transaction(db_, prepared(Begin), prepared(Commit), path_);
                // On the first open of a run nothing is written yet: the last run's stretches
                // end at its last poll, and this run counts arrivals anew.
                syncOpenStretches(written);
                prune(now);
                transaction.commit();
            }
            written_ = std::move(written);
            unsynced_ = false;
            return read(now);
        } catch (const SqliteError& error) {
            close();
            if (!error.damaged() || attempt > 0)
                throw;
        } catch (...) {
            close();
            throw;
        }
        setAside(now);
    }
}

qint64 HistoryStore::lastPollInFile() {
    Statement statement(db_, prepared(LastPoll), path_);
    return statement.next() ? statement.integer(0) : 0;
}

void HistoryStore::syncOpenStretches(Written& written) {
    const qint64 last = lastPollInFile();
    QSet<QString> kept;
    QList<qint64> ended;
    {
        Statement rows(db_, "SELECT id, friend, first_seen FROM stretch WHERE open", path_);
        while (rows.next()) {
            const QString name = rows.text(1);
            const auto found = written.open.constFind(name);
            if (found != written.open.cend() && *found == rows.integer(2) && !kept.contains(name))
                kept.insert(name);
            else
                ended.append(rows.integer(0));
        }
    }
    const QByteArray endOne =
        "UPDATE stretch SET " + QByteArray(EndAtLastPoll) + " WHERE open AND id = ?1";
    Statement end(db_, endOne.constData(), path_);
    for (qint64 id : std::as_const(ended))
        end.bind(1, id).run();
    // A file made anew, or one from before these stretches began, is given them whole; one
    // that knew a later poll than their start cannot be, and they start anew at the next poll.
    Statement insert(db_, prepared(Insert), path_);
    for (auto it = written.open.begin(); it != written.open.end();) {
        if (kept.contains(it.key())) {
            ++it;
        } else if (it.value() > last) {
            insert.bind(1, it.key()).bind(2, it.value()).run();
            ++it;
        } else {
            written.waiting.insert(it.key());
            it = written.open.erase(it);
        }
    }
    if (written.lastPoll > last) {
        Statement setPoll(db_, prepared(SetPoll), path_);
        setPoll.bind(1, written.lastPoll).run();
    }
}

void HistoryStore::prune(qint64 now) {
    Statement prune(db_, prepared(Prune), path_);
    prune.bind(1, now - HistorySnapshot::KeptMs).run();
}

HistorySnapshot HistoryStore::read(qint64 now) {
    HistorySnapshot history;
    const qint64 recent = now - HistorySnapshot::RecentMs;
    // Each friend's latest stretch before the recent days (SQLite takes the bare first_seen
    // from the row of the max(); stretch_friend holds all three, so no row is read), then the
    // recent days: each friend's stretches oldest first.
    Statement older(db_,
                    "SELECT friend, first_seen, max(last_seen) FROM stretch "
                    "WHERE last_seen < ?1 GROUP BY friend",
                    path_);
    older.bind(1, recent);
    while (older.next())
        history.addStored(older.text(0), {older.integer(1), older.integer(2), false});
    Statement latest(db_,
                     "SELECT friend, first_seen, last_seen FROM stretch "
                     "WHERE last_seen >= ?1 ORDER BY last_seen",
                     path_);
    latest.bind(1, recent);
    while (latest.next())
        history.addStored(latest.text(0), {latest.integer(1), latest.integer(2), false});
    history.addStoredPoll(lastPollInFile());
    return history;
}

void HistoryStore::write(const QList<PollChanges>& polls, qint64 now) {
    for (int attempt = 0;; ++attempt) {
        try {
            if (!db_) {
                openFile();
                prepareSchema();
            }
            writeOnce(polls, now);
            return;
        } catch (const SqliteError& error) {
            // A failed write leaves the file closed: the next one opens it again, whatever
            // became of it meanwhile.
            close();
            if (attempt > 0 || !(error.moved() || error.damaged()))
                throw;
            if (error.damaged())
                setAside(now);
        } catch (...) {
            close();
            throw;
        }
    }
}

namespace {

void applyToWritten(const PollChanges& poll, QHash<QString, qint64>& open, QSet<QString>& waiting) {
    if (poll.closeAll) {
        open.clear();
        waiting.clear();
    }
    for (const QString& name : poll.left) {
        open.remove(name);
        waiting.remove(name);
    }
    for (const QString& name : poll.arrived) {
        open.remove(name);
        waiting.insert(name);
    }
}

} // namespace

void HistoryStore::skip(const QList<PollChanges>& polls) {
    for (const PollChanges& poll : polls)
        applyToWritten(poll, written_.open, written_.waiting);
    for (auto it = written_.open.cbegin(); it != written_.open.cend(); ++it)
        written_.waiting.insert(it.key());
    written_.open.clear();
    // The file's rows of those stretches end at its last poll, at the next write.
    unsynced_ = true;
}

void HistoryStore::writeOnce(const QList<PollChanges>& polls, qint64 now) {
    Transaction transaction(db_, prepared(Begin), prepared(Commit), path_);
    Written written = written_;
    if (unsynced_)
        syncOpenStretches(written);
    qint64 fileLast = lastPollInFile();

    Statement closeAll(db_, prepared(CloseAll), path_);
    Statement closeOne(db_, prepared(CloseOne), path_);
    Statement insert(db_, prepared(Insert), path_);
    Statement setPoll(db_, prepared(SetPoll), path_);
    for (const PollChanges& poll : polls) {
        if (poll.closeAll)
            closeAll.run();
        for (const QString& name : poll.left)
            closeOne.bind(1, name).run();
        for (const QString& name : poll.arrived)
            if (written.open.contains(name))
                closeOne.bind(1, name).run();
        applyToWritten(poll, written.open, written.waiting);
        written.behind = poll.at < fileLast || (poll.at == fileLast && written.behind);
        if (written.behind) {
            // The clock went back: a poll before the file's latest cannot be placed after it.
            // Every stretch ends there, and who is still online starts anew at the next poll
            // later than it.
            if (!written.open.isEmpty())
                closeAll.run();
            for (auto it = written.open.cbegin(); it != written.open.cend(); ++it)
                written.waiting.insert(it.key());
            written.open.clear();
            continue;
        }
        if (!written.waiting.isEmpty()) {
            QStringList arriving = written.waiting.values();
            // The file does not care for the order; a reader of the file might.
            arriving.sort();
            for (const QString& name : std::as_const(arriving)) {
                insert.bind(1, name).bind(2, poll.at).run();
                written.open.insert(name, poll.at);
            }
            written.waiting.clear();
        }
        setPoll.bind(1, poll.at).run();
        fileLast = poll.at;
        written.lastPoll = poll.at;
    }
    prune(now);
    transaction.commit();
    written_ = std::move(written);
    unsynced_ = false;
}

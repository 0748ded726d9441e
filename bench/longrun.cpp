// Months of running in minutes: the program's core (TavikCore, with the real page fetcher, the
// real history in a temporary folder and the real mailer, for the owner's account "Tavik") polls
// a chat site on 127.0.0.1 as soon as the last poll ended, while the clock it is handed moves on
// a minute per poll, so the history ages as it would. The site (bench/longrun_servers.py)
// changes its room at every poll, lists a few thousand names now and then, fails some answers
// and sets a new cookie each time; its mail relay (time-outs cut to 1 s) takes, fails and stalls
// in turn, in every thousand polls:
//     0-599 takes the mails, 600-699 answers 451, 700-799 refuses connections, 800-899 stalls,
//     900-999 takes them again.
// At poll 500, every 1,000 polls and the last one it prints resident memory (VmRSS, VmHWM), the
// heap in use (malloc's count) and SQLite's part of it, open descriptors and threads (settled
// between mails, and the most seen at any poll since the last line) and the history file's
// size; then projects them to 90 days of 60 s polls (129,600) from the trend between poll 500
// and the end, and checks the history file for overlapping stretches.
// Exit status 1 when resident memory grew by more than 1 MiB from poll 500 to poll 10,000,
// descriptors or threads grew, a stretch overlaps another, or the polls stopped.
//
//     build/bench/longrun [--polls N] [--step SECONDS] [--every N] [--write-every N]
//                         [--keep DIR] [--hold]
//
// --polls: how many polls (10,000; 140,000 takes the history past 90 days, so it prunes);
// --step: how far the clock moves per poll (60 s; past 5 min each poll looks like a wake-up and
// starts every stretch anew); --every: polls between lines; --write-every: polls written to the
// history in one transaction (1, as at a minute a poll; 0 leaves it to the history's 10 s delay,
// which at this pace gathers thousands); --keep: the history and friends file go to DIR, a new
// folder, instead of a temporary one; --hold: ends without taking the program down, so that
// heaptrack's "leaked" list is what the run held at its end (compare two lengths of run to see what
// grows). Offscreen by default. Build with -DCMAKE_BUILD_TYPE=RelWithDebInfo for figures that hold.
#include "app/tavikcore.h"
#include "history/presencehistory.h"
#include "notify/arrivaldispatcher.h"
#include "notify/arrivalnotifier.h"
#include "notify/chime.h"
#include "notify/mailmessage.h"
#include "notify/smtpmailer.h"
#include "presence/pollcycle.h"
#include "presence/statusmodel.h"
#include "ui/seenwindow.h"
#include "ui/ttavik.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include <malloc.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int NinetyDaysOfPolls = 90 * 24 * 60;
constexpr int FirstReport = 500;
// Resident memory may grow at most this much from the first report to poll TargetPoll; after
// that, the history's week in memory and SQLite's page cache are full, and grow no more.
constexpr qint64 MaxGrowthKiB = 1024;
constexpr int TargetPoll = 10000;

struct Options {
    int polls = 10000;
    int stepSeconds = 60;
    int every = 1000;
    // Polls the history writes in one transaction; 0 leaves it to the history's own delay.
    int writeEvery = 1;
    QString keep;
    bool hold = false;
};

std::optional<Options> parseOptions(const QStringList& arguments) {
    Options options;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& name = arguments[i];
        if (name == u"--hold"_s) {
            options.hold = true;
            continue;
        }
        if (i + 1 >= arguments.size())
            return std::nullopt;
        const QString value = arguments[++i];
        bool ok = true;
        if (name == u"--polls"_s)
            options.polls = value.toInt(&ok);
        else if (name == u"--step"_s)
            options.stepSeconds = value.toInt(&ok);
        else if (name == u"--every"_s)
            options.every = value.toInt(&ok);
        else if (name == u"--write-every"_s)
            options.writeEvery = value.toInt(&ok);
        else if (name == u"--keep"_s)
            options.keep = value;
        else
            return std::nullopt;
        if (!ok)
            return std::nullopt;
    }
    if (options.polls <= FirstReport || options.stepSeconds <= 0 || options.every <= 0 ||
        options.writeEvery < 0)
        return std::nullopt;
    return options;
}

class SilentChime : public Chime {
public:
    void play() override {}
    bool sounds() const override { return false; }
};

class CountingNotifier : public ArrivalNotifier {
public:
    void show(const Notice&) override { ++notices; }
    qint64 notices = 0;
};

// The real mailer, with a count of the mails under way, so that figures are taken between mails.
class CountingMailer : public Mailer {
public:
    explicit CountingMailer(std::unique_ptr<Mailer> mailer)
        : mailer_(std::move(mailer)) {}
    void send(const MailMessage& message, Done done) override {
        ++underWay;
        mailer_->send(message, [this, done = std::move(done)](const Result& result) {
            --underWay;
            sent += result.outcome == Outcome::Sent ? 1 : 0;
            done(result);
        });
    }
    void prepare() override { mailer_->prepare(); }
    int underWay = 0;
    qint64 sent = 0;

private:
    std::unique_ptr<Mailer> mailer_;
};

struct Figures {
    qint64 rssKiB = 0;
    qint64 hwmKiB = 0;
    int descriptors = 0;
    int threads = 0;
    qint64 historyBytes = 0;
    // What the program holds of malloc's heap, freed blocks not counted; and of that, what
    // SQLite holds (its page cache, bounded by the history's cache_size).
    qint64 heapKiB = 0;
    qint64 sqliteKiB = 0;
};

int entriesIn(const char* folder) {
    int count = 0;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(folder, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++count;
    return count;
}

qint64 statusKiB(const QByteArray& status, const QByteArray& key) {
    const qsizetype at = status.indexOf(QByteArray('\n' + key + ':'));
    if (at < 0)
        return -1;
    const qsizetype start = at + key.size() + 2;
    return status.mid(start, status.indexOf('\n', start) - start)
        .trimmed()
        .split(' ')[0]
        .toLongLong();
}

Figures processFigures(const QDir& workDir) {
    Figures figures;
    QFile status(u"/proc/self/status"_s);
    if (status.open(QIODevice::ReadOnly)) {
        const QByteArray text = '\n' + status.readAll();
        figures.rssKiB = statusKiB(text, "VmRSS");
        figures.hwmKiB = statusKiB(text, "VmHWM");
    }
    figures.descriptors = entriesIn("/proc/self/fd");
    figures.threads = entriesIn("/proc/self/task");
    for (const QString& suffix : {u""_s, u"-journal"_s, u"-wal"_s})
        figures.historyBytes += QFileInfo(workDir.filePath(u"history.sqlite"_s + suffix)).size();
    const struct mallinfo2 heap = mallinfo2();
    figures.heapKiB = qint64(heap.uordblks + heap.hblkhd) / 1024;
    figures.sqliteKiB = sqlite3_memory_used() / 1024;
    return figures;
}

// The chat site and relay of longrun_servers.py, steered through its standard input.
class Servers {
public:
    bool start(const QStringList& friends) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(u"/usr/bin/python3"_s,
                       {QStringLiteral(TAVIK_LONGRUN_SERVERS), u"--friends"_s, friends.join(u',')});
        const QList<QByteArray> words = readLine().split(' ');
        if (words.size() != 3 || words[0] != "READY")
            return false;
        httpPort = words[1].toInt();
        smtpPort = words[2].toInt();
        return true;
    }
    void setRelay(const char* mode) {
        if (qstrcmp(mode, relay_) == 0)
            return;
        relay_ = mode;
        process_.write(QByteArray("relay ") + mode + '\n');
    }
    // Pages served, pages served without a room, mails stored.
    QList<QByteArray> stats() {
        process_.write("stats\n");
        const QList<QByteArray> words = readLine().split(' ');
        return words.size() == 4 && words[0] == "STATS" ? words.mid(1) : QList<QByteArray>{};
    }
    ~Servers() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(3000))
            process_.kill();
    }

    int httpPort = 0;
    int smtpPort = 0;

private:
    QByteArray readLine() {
        QElapsedTimer waited;
        waited.start();
        while (!process_.canReadLine() && waited.elapsed() < 10000)
            process_.waitForReadyRead(100);
        return process_.readLine().trimmed();
    }

    QProcess process_;
    const char* relay_ = "accept";
};

const char* relayFor(int poll) {
    const int at = poll % 1000;
    return at < 600   ? "accept"
           : at < 700 ? "tempfail"
           : at < 800 ? "refuse"
           : at < 900 ? "stall"
                      : "accept";
}

struct HistoryCheck {
    qint64 stretches = -1;
    qint64 overlaps = -1;
    qint64 friends = -1;
};

HistoryCheck checkHistory(const QString& path) {
    HistoryCheck check;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        const auto count = [db](const char* sql) {
            sqlite3_stmt* statement = nullptr;
            qint64 result = -1;
            if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
                sqlite3_step(statement) == SQLITE_ROW)
                result = sqlite3_column_int64(statement, 0);
            sqlite3_finalize(statement);
            return result;
        };
        check.stretches = count("SELECT COUNT(*) FROM stretch");
        check.friends = count("SELECT COUNT(DISTINCT friend) FROM stretch");
        check.overlaps = count("SELECT COUNT(*) FROM stretch a JOIN stretch b ON a.friend = "
                               "b.friend AND a.id < b.id AND a.first_seen <= b.last_seen AND "
                               "b.first_seen <= a.last_seen");
    }
    sqlite3_close(db);
    return check;
}

// What a run found, beside the lines it printed.
struct Results {
    // At the first report and the last.
    std::optional<Figures> first;
    Figures last;
    int lastPoll = 0;
    // At TargetPoll, or the last report before it.
    Figures atTarget;
    int targetPoll = 0;
    bool stalled = false;
    qint64 failedPolls = 0;
    qint64 mailsFailed = 0;
    // The most at any poll after the first report.
    int mostDescriptors = 0;
    int mostThreads = 0;
};

// Drives the polls one after another, each as soon as the last one ended, and reports.
class LongRun : public QObject {
public:
    LongRun(const Options& options, TavikCore& tavik, CountingMailer& mailer, Servers& servers,
            QDateTime& clock, const QDir& workDir, Results& results)
        : results_(results)
        , options_(options)
        , tavik_(tavik)
        , mailer_(mailer)
        , servers_(servers)
        , clock_(clock)
        , workDir_(workDir) {
        connect(tavik.poll(), &PollCycle::read, this, [this] { ended(true); });
        connect(tavik.poll(), &PollCycle::failed, this, [this] { ended(false); });
        connect(tavik.dispatcher(), &ArrivalDispatcher::mailFailed, this,
                [this] { ++results_.mailsFailed; });
        watchdog_.setSingleShot(true);
        watchdog_.setInterval(60000);
        connect(&watchdog_, &QTimer::timeout, this, [this] {
            std::printf("no poll ended for 60 s after poll %d; status: %s\n", polls_,
                        qPrintable(tavik_.status()->line().text));
            results_.stalled = true;
            QCoreApplication::exit(1);
        });
        watchdog_.start();
        stretch_.start();
        std::printf("%7s %6s %9s %9s %9s %7s %9s %9s %9s %7s %6s %6s\n", "poll", "days", "RSS KiB",
                    "HWM KiB", "heap KiB", "sqlite", "fds/max", "thr/max", "hist KiB", "ms/poll",
                    "mails", "failed");
    }

private:
    void ended(bool read) {
        ++polls_;
        results_.failedPolls += read ? 0 : 1;
        watchdog_.start();
        clock_ = clock_.addSecs(options_.stepSeconds);
        const Figures now = processFigures(workDir_);
        mostDescriptors_ = std::max(mostDescriptors_, now.descriptors);
        mostThreads_ = std::max(mostThreads_, now.threads);
        servers_.setRelay(relayFor(polls_));
        // At a minute a poll, the history's delay writes each poll on its own; at this pace it
        // would gather thousands in one transaction.
        if (options_.writeEvery > 0 && polls_ % options_.writeEvery == 0)
            tavik_.history()->waitForWrites();
        // The Seen window, opened now and then as a user does, reads the history while it shows.
        if (polls_ % 1000 == 250)
            tavik_.showSeen();
        else if (polls_ % 1000 == 260 && tavik_.seenWindow())
            tavik_.seenWindow()->hide();
        if (polls_ == FirstReport || polls_ % options_.every == 0 || polls_ == options_.polls) {
            settle();
            return;
        }
        next();
    }

    void next() {
        QTimer::singleShot(0, this, [this] { tavik_.window()->Button1->click(); });
    }

    // Lets the mail under way end and what was handed to deleteLater go before counting.
    void settle() {
        watchdog_.stop();
        const qint64 ms = stretch_.elapsed();
        auto* waited = new QElapsedTimer;
        waited->start();
        auto* check = new QTimer(this);
        check->start(10);
        connect(check, &QTimer::timeout, this, [this, check, waited, ms] {
            if (mailer_.underWay > 0 && waited->elapsed() < 10000)
                return;
            check->deleteLater();
            delete waited;
            QTimer::singleShot(50, this, [this, ms] { report(ms); });
        });
    }

    void report(qint64 ms) {
        const Figures now = processFigures(workDir_);
        const int stretchPolls = polls_ - reportedPoll_;
        std::printf("%7d %6.1f %9lld %9lld %9lld %7lld %4d/%-4d %4d/%-4d %9lld %7.1f %6lld "
                    "%6lld\n",
                    polls_, double(polls_) * options_.stepSeconds / 86400, now.rssKiB, now.hwmKiB,
                    now.heapKiB, now.sqliteKiB, now.descriptors, mostDescriptors_, now.threads,
                    mostThreads_, now.historyBytes / 1024, double(ms) / stretchPolls,
                    mailer_.sent, results_.mailsFailed);
        std::fflush(stdout);
        if (results_.first) {
            results_.mostDescriptors = std::max(results_.mostDescriptors, mostDescriptors_);
            results_.mostThreads = std::max(results_.mostThreads, mostThreads_);
        } else {
            results_.first = now;
        }
        results_.last = now;
        results_.lastPoll = polls_;
        if (polls_ <= TargetPoll) {
            results_.atTarget = now;
            results_.targetPoll = polls_;
        }
        reportedPoll_ = polls_;
        mostDescriptors_ = 0;
        mostThreads_ = 0;
        if (polls_ >= options_.polls) {
            QCoreApplication::exit(0);
            return;
        }
        watchdog_.start();
        stretch_.start();
        next();
    }

    Results& results_;
    const Options& options_;
    TavikCore& tavik_;
    CountingMailer& mailer_;
    Servers& servers_;
    QDateTime& clock_;
    QDir workDir_;
    int polls_ = 0;
    int reportedPoll_ = 0;
    int mostDescriptors_ = 0;
    int mostThreads_ = 0;
    QTimer watchdog_;
    QElapsedTimer stretch_;
};

double projected(qint64 atFirst, qint64 atLast, int lastPoll) {
    const double perPoll = double(atLast - atFirst) / (lastPoll - FirstReport);
    return atFirst + perPoll * (NinetyDaysOfPolls - FirstReport);
}

} // namespace

int main(int argc, char* argv[]) {
    // As the program runs: one heap for all its threads.
    mallopt(M_ARENA_MAX, 1);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const std::optional<Options> options = parseOptions(QCoreApplication::arguments());
    if (!options) {
        std::fprintf(stderr,
                     "usage: longrun [--polls N (> %d)] [--step SECONDS] [--every N] "
                     "[--write-every N] [--keep DIR] [--hold]\n",
                     FirstReport);
        return 2;
    }

    QTemporaryDir temporary;
    if (!options->keep.isEmpty() && !QDir().mkpath(options->keep)) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(options->keep));
        return 2;
    }
    const QDir workDir(options->keep.isEmpty() ? temporary.path() : options->keep);
    QStringList friends;
    for (int i = 0; i < 40; ++i)
        friends.append(u"pal%1"_s.arg(i, 2, 10, QLatin1Char('0')));
    QFile roster(workDir.filePath(u"friends.txt"_s));
    if (!roster.open(QIODevice::WriteOnly) || roster.write(friends.join(u'\n').toUtf8()) < 0)
        return 2;
    roster.close();

    Servers servers;
    if (!servers.start(friends)) {
        std::fprintf(stderr, "the chat site and relay (longrun_servers.py) did not start\n");
        return 2;
    }

    QDateTime clock(QDate(2024, 1, 8), QTime(6, 0));
    auto notifier = std::make_unique<CountingNotifier>();
    CountingNotifier& notices = *notifier;
    auto smtp = std::make_unique<SmtpMailer>(u"127.0.0.1"_s, servers.smtpPort);
    // A stalled relay is given up on in seconds, not the minutes a real one is granted.
    smtp->setTimeouts(SmtpTimeouts::all(std::chrono::seconds(1)));
    auto mailer = std::make_unique<CountingMailer>(std::move(smtp));
    CountingMailer& mails = *mailer;

    TavikServices services;
    services.chatPageUrl = QUrl(u"http://127.0.0.1:%1/chat/index.html"_s.arg(servers.httpPort));
    services.credit = u"long run"_s;
    services.workDir = workDir;
    services.loginUserName = [] { return u"Tavik"_s; };
    services.now = [&clock] { return clock; };
    services.chime = std::make_unique<SilentChime>();
    services.notifier = std::move(notifier);
    services.mailer = std::move(mailer);
    services.mail.relayHost = u"127.0.0.1"_s;
    services.mail.relayPort = servers.smtpPort;
    services.mail.senderPrefix = u"notice-"_s;
    services.mail.domain = u"example.org"_s;
    services.mail.recipient = u"arrivals@example.org"_s;
    services.quit = [] {};
    services.startMove = [] {};

    Results run;
    int exitCode = 0;
    QString statusLine;
    qint64 mailsSent = 0;
    {
        TavikCore tavik(std::move(services));
        LongRun driver(*options, tavik, mails, servers, clock, workDir, run);
        tavik.start();
        exitCode = QApplication::exec();
        if (options->hold)
            std::exit(exitCode);
        statusLine = tavik.status()->line().text;
        mailsSent = mails.sent;
        // Quitting writes the polls held for the history; the core waits for that as it goes.
    }
    const QList<QByteArray> served = servers.stats();
    const HistoryCheck history = checkHistory(workDir.filePath(u"history.sqlite"_s));

    if (!run.first) {
        std::printf("no figures: the run stopped before poll %d\n", FirstReport);
        return 1;
    }
    const Figures& a = *run.first;
    const Figures& b = run.last;
    std::printf("\nstatus line at the end: %s\n", qPrintable(statusLine));
    std::printf("polls: %d, failed %lld (the site served %s pages, %s of them failing on "
                "purpose); notices shown: %lld\n",
                run.lastPoll, run.failedPolls, served.value(0, "?").constData(),
                served.value(1, "?").constData(), notices.notices);
    std::printf("mails: sent %lld, failed %lld, stored by the relay %s\n", mailsSent,
                run.mailsFailed, served.value(2, "?").constData());
    std::printf("history file: %lld stretches of %lld friends, overlapping pairs: %lld\n",
                history.stretches, history.friends, history.overlaps);
    std::printf("\nfrom poll %d to %d, projected to 90 days of 60 s polls (%d):\n", FirstReport,
                run.lastPoll, NinetyDaysOfPolls);
    const auto line = [&](const char* what, qint64 x, qint64 y, const char* unit) {
        std::printf("  %-12s %10lld -> %10lld %s  (%+lld; at 90 days %.0f)\n", what, x, y, unit,
                    y - x, projected(x, y, run.lastPoll));
    };
    line("VmRSS", a.rssKiB, b.rssKiB, "KiB");
    line("VmHWM", a.hwmKiB, b.hwmKiB, "KiB");
    line("heap in use", a.heapKiB, b.heapKiB, "KiB");
    line("  of SQLite", a.sqliteKiB, b.sqliteKiB, "KiB");
    line("descriptors", a.descriptors, b.descriptors, "   ");
    line("threads", a.threads, b.threads, "   ");
    line("history", a.historyBytes / 1024, b.historyBytes / 1024, "KiB");
    std::printf("  most at any poll after %d: %d descriptors, %d threads\n", FirstReport,
                run.mostDescriptors, run.mostThreads);

    const bool memoryKept = run.atTarget.rssKiB - a.rssKiB <= MaxGrowthKiB;
    const bool handlesKept = b.descriptors <= a.descriptors && b.threads <= a.threads;
    std::printf("\nresident memory grew %s 1 MiB from poll %d to poll %d; descriptors and "
                "threads %s\n",
                memoryKept ? "by at most" : "by MORE than", FirstReport, run.targetPoll,
                handlesKept ? "did not grow" : "GREW");
    if (exitCode != 0 || run.stalled || !memoryKept || !handlesKept || history.overlaps != 0)
        return 1;
    return 0;
}

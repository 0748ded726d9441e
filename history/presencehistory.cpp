#include "history/presencehistory.h"

#include "base/tavikerror.h"
#include "base/wallclock.h"
#include "history/historystore.h"

using namespace Qt::StringLiterals;

namespace {

QString failureMessage() {
    try {
        throw;
    } catch (const TavikError& error) {
        return error.message();
    } catch (const std::exception& error) {
        return u"Cannot keep the history: "_s + QString::fromLocal8Bit(error.what());
    } catch (...) {
        return u"Cannot keep the history: unexpected error"_s;
    }
}

} // namespace

struct PresenceHistory::Worker {
    explicit Worker(QString path)
        : store(std::move(path)) {}

    struct Result {
        // The file's days, when they were read now.
        std::optional<HistorySnapshot> earlier;
        // What to say: a damaged file set aside, or why the file cannot be kept (once for each
        // failing spell).
        QStringList reasons;
    };

    // Opens the file if its days are not read yet, then writes what is owed. A file that cannot
    // be used now is tried again at the next call; what it owes waits, a week's at most.
    Result work(qint64 now) {
        Result result;
        if (unwritten.size() > MaxHeldPolls) {
            const qsizetype dropped = unwritten.size() - MaxHeldPolls;
            store.skip(unwritten.first(dropped));
            unwritten.remove(0, dropped);
        }
        if (!openRequested)
            return result;
        QString reason;
        try {
            if (!daysRead) {
                result.earlier = store.open(now);
                daysRead = true;
            }
            if (!unwritten.isEmpty()) {
                store.write(unwritten, now);
                // Its room goes too: a week's polls held through a failing disk would keep it.
                unwritten = {};
            }
            failing = false;
        } catch (...) {
            if (!std::exchange(failing, true))
                reason = failureMessage();
        }
        const QString notice = store.takeNotice();
        if (!notice.isEmpty() || !reason.isEmpty())
            result.reasons.append(notice.isEmpty()   ? reason
                                  : reason.isEmpty() ? notice
                                                     : notice + u"; "_s + reason);
        return result;
    }

    HistoryStore store;
    bool openRequested = false;
    bool daysRead = false;
    bool failing = false;
    QList<PollChanges> unwritten;
};

PresenceHistory::PresenceHistory(const QDir& workDir, std::function<QDateTime()> now,
                                 QObject* parent)
    : QObject(parent)
    , now_(orSystemClock(std::move(now)))
    , worker_(std::make_unique<Worker>(workDir.filePath(FileName))) {
    // One thread, kept: the file's work is done in order, one poll after another.
    thread_.setMaxThreadCount(1);
    thread_.setExpiryTimeout(-1);
    handOverTimer_.setSingleShot(true);
    handOverTimer_.setInterval(WriteDelayMs);
    connect(&handOverTimer_, &QTimer::timeout, this, &PresenceHistory::handOver);
}

PresenceHistory::~PresenceHistory() {
    handOver();
    thread_.waitForDone();
}

void PresenceHistory::waitForWrites() {
    handOver();
    thread_.waitForDone();
}

qint64 PresenceHistory::nowMs() const {
    return now_().toMSecsSinceEpoch();
}

void PresenceHistory::open() {
    if (std::exchange(openRequested_, true))
        return;
    thread_.start([this, worker = worker_.get(), now = nowMs()] {
        worker->openRequested = true;
        Worker::Result result = worker->work(now);
        // changed() follows even when the file cannot be read: the wait for it is over.
        QMetaObject::invokeMethod(
            this,
            [this, result = std::move(result)]() mutable {
                finishWork(std::move(result.earlier), result.reasons, true);
            },
            Qt::QueuedConnection);
    });
}

void PresenceHistory::finishWork(std::optional<HistorySnapshot> earlier, const QStringList& reasons,
                                 bool opening) {
    const bool read = earlier.has_value();
    if (read)
        snapshot_.takeEarlier(std::move(*earlier));
    for (const QString& reason : reasons)
        Q_EMIT failed(reason);
    if (read || opening)
        Q_EMIT changed();
}

void PresenceHistory::recordPoll(const QDateTime& when, const QStringList& online) {
    pending_.append(snapshot_.recordPoll(when.toMSecsSinceEpoch(), online));
    if (!handOverTimer_.isActive())
        handOverTimer_.start();
    Q_EMIT changed();
}

void PresenceHistory::handOver() {
    handOverTimer_.stop();
    if (pending_.isEmpty())
        return;
    thread_.start(
        [this, worker = worker_.get(), changes = std::exchange(pending_, {}), now = nowMs()] {
            // In order, each poll as it came: one transaction for them all.
            worker->unwritten.append(changes);
            Worker::Result result = worker->work(now);
            if (result.earlier || !result.reasons.isEmpty())
                QMetaObject::invokeMethod(
                    this,
                    [this, result = std::move(result)]() mutable {
                        finishWork(std::move(result.earlier), result.reasons, false);
                    },
                    Qt::QueuedConnection);
        });
}

void PresenceHistory::recordFailedPoll() {
    snapshot_.cut();
    Q_EMIT changed();
}

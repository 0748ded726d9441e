#include "history/presencehistory.h"

#include "base/tavikerror.h"
#include "history/historystore.h"

using namespace Qt::StringLiterals;

namespace {

// Polls kept for a file that cannot be written now, to be written once it can: a week's.
constexpr qsizetype MaxUnwritten = 7 * 24 * 60;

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
    enum class State { NotOpened, Open, Unusable };

    explicit Worker(QString path)
        : store(std::move(path)) {}

    // Writes what is owed; returns why it failed, the first time it fails.
    QString flush() {
        if (state == State::Unusable)
            unwritten.clear();
        if (unwritten.size() > MaxUnwritten)
            unwritten.remove(0, unwritten.size() - MaxUnwritten);
        if (state != State::Open || unwritten.isEmpty())
            return {};
        try {
            store.write(unwritten);
            unwritten.clear();
            failing = false;
            return store.takeNotice();
        } catch (...) {
            const QString reason = failureMessage();
            const QString notice = store.takeNotice();
            if (!store.isOpen())
                state = State::Unusable;
            if (std::exchange(failing, true))
                return notice;
            return notice.isEmpty() ? reason : notice + u"; "_s + reason;
        }
    }

    HistoryStore store;
    State state = State::NotOpened;
    bool failing = false;
    QList<PollChanges> unwritten;
};

PresenceHistory::PresenceHistory(const QDir& workDir, std::function<QDateTime()> now,
                                 QObject* parent)
    : QObject(parent)
    , now_(std::move(now))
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

void PresenceHistory::open() {
    if (std::exchange(openRequested_, true))
        return;
    const qint64 now = (now_ ? now_() : QDateTime::currentDateTime()).toMSecsSinceEpoch();
    thread_.start([this, worker = worker_.get(), now] {
        HistorySnapshot earlier;
        QStringList reasons;
        bool opened = false;
        try {
            earlier = worker->store.open(now);
            worker->state = Worker::State::Open;
            opened = true;
        } catch (...) {
            reasons.append(failureMessage());
            worker->state = Worker::State::Unusable;
            worker->failing = true;
        }
        if (const QString notice = worker->store.takeNotice(); !notice.isEmpty())
            reasons.prepend(notice);
        // The polls recorded before the file was open.
        if (const QString reason = worker->flush(); !reason.isEmpty())
            reasons.append(reason);
        QMetaObject::invokeMethod(
            this,
            [this, opened, earlier = std::move(earlier), reasons]() mutable {
                finishOpen(opened, std::move(earlier), reasons);
            },
            Qt::QueuedConnection);
    });
}

void PresenceHistory::finishOpen(bool opened, HistorySnapshot earlier, const QStringList& reasons) {
    if (opened)
        snapshot_.takeEarlier(std::move(earlier));
    for (const QString& reason : reasons)
        Q_EMIT failed(reason);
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
    thread_.start([this, worker = worker_.get(), changes = std::exchange(pending_, {})] {
        // In order, each poll as it came: one transaction for them all.
        worker->unwritten.append(changes);
        const QString failure = worker->flush();
        if (!failure.isEmpty())
            QMetaObject::invokeMethod(
                this, [this, failure] { Q_EMIT failed(failure); }, Qt::QueuedConnection);
    });
}

void PresenceHistory::recordFailedPoll() {
    snapshot_.cut();
    Q_EMIT changed();
}

#include "presence/pollcycle.h"

#include "presence/pagefetcher.h"
#include "roster/roster.h"

using namespace Qt::StringLiterals;

PollCycle::PollCycle(QUrl page, Roster& roster, std::function<QDateTime()> now, QObject* parent)
    : QObject(parent)
    , page_(std::move(page))
    , roster_(roster)
    , now_(std::move(now))
    , fetcher_(new PageFetcher(this)) {
    readers_.setMaxThreadCount(1);
    waitTimer_.setInterval(WaitShownMs);
    connect(&waitTimer_, &QTimer::timeout, this,
            [this] { Q_EMIT waiting(clock_.elapsed() / 1000); });
    connect(fetcher_, &PageFetcher::pageOk, this, &PollCycle::read);
    connect(fetcher_, &PageFetcher::failed, this, &PollCycle::fail);
}

PollCycle::~PollCycle() {
    readers_.waitForDone();
}

bool PollCycle::start() {
    if (outstanding_ || !fetcher_->get(page_))
        return false;
    outstanding_ = true;
    clock_.start();
    waitTimer_.start();
    return true;
}

void PollCycle::read(const QByteArray& body, const QByteArray& contentType) {
    const QStringList names = Presence::lowerNames(roster_);
    if (body.size() <= InlineReadBytes) {
        finish(readPoll(body, contentType, names));
        return;
    }
    // A big page is decoded, read and searched off the window's thread, so it keeps answering.
    readers_.start([this, body, contentType, names] {
        const PollReading reading = readPoll(body, contentType, names);
        QMetaObject::invokeMethod(
            this, [this, reading] { finish(reading); }, Qt::QueuedConnection);
    });
}

void PollCycle::finish(const PollReading& reading) {
    if (!reading.found) {
        fail(u"No presence line on the chat page"_s);
        return;
    }
    waitTimer_.stop();
    outstanding_ = false;
    PollResult result;
    result.when = now_ ? now_() : QDateTime::currentDateTime();
    result.reading = reading;
    result.match = Presence::matchRoster(result.reading.online, result.reading.matches, roster_);
    Q_EMIT polled(result);
}

void PollCycle::fail(const QString& reason) {
    waitTimer_.stop();
    outstanding_ = false;
    Q_EMIT failed(reason);
}

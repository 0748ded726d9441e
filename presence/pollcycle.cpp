/*
 * Drives one poll from request to signal: start() has the fetcher get the page, readPage() reads
 * it here or on the reader thread, and finish() or fail() ends the poll. outstanding_ spans all of
 * it, so a new poll is refused while a page is still being read.
 */
#include "presence/pollcycle.h"

#include "presence/namefinder.h"
#include "presence/pagefetcher.h"

using namespace Qt::StringLiterals;

PollCycle::PollCycle(QUrl page, std::function<QStringList()> names,
                     std::function<QDateTime()> now, QObject* parent)
    : QObject(parent)
    , page_(std::move(page))
    , names_(std::move(names))
    , now_(orSystemClock(std::move(now)))
    , fetcher_(new PageFetcher(this)) {
    readers_.setMaxThreadCount(1);
    waitTimer_.setInterval(WaitShownMs);
    // Whole seconds, rounded down: 2003 ms elapsed are told as 2.
    connect(&waitTimer_, &QTimer::timeout, this,
            [this] { Q_EMIT waiting(clock_.elapsed() / 1000); });
    connect(fetcher_, &PageFetcher::pageOk, this, &PollCycle::readPage);
    connect(fetcher_, &PageFetcher::failed, this, &PollCycle::fail);
}

PollCycle::~PollCycle() {
    // The reader's task uses this object, so it must end before the members go.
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

void PollCycle::readPage(const QByteArray& body, const QByteArray& contentType) {
    const QStringList names = names_ ? names_() : QStringList();
    if (!finder_ || finder_->names() != names)
        finder_ = std::make_shared<const NameFinder>(names);
    if (body.size() <= InlineReadBytes) {
        finish(readRoom(body, contentType, *finder_));
        return;
    }
    // A big page is decoded, read and searched off the window's thread, so it keeps answering.
    readers_.start([this, body, contentType, finder = finder_] {
        RoomReading room = readRoom(body, contentType, *finder);
        // Queued to this object's thread, where the timer and outstanding_ are touched without a
        // lock.
        QMetaObject::invokeMethod(
            this, [this, room = std::move(room)] { finish(room); }, Qt::QueuedConnection);
    });
}

void PollCycle::finish(const RoomReading& room) {
    if (!room.hasLine()) {
        fail(u"No presence line on the chat page"_s);
        return;
    }
    waitTimer_.stop();
    // Cleared before the signal, so a slot may start the next poll at once.
    outstanding_ = false;
    Q_EMIT read(room, now_());
}

void PollCycle::fail(const QString& reason) {
    waitTimer_.stop();
    outstanding_ = false;
    Q_EMIT failed(reason);
}

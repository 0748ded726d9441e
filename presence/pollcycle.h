// One poll after another: fetches the chat page and reads the room from it, a big page off the
// window's thread. Never more than one poll at a time.
#pragma once

#include "base/wallclock.h"
#include "presence/roomreading.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

class NameFinder;
class PageFetcher;

class PollCycle : public QObject {
    Q_OBJECT
public:
    // Pages up to this size are read at once; bigger ones on a worker thread.
    static constexpr qsizetype InlineReadBytes = 256 * 1024;
    // A poll that takes longer than this says so, and then each second.
    static constexpr int WaitShownMs = 1000;

    // `names`: the lower-cased names to search the page for, asked when the page has come;
    // `now`: the clock that stamps a poll.
    PollCycle(QUrl page, std::function<QStringList()> names, WallClock now,
              QObject* parent = nullptr);
    ~PollCycle() override;

    // Starts a poll; returns false, doing nothing, while one is outstanding.
    bool start();
    // True from the start of a poll until its page was read or it failed.
    bool outstanding() const { return outstanding_; }
    qint64 waitedMs() const { return outstanding_ ? clock_.elapsed() : 0; }
    PageFetcher* fetcher() const { return fetcher_; }

Q_SIGNALS:
    // Each second while a poll waits, from the first second on.
    void waiting(qint64 seconds);
    // The page was read at `when`, for the names as they were when it came.
    void read(const RoomReading& room, const QDateTime& when);
    void failed(const QString& reason);

private:
    void readPage(const QByteArray& body, const QByteArray& contentType);
    void finish(const RoomReading& room);
    void fail(const QString& reason);

    QUrl page_;
    std::function<QStringList()> names_;
    WallClock now_;
    PageFetcher* fetcher_;
    bool outstanding_ = false;
    QElapsedTimer clock_;
    QTimer waitTimer_;
    // The finder of the last poll's names, made anew when they change; shared with the reader
    // thread, which only reads it.
    std::shared_ptr<const NameFinder> finder_;
    // One reader thread, kept between big pages; waited for when the cycle goes.
    QThreadPool readers_;
};

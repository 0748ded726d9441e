// One poll after another: fetches the chat page, reads it (a big one off the window's thread) and
// sets each friend of the roster "on" or "off".
#pragma once

#include "presence/pollreading.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <functional>

class PageFetcher;
class Roster;

// What a successful poll found. The match's entries are views of the reading, which travels
// with them.
struct PollResult {
    PollReading reading;
    Presence::MatchResult match;
    QDateTime when;
};

class PollCycle : public QObject {
    Q_OBJECT
public:
    // Pages up to this size are read at once; bigger ones on a worker thread.
    static constexpr qsizetype InlineReadBytes = 256 * 1024;
    // A poll that takes longer than this says so, and then each second.
    static constexpr int WaitShownMs = 1000;

    PollCycle(QUrl page, Roster& roster, std::function<QDateTime()> now,
              QObject* parent = nullptr);
    ~PollCycle() override;

    // Starts a poll; returns false, doing nothing, while one is outstanding.
    bool start();
    // True from the start of a poll until its page was handled or it failed.
    bool outstanding() const { return outstanding_; }
    qint64 waitedMs() const { return outstanding_ ? clock_.elapsed() : 0; }
    PageFetcher* fetcher() const { return fetcher_; }

Q_SIGNALS:
    // Each second while a poll waits, from the first second on.
    void waiting(qint64 seconds);
    // The roster's states are set by then.
    void polled(const PollResult& result);
    void failed(const QString& reason);

private:
    void read(const QByteArray& body, const QByteArray& contentType);
    void finish(const PollReading& reading);
    void fail(const QString& reason);

    QUrl page_;
    Roster& roster_;
    std::function<QDateTime()> now_;
    PageFetcher* fetcher_;
    bool outstanding_ = false;
    QElapsedTimer clock_;
    QTimer waitTimer_;
    // One reader thread, kept between big pages; waited for when the cycle goes.
    QThreadPool readers_;
};

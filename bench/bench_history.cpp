// The friends' history for a roster of 1,000 friends with 90 days kept (each friend online three
// times a day): a poll's part on the window's thread and its write on the history thread,
// opening the file at start-up, and opening the Seen window. Run offscreen.
//     build/bench/bench_history
#include "history/historystore.h"
#include "ui/seenwindow.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int Friends = 1000;
constexpr int Days = 90;
constexpr qint64 Minute = 60 * 1000;

const QDateTime Now(QDate(2024, 3, 5), QTime(15, 0));

QString friendName(int i) {
    return QStringLiteral("friend number %1").arg(i);
}

// A file of 90 days of polls, made once: every friend comes three times a day for 10 to 90
// minutes, at times of their own.
struct NinetyDays {
    NinetyDays() {
        const qint64 start = Now.toMSecsSinceEpoch() - Days * 24 * 60 * Minute;
        const qsizetype minutes = Days * 24 * 60;
        QList<PollChanges> polls(minutes);
        for (qsizetype m = 0; m < minutes; ++m)
            polls[m].at = start + m * Minute;
        quint32 seed = 12345;
        const auto next = [&seed](quint32 below) {
            seed = seed * 1664525u + 1013904223u;
            return (seed >> 8) % below;
        };
        for (int f = 0; f < Friends; ++f)
            for (int day = 0; day < Days; ++day)
                for (int visit = 0; visit < 3; ++visit) {
                    const qsizetype from = day * 1440 + visit * 480 + next(380);
                    const qsizetype to = from + 10 + next(80);
                    polls[from].arrived.append(friendName(f));
                    if (to < minutes)
                        polls[to].left.append(friendName(f));
                }
        path = dir.filePath(QStringLiteral("history.sqlite"));
        HistoryStore store(path);
        store.open(start);
        store.write(polls, Now.toMSecsSinceEpoch());
    }

    QTemporaryDir dir;
    QString path;
};

const NinetyDays& ninetyDays() {
    static const NinetyDays history;
    return history;
}

// The window's part of a poll: half the roster online, five arrive and five leave.
void pollInMemory(benchmark::State& state) {
    HistorySnapshot history;
    QStringList online;
    for (int f = 0; f < Friends / 2; ++f)
        online.append(friendName(f));
    qint64 at = Now.toMSecsSinceEpoch();
    history.recordPoll(at, online);
    int shift = 0;
    for (auto _ : state) {
        at += Minute;
        shift = (shift + 5) % Friends;
        for (int i = 0; i < 5; ++i)
            online[(shift + i) % online.size()] = friendName((Friends / 2 + shift + i) % Friends);
        benchmark::DoNotOptimize(history.recordPoll(at, online));
    }
}
BENCHMARK(pollInMemory)->Unit(benchmark::kMicrosecond);

// The history thread's part of the same poll: one transaction on the 90 days' file, with the
// stretches that expire as the clock moves removed.
void pollWrite(benchmark::State& state) {
    HistoryStore store(ninetyDays().path);
    // Each run goes on after the last one's polls: earlier ones would not be recorded.
    qint64 at = std::max(Now.toMSecsSinceEpoch(), store.open(Now.toMSecsSinceEpoch()).lastPoll());
    int shift = 0;
    for (auto _ : state) {
        PollChanges poll;
        poll.at = (at += Minute);
        for (int i = 0; i < 5; ++i) {
            poll.arrived.append(friendName((shift + i) % Friends));
            poll.left.append(friendName((shift + i + Friends / 2) % Friends));
        }
        shift = (shift + 5) % Friends;
        store.write({poll}, poll.at);
    }
}
BENCHMARK(pollWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

// Start-up's part on the history thread: ending the last run's stretches, removing those older
// than 90 days (none here) and reading the recent days.
void openFile(benchmark::State& state) {
    for (auto _ : state) {
        HistoryStore store(ninetyDays().path);
        benchmark::DoNotOptimize(store.open(Now.toMSecsSinceEpoch()));
    }
}
BENCHMARK(openFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// Opening the Seen window: made, given the history, laid out and painted once.
void openSeenWindow(benchmark::State& state) {
    HistoryStore store(ninetyDays().path);
    HistorySnapshot history;
    history.takeEarlier(store.open(Now.toMSecsSinceEpoch()));
    QStringList roster;
    for (int f = 0; f < Friends; ++f)
        roster.append(friendName(f));
    for (auto _ : state) {
        SeenWindow window([] { return Now; });
        window.setHistory(roster, history);
        window.resize(window.sizeHint());
        benchmark::DoNotOptimize(window.grab());
    }
}
BENCHMARK(openSeenWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

// A poll's refresh of an open Seen window, with a hundred friends online.
void refreshSeenWindow(benchmark::State& state) {
    HistoryStore store(ninetyDays().path);
    HistorySnapshot history;
    history.takeEarlier(store.open(Now.toMSecsSinceEpoch()));
    QStringList roster;
    for (int f = 0; f < Friends; ++f)
        roster.append(friendName(f));
    const QStringList online = roster.first(100);
    qint64 at = Now.toMSecsSinceEpoch();
    history.recordPoll(at, online);
    SeenWindow window([] { return Now; });
    window.setHistory(roster, history);
    window.resize(window.sizeHint());
    window.grab();
    for (auto _ : state) {
        history.recordPoll(at += Minute, online);
        window.setHistory(roster, history);
        benchmark::DoNotOptimize(window.grab());
    }
}
BENCHMARK(refreshSeenWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

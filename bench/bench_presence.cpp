// Reading the room from a chat page, as a poll does: decode, find the presence line, count it,
// find the roster's names in it and build the summary's list. The page should cost little more
// than looking at each of its characters once. Pages are ASCII HTML, so one character stands for
// one byte of the page.
//     build/bench/bench_presence
#include "presence/roomreading.h"

#include <QString>

#include <benchmark/benchmark.h>

namespace {

// The page bench/poll_instructions.py serves: room talk, then `names` guests with two friends
// among them.
QByteArray pollPage(int names) {
    QStringList people;
    for (int i = 0; i < names; ++i)
        people.append(QStringLiteral("guest%1").arg(i, 5, 10, QLatin1Char('0')));
    people[3 % names] = QStringLiteral("tavik");
    people[10 % names] = QStringLiteral("morlo");
    QString page = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Chat"
                                  "</title></head>\n<body>\n<h1>Chat</h1>\n");
    for (int i = 0; i < 40; ++i)
        page +=
            QStringLiteral("<p>Room talk %1: <b>hello</b> <a href=\"http://x/%1\">link</a>.</p>\n")
                .arg(i);
    page += QStringLiteral("<table><tr><td><font face=\"Verdana\" size=\"1\">Online now: %1 | ")
                .arg(names) +
            people.join(QStringLiteral(" | ")) +
            QStringLiteral("</font></td></tr></table>\n</body></html>\n");
    return page.toUtf8();
}

// A roster of `size` names, the two online among them first.
QStringList roster(int size) {
    QStringList names{QStringLiteral("tavik"), QStringLiteral("morlo"), QStringLiteral("anna"),
                      QStringLiteral("bob_7"), QStringLiteral("chris"), QStringLiteral("dana"),
                      QStringLiteral("eli"),   QStringLiteral("fenja"), QStringLiteral("gus"),
                      QStringLiteral("hilde")};
    for (int i = static_cast<int>(names.size()); i < size; ++i)
        names.append(QStringLiteral("friend%1").arg(i));
    return names.first(std::min<qsizetype>(size, names.size()));
}

// A poll's page of range(0) names read for a roster of range(1) names.
void readPollPage(benchmark::State& state) {
    const QByteArray body = pollPage(static_cast<int>(state.range(0)));
    const QStringList friends = roster(static_cast<int>(state.range(1)));
    for (auto _ : state) {
        RoomReading room = readRoom(body, "text/html; charset=utf-8", friends);
        benchmark::DoNotOptimize(room);
    }
    state.SetBytesProcessed(state.iterations() * body.size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(readPollPage)
    ->Args({30, 10})
    ->Args({5000, 1})
    ->Args({5000, 10})
    ->Args({5000, 100})
    ->Unit(benchmark::kMicrosecond);

QString bigPage(qsizetype bytes, int names) {
    QString line = QStringLiteral("<font size=1>Online now: %1 ").arg(names);
    for (int i = 0; i < names; ++i)
        line += QStringLiteral("| User%1 ").arg(i);
    line += QStringLiteral("</font></body></html>");
    QString page = QStringLiteral("<html><body>");
    // Markup with colons and tags, as a real page has, so the scan meets many false starts.
    const QString filler =
        QStringLiteral("<p>Some Chat Text: <b>bold</b> <a href=\"http://x/\">link</a>.</p>\n");
    while (page.size() + line.size() < bytes)
        page += filler;
    return page + line;
}

// A whole poll's reading of a big room: a 4 MiB page of 100,000 names, twenty-one friends.
void readRoomOfBigRoom(benchmark::State& state) {
    const QByteArray body = bigPage(4 * 1024 * 1024, static_cast<int>(state.range(0))).toUtf8();
    QStringList friends;
    for (int i = 0; i < 20; ++i)
        friends.append(QStringLiteral("friend%1").arg(i));
    friends.append(QStringLiteral("user1234"));
    for (auto _ : state) {
        RoomReading room = readRoom(body, "text/html; charset=utf-8", friends);
        benchmark::DoNotOptimize(room);
    }
    state.SetBytesProcessed(state.iterations() * body.size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(readRoomOfBigRoom)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// Matching the roster against the people online, and the presence texts built from it.
#pragma once

#include "presence/presencereader.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <functional>

class Roster;

namespace Presence {

// Only this exact user name sends arrival notices.
bool isOwner(const QString& userName);

// Strips leading and trailing spaces and control characters.
QStringView trimEntry(QStringView entry);

// The people online, each entry trimmed once, ready for matching and for the texts.
class OnlineList {
public:
    OnlineList() = default;
    explicit OnlineList(PresenceReading reading);

    // Every entry of the page counts, even one that trims to nothing.
    qsizetype count() const { return reading_.count; }
    const QList<QStringView>& trimmed() const { return trimmed_; }

    // The entries, in page order, whose trimmed text contains the lower-cased name: one search
    // over the whole line, not one per entry. An empty name is in no entry.
    QList<qsizetype> find(QStringView lowerName) const;

    // Every trimmed entry, in page order, joined with " | ".
    QString listText() const;

private:
    PresenceReading reading_;
    QList<QStringView> trimmed_;
    // Where each trimmed entry starts in the line, for finding the entry of a match.
    QList<qsizetype> starts_;
};

// Where each of the lower-cased names is online: find() for each. Needs no roster, so it may run
// on another thread.
QList<QList<qsizetype>> findAll(const OnlineList& online, const QStringList& lowerNames);

// The names of the roster as matching compares them.
QStringList lowerNames(const Roster& roster);

struct MatchResult {
    // One trimmed entry per match, in matching order; views of the online list, which must
    // outlive them.
    QList<QStringView> friendsOnline;
    int arrivals = 0;
};

// Sets every friend "on" or "off": on when the lower-cased name occurs in a trimmed entry.
// `found` holds findAll() for the first friends of the roster; the rest are looked up here.
// onArrival runs for a friend going from "off" to "on", before its state changes, so a friend
// whose arrival handler throws stays "off". result is filled as matching goes, so a caller sees
// what was matched up to such an error.
void matchRoster(const OnlineList& online, const QList<QList<qsizetype>>& found, Roster& roster,
                 const std::function<void(const QString& name)>& onArrival, MatchResult& result);

// The same, looking up every friend here.
void matchRoster(const OnlineList& online, Roster& roster,
                 const std::function<void(const QString& name)>& onArrival, MatchResult& result);

// The locale's time of day with seconds and without a time-zone name, then dd.mm.yyyy.
QString timeStamp(const QDateTime& when, const QLocale& locale = QLocale::system());

// "Online now:  N people", a blank line, the list text, a blank line and the time stamp.
QString summary(qsizetype count, QStringView listText, QStringView stamp);

// A one-line text for the window, without control characters: a page's name may hold any, the
// window would draw them as boxes, and a NUL would cut what a screen reader hears.
QString forDisplayLine(QStringView text);
// The same, handing back the text itself when it has none, so a big list is not copied again.
QString forDisplayLine(QString&& text);

} // namespace Presence

// Matching the roster against the people online, and the presence texts built from it.
#pragma once

#include "presence/presencereader.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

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
    // The roster's friends found online, and those of them who were "off": the arrivals.
    QList<qsizetype> found;
    QList<qsizetype> arrived;
};

// Sets every friend "on" or "off": on when the lower-cased name occurs in a trimmed entry.
// `found` holds findAll() for the first friends of the roster; the rest (added since) are looked
// up here.
MatchResult matchRoster(const OnlineList& online, const QList<QList<qsizetype>>& found,
                        Roster& roster);

// The locale's time of day with seconds and without a time-zone name, then dd.mm.yyyy.
QString timeStamp(const QDateTime& when, const QLocale& locale = QLocale::system());

// "Online now:  N people".
QString countLine(qsizetype count);

// The count line, a blank line, the list text, a blank line and the time stamp.
QString summary(qsizetype count, QStringView listText, QStringView stamp);

// A one-line text for the window, by Unicode category: without controls (Cc), line and paragraph
// separators (Zl, Zp) and format characters (Cf) other than the joiners U+200C and U+200D. A
// page's name may hold any: the window would draw a control as a box, a NUL would cut what a
// screen reader hears, a separator would start a line of its own or end a name's isolate, and a
// format character would reorder the text around it or hide text in it.
QString forDisplayLine(QStringView text);
// The same, handing back the text itself when it drops nothing, so a big list is not copied
// again.
QString forDisplayLine(QString&& text);

// The list text as the window shows it: forDisplayLine(), and where a name is written right to
// left, every entry isolated (U+2068 … U+2069), so no name reorders its neighbours.
QString displayList(const OnlineList& online);

} // namespace Presence

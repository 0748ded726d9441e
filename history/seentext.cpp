/*
 * Turns the stretches a friend was online into short English phrases with the locale's dates and
 * times. Nothing is kept between calls: the caller passes `now`, and its local date decides what
 * counts as today. Longer texts are built from shorter ones, a friend's text from a stretch's and
 * that from a day and a time, so a change in a small helper shows in the texts above it.
 */
#include "history/seentext.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace SeenText {
namespace {

// More friends than this are counted, not named, in the tray's tool tip, which is small.
constexpr qsizetype NamedGone = 10;

QString day(QDate date, QDate today, const QLocale& locale) {
    if (date == today)
        return u"today"_s;
    if (date == today.addDays(-1))
        return u"yesterday"_s;
    return locale.toString(date,
                           date.year() == today.year() ? u"ddd d MMM"_s : u"ddd d MMM yyyy"_s);
}

// The locale's short time without seconds (which some locales' short form has): polls are a
// minute apart.
QString time(const QDateTime& when, const QLocale& locale) {
    // Works on the pattern, not on the finished text: "h:mm:ss AP" loses both s and the colon
    // before them and becomes "h:mm AP".
    const QString format = locale.timeFormat(QLocale::ShortFormat);
    QString minutes;
    bool quoted = false;
    for (QChar c : format) {
        // Inside quotes an s is literal text of the locale, not seconds, so it stays.
        if (c == u'\'')
            quoted = !quoted;
        if (!quoted && c == u's') {
            // The separator before the seconds goes with them.
            while (!minutes.isEmpty() && !minutes.back().isLetter() && minutes.back() != u'\'')
                minutes.chop(1);
            continue;
        }
        minutes.append(c);
    }
    return locale.toString(when.time(), minutes);
}

QString duration(qint64 ms) {
    // Part minutes are dropped: 5,400,000 ms is 90 minutes, "1 h 30 min", while 59,999 ms would be
    // "0 min".
    const qint64 minutes = ms / 60000;
    if (minutes < 60)
        return u"%1 min"_s.arg(minutes);
    if (minutes % 60 == 0)
        return u"%1 h"_s.arg(minutes / 60);
    return u"%1 h %2 min"_s.arg(minutes / 60).arg(minutes % 60);
}

} // namespace

QString moment(qint64 at, const QDateTime& now, const QLocale& locale) {
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(at);
    return day(when.date(), now.toLocalTime().date(), locale) + u' ' + time(when, locale);
}

QString stretch(const Stretch& stretch, const QDateTime& now, const QLocale& locale) {
    const QDate today = now.toLocalTime().date();
    const QDateTime first = stretch.firstTime();
    const QDateTime last = stretch.lastTime();
    // Asked before the one-poll case: a friend who has just arrived has first == last too, but is
    // still on.
    if (stretch.open)
        return u"on since "_s +
               (first.date() == today ? time(first, locale) : moment(stretch.first, now, locale));
    // One poll saw them: a moment, not a stretch of a minute.
    if (stretch.first == stretch.last)
        return day(first.date(), today, locale) + u" at "_s + time(first, locale);
    if (first.date() == last.date())
        return day(first.date(), today, locale) + u' ' + time(first, locale) + u'\u2013' +
               time(last, locale);
    return moment(stretch.first, now, locale) + u" \u2013 "_s + moment(stretch.last, now, locale);
}

QString forFriend(const std::optional<Stretch>& latest, const QDateTime& now,
                  const QLocale& locale) {
    if (!latest)
        return u"not seen in 90 days"_s;
    if (latest->open)
        return stretch(*latest, now, locale);
    return (latest->first == latest->last ? u"seen "_s : u"last seen "_s) +
           stretch(*latest, now, locale);
}

QString forFriend(const HistorySnapshot& history, const QString& name, const QDateTime& now,
                  const QLocale& locale) {
    const std::optional<Stretch> latest = history.latest(name);
    // Without the file's days, finding no stretch says nothing about the last 90 days. A stretch
    // already in memory is told either way.
    if (!latest && !history.isComplete())
        return u"not seen since tavik started"_s;
    return forFriend(latest, now, locale);
}

QString rowSummary(const QString& seen, const QList<Stretch>& shown) {
    if (shown.isEmpty())
        return seen + u"; not online in the last 7 days"_s;
    qint64 total = 0;
    // A stretch seen by one poll adds nothing, so two of them give "online 2 times in the last 7
    // days" with no total after it.
    for (const Stretch& each : shown)
        total += each.last - each.first;
    QString text = seen + u"; online "_s +
                   (shown.size() == 1 ? u"once"_s : u"%1 times"_s.arg(shown.size())) +
                   u" in the last 7 days"_s;
    if (total >= 60000)
        text += u", "_s + duration(total) + u" in all"_s;
    return text;
}

QStringList goneToday(const HistorySnapshot& history, const QStringList& names,
                      const QDateTime& now, const QLocale& locale) {
    const QDate today = now.toLocalTime().date();
    QStringList gone;
    qsizetype more = 0;
    QSet<QString> done;
    for (const QString& name : names) {
        if (done.contains(name))
            continue;
        done.insert(name);
        const std::optional<Stretch> latest = history.latest(name);
        // Only the latest stretch counts: a friend who left today and came back is not gone.
        if (!latest || latest->open || latest->lastTime().date() != today)
            continue;
        if (gone.size() < NamedGone)
            gone.append(name + u", last seen "_s + time(latest->lastTime(), locale));
        else
            ++more;
    }
    if (gone.isEmpty())
        return gone;
    // The heading goes in after the loop, which takes the list's size as the number of friends
    // named. With 13 gone, ten are named and "+3 more" follows.
    gone.prepend(u"Seen today, gone now:"_s);
    if (more > 0)
        gone.append(u"+%1 more"_s.arg(more));
    return gone;
}

} // namespace SeenText

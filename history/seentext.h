// The texts that say when a friend was seen: tool tips, a Seen-window row's summary for screen
// readers, and the tray's friends seen today. Times in the locale's short form, days as
// "today", "yesterday" or the locale's "Mon 12 Dec".
#pragma once

#include "history/historysnapshot.h"
#include "history/stretch.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

namespace SeenText {

// A moment: "today 14:02", "yesterday 09:15", "Mon 12 Dec 13:10" (with the year when not this
// year's).
QString moment(qint64 at, const QDateTime& now, const QLocale& locale = QLocale());

// A stretch: "on since 14:02" while it goes on; "today at 14:02" when one poll saw it;
// "today 13:10–13:55"; "yesterday 23:10 – today 00:20" across midnight.
QString stretch(const Stretch& stretch, const QDateTime& now, const QLocale& locale = QLocale());

// A friend's tool tip from their latest stretch: "on since 14:02", "seen today at 14:02",
// "last seen today 13:10–13:55", or, with none, "not seen in 90 days".
QString forFriend(const std::optional<Stretch>& latest, const QDateTime& now,
                  const QLocale& locale = QLocale());
// The same from the history; before its file was read (or when it cannot be), a friend not
// seen yet is "not seen since tavik started".
QString forFriend(const HistorySnapshot& history, const QString& name, const QDateTime& now,
                  const QLocale& locale = QLocale());

// A Seen-window row for a screen reader: the friend's tool tip (`seen`), then how often and how
// long they were online in the 7 days shown (`shown`, their stretches in them).
QString rowSummary(const QString& seen, const QList<Stretch>& shown);

// The tray's lines for the friends of `names` (the roster, in order) seen today and gone now:
// "Seen today, gone now:", then one line each, "anna, last seen 13:55"; the first few named, the
// rest counted. Empty when there are none. Names are as given: the caller makes them fit for
// display.
QStringList goneToday(const HistorySnapshot& history, const QStringList& names,
                      const QDateTime& now, const QLocale& locale = QLocale());

} // namespace SeenText

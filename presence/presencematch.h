// The presence texts: what a name, an entry or the room's list shows as, and the summary.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringView>

namespace Presence {

// Only this exact user name sends arrival notices.
bool isOwner(const QString& userName);

// What an entry of the page is trimmed of: spaces and control characters.
bool isBlank(QChar c);
// Strips leading and trailing blanks.
QStringView trimEntry(QStringView entry);

// Whether a character of outside text is kept out of the window: controls (Cc), line and
// paragraph separators (Zl, Zp) and format characters (Cf) other than the joiners U+200C and
// U+200D.
bool isHidden(char32_t c);
// Written right to left (bidirectional class R or AL).
bool isRightToLeft(char32_t c);

// The locale's time of day with seconds and without a time-zone name, then dd.mm.yyyy.
QString timeStamp(const QDateTime& when, const QLocale& locale = QLocale::system());

// "Online now:  N people".
QString countLine(qsizetype count);

// The count line, a blank line, the list text, a blank line and the time stamp; a list that is
// `cut` short ends with " …".
QString summary(qsizetype count, QStringView listText, QStringView stamp, bool cut = false);

// A one-line text for the window, without the characters isHidden() names. A page's name may hold
// any: the window would draw a control as a box, a NUL would cut what a screen reader hears, a
// separator would start a line of its own or end a name's isolate, and a format character would
// reorder the text around it or hide text in it.
QString forDisplayLine(QStringView text);
// The same, handing back the text itself when it drops nothing, so a big list is not copied
// again.
QString forDisplayLine(QString&& text);

// The room's list as the window shows it, from the names part of a presence line (the entries
// between its "|"): every entry trimmed, in page order, joined with " | ", each as
// forDisplayLine() shows it and, when `isolate` (a name is written right to left), each isolated
// (U+2068 … U+2069), so no name reorders its neighbours. At most `kept` characters of it are
// built; `complete` tells whether that was the whole list.
QString displayList(QStringView names, bool isolate, qsizetype kept, bool& complete);

} // namespace Presence

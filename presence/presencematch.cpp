#include "presence/presencematch.h"

#include "presence/textscan.h"
#include "roster/roster.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Presence {
namespace {

// The code point at i (a pair of surrogates counts as one); i is left on its last unit.
char32_t codePointAt(QStringView text, qsizetype& i) {
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(c, text[++i]);
    return c.unicode();
}

// Whether a character of outside text is kept out of the window: controls, the separators that
// break a line or end a bidirectional paragraph, and the invisible format characters that steer
// direction or hide text.
bool isHidden(char32_t c) {
    if (c < 0x7F)
        return c < 0x20;
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    case QChar::Other_Format:
        // The joiners only shape their neighbours; emoji sequences and Persian and Indic names
        // need them.
        return c != 0x200C && c != 0x200D;
    default:
        return false;
    }
}

bool isRightToLeft(char32_t c) {
    // Nothing below the Hebrew block is.
    if (c < 0x0590)
        return false;
    const QChar::Direction direction = QChar::direction(c);
    return direction == QChar::DirR || direction == QChar::DirAL;
}

bool isBlank(QChar c) {
    return c.unicode() <= 0x20 || c.isSpace() || c.category() == QChar::Other_Control;
}

// Removes the time-zone fields ("t" outside quotes) from a locale time format.
QString withoutTimeZone(const QString& format) {
    QString out;
    bool quoted = false;
    for (QChar c : format) {
        if (c == u'\'')
            quoted = !quoted;
        if (!quoted && c == u't')
            continue;
        out.append(c);
    }
    return out.simplified();
}

} // namespace

bool isOwner(const QString& userName) {
    return userName == u"Tavik"_s;
}

QStringView trimEntry(QStringView entry) {
    qsizetype begin = 0;
    qsizetype end = entry.size();
    while (begin < end && isBlank(entry.at(begin)))
        ++begin;
    while (end > begin && isBlank(entry.at(end - 1)))
        --end;
    return entry.sliced(begin, end - begin);
}

OnlineList::OnlineList(PresenceReading reading)
    : reading_(std::move(reading)) {
    trimmed_.reserve(reading_.entries.size());
    starts_.reserve(reading_.entries.size());
    const QChar* line = reading_.names.constData();
    for (QStringView entry : std::as_const(reading_.entries)) {
        const QStringView trimmed = trimEntry(entry);
        trimmed_.append(trimmed);
        starts_.append(trimmed.data() - line);
    }
}

QList<qsizetype> OnlineList::find(QStringView lowerName) const {
    QList<qsizetype> found;
    if (lowerName.isEmpty() || trimmed_.isEmpty())
        return found;
    const QStringView line(reading_.names);
    qsizetype from = 0;
    qsizetype at;
    while ((at = TextScan::find(line, lowerName, from)) >= 0) {
        // The entry that starts last at or before the match holds it, if it ends after it.
        const auto next = std::upper_bound(starts_.cbegin(), starts_.cend(), at);
        const qsizetype entry = next - starts_.cbegin() - 1;
        const qsizetype entryEnd = entry < 0 ? 0 : starts_[entry] + trimmed_[entry].size();
        if (entry >= 0 && at + lowerName.size() <= entryEnd) {
            found.append(entry);
            from = entryEnd;
        } else {
            from = at + 1;
        }
    }
    return found;
}

QString OnlineList::listText() const {
    static constexpr QStringView separator = u" | ";
    qsizetype size = 0;
    for (QStringView entry : trimmed_)
        size += entry.size() + separator.size();
    QString text;
    text.reserve(size);
    // Pages mostly separate their entries exactly so: such a stretch of the line is copied whole
    // instead of entry by entry. Measured in a whole poll of 5,000 names, with textscan.h:
    // 2.3 times a plain GET, against 3.0 with QStringList::join, QStringMatcher and
    // QString::toLower (the target is 2).
    qsizetype i = 0;
    while (i < trimmed_.size()) {
        if (i > 0)
            text.append(separator);
        const QChar* begin = trimmed_[i].data();
        const QChar* end = begin + trimmed_[i].size();
        for (++i; i < trimmed_.size(); ++i) {
            const QStringView next = trimmed_[i];
            if (next.data() - end != separator.size() ||
                QStringView(end, separator.size()) != separator)
                break;
            end = next.data() + next.size();
        }
        text.append(QStringView(begin, end));
    }
    return text;
}

QList<QList<qsizetype>> findAll(const OnlineList& online, const QStringList& lowerNames) {
    QList<QList<qsizetype>> found;
    found.reserve(lowerNames.size());
    for (const QString& name : lowerNames)
        found.append(online.find(name));
    return found;
}

QStringList lowerNames(const Roster& roster) {
    QStringList names;
    names.reserve(roster.count());
    for (const QString& name : roster.names())
        names.append(name.toLower());
    return names;
}

MatchResult matchRoster(const OnlineList& online, const QList<QList<qsizetype>>& found,
                        Roster& roster) {
    MatchResult result;
    for (qsizetype i = 0; i < roster.count(); ++i) {
        // The page is lower-cased, so the name is too.
        const QList<qsizetype> entries =
            i < found.size() ? found[i] : online.find(roster.name(i).toLower());
        for (qsizetype entry : entries)
            result.friendsOnline.append(online.trimmed()[entry]);
        if (entries.isEmpty()) {
            roster.setState(i, Roster::Off);
            continue;
        }
        result.found.append(i);
        if (roster.state(i) == Roster::Off)
            result.arrived.append(i);
        roster.setState(i, Roster::On);
    }
    return result;
}

QString timeStamp(const QDateTime& when, const QLocale& locale) {
    const QString time =
        locale.toString(when.time(), withoutTimeZone(locale.timeFormat(QLocale::LongFormat)));
    return time + u' ' + when.date().toString(u"dd.MM.yyyy"_s);
}

QString countLine(qsizetype count) {
    return u"Online now:  "_s + QString::number(count) + u" people"_s;
}

QString summary(qsizetype count, QStringView listText, QStringView stamp) {
    return countLine(count) + u"\n\n"_s + listText + u"\n\n"_s + stamp;
}

namespace {

// Where the first hidden character starts; the size when there is none.
qsizetype firstHidden(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype at = i;
        if (isHidden(codePointAt(text, i)))
            return at;
    }
    return text.size();
}

QString withoutHidden(QStringView text, qsizetype i) {
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    for (; i < text.size(); ++i) {
        const qsizetype at = i;
        if (isHidden(codePointAt(text, i))) {
            out.append(text.sliced(from, at - from));
            from = i + 1;
        }
    }
    out.append(text.sliced(from));
    return out;
}

} // namespace

QString forDisplayLine(QStringView text) {
    const qsizetype i = firstHidden(text);
    return i == text.size() ? text.toString() : withoutHidden(text, i);
}

QString forDisplayLine(QString&& text) {
    const qsizetype i = firstHidden(text);
    return i == text.size() ? std::move(text) : withoutHidden(text, i);
}

QString displayList(const OnlineList& online) {
    QString text = online.listText();
    // One look at every character: printable ASCII, most of a room, needs no second one.
    bool hidden = false;
    bool rightToLeft = false;
    const QStringView view(text);
    for (qsizetype i = 0; i < view.size() && !rightToLeft; ++i) {
        const char16_t unit = view[i].unicode();
        if (unit >= 0x20 && unit < 0x7F)
            continue;
        const char32_t c = codePointAt(view, i);
        if (isHidden(c))
            hidden = true;
        else
            rightToLeft = isRightToLeft(c);
    }
    if (!rightToLeft)
        return hidden ? withoutHidden(text, 0) : text;
    // The isolates are added after the cleaning, which would drop them.
    QString isolated;
    isolated.reserve(text.size() + 5 * online.trimmed().size());
    const QList<QStringView>& entries = online.trimmed();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (i > 0)
            isolated += u" | "_s;
        isolated += QChar(0x2068) + forDisplayLine(entries[i]) + QChar(0x2069);
    }
    return isolated;
}

} // namespace Presence

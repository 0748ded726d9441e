#include "presence/presencematch.h"

#include "presence/textscan.h"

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

bool isBlank(QChar c) {
    if (c.unicode() < 0x7F)
        return c.unicode() <= 0x20;
    return c.isSpace() || c.category() == QChar::Other_Control;
}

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

QStringView trimEntry(QStringView entry) {
    qsizetype begin = 0;
    qsizetype end = entry.size();
    while (begin < end && isBlank(entry.at(begin)))
        ++begin;
    while (end > begin && isBlank(entry.at(end - 1)))
        --end;
    return entry.sliced(begin, end - begin);
}

QString timeStamp(const QDateTime& when, const QLocale& locale) {
    // The locale's format (which the system's settings can change) and the day's date are the
    // same poll after poll: what is made of each is kept while it holds, on each thread that
    // stamps.
    struct Kept {
        QString localeFormat;
        QString format;
        QDate date;
        QString dateText;
    };
    thread_local Kept kept;
    const QString localeFormat = locale.timeFormat(QLocale::LongFormat);
    if (kept.format.isNull() || localeFormat != kept.localeFormat) {
        kept.localeFormat = localeFormat;
        kept.format = withoutTimeZone(localeFormat);
    }
    if (kept.dateText.isNull() || kept.date != when.date()) {
        kept.date = when.date();
        kept.dateText = when.date().toString(u"dd.MM.yyyy"_s);
    }
    return locale.toString(when.time(), kept.format) + u' ' + kept.dateText;
}

QString countLine(qsizetype count) {
    return u"Online now:  "_s + QString::number(count) + u" people"_s;
}

QString summary(qsizetype count, QStringView listText, QStringView stamp, bool cut) {
    return countLine(count) + u"\n\n"_s + listText + (cut ? QStringView(u" …") : QStringView()) + u"\n\n"_s + stamp;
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

// Printable ASCII but the space and the bar.
bool isWordUnit(char16_t unit) {
    return unit > 0x20 && unit < 0x7F && unit != u'|';
}

// The list as it is written: characters past the capacity are counted, not written.
struct ListWriter {
    char16_t* text;
    qsizetype capacity;
    qsizetype size = 0;

    void put(const char16_t* from, qsizetype n) {
        if (size < capacity)
            std::copy_n(from, std::min(n, capacity - size), text + size);
        size += n;
    }
    void put(char16_t c) { put(&c, 1); }
};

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

QString displayList(QStringView names, bool isolate, qsizetype kept, bool& complete) {
    const char16_t* text = names.utf16();
    const qsizetype size = names.size();
    // An entry takes a character of the names at least, and a bar sets it apart from the next:
    // with its bar and isolates it shows as three characters at most for each of those.
    QString list(std::min(kept + 1, 3 * size + 8), Qt::Uninitialized);
    ListWriter out{reinterpret_cast<char16_t*>(list.data()), list.size()};
    // Each entry is written as it comes, its trailing blanks too, and cut back where it ends to
    // its last character that is no blank: the list is sure up to there.
    qsizetype sure = 0;
    qsizetype i = 0;
    for (bool first = true; sure <= kept; first = false) {
        while (i < size && text[i] == u'|')
            ++i;
        if (i == size)
            break;
        if (!first)
            out.put(u" | ", 3);
        if (isolate)
            out.put(0x2068);
        sure = out.size;
        while (i < size && text[i] != u'|' && isBlank(QChar(text[i])))
            ++i;
        while (i < size && text[i] != u'|' && sure <= kept) {
            if (isWordUnit(text[i])) {
                qsizetype end = i + 1;
                if (isolate) {
                    end = TextScan::wordEnd(text, end, size);
                } else {
                    // As far as the names read as the list does, they are copied whole, up to
                    // the last character that is no blank.
                    const qsizetype wanted = std::max<qsizetype>(kept - out.size, 0) + 2;
                    end = TextScan::plainEnd(text, end, std::min(size, i + wanted));
                    while (!isWordUnit(text[end - 1]))
                        --end;
                }
                out.put(text + i, end - i);
                sure = out.size;
                i = end;
                continue;
            }
            const qsizetype at = i;
            if (!isHidden(codePointAt(names, i)))
                out.put(text + at, i + 1 - at);
            if (!isBlank(QChar(text[at])))
                sure = out.size;
            ++i;
        }
        out.size = sure;
        if (isolate && sure <= kept) {
            out.put(0x2069);
            sure = out.size;
        }
    }
    complete = sure <= kept;
    list.truncate(std::min(out.size, kept));
    return list;
}

} // namespace Presence

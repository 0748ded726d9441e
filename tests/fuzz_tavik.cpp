// libFuzzer target: a friends file, a chat page and an arrival mail made from any bytes must be
// handled without a crash, and each result must agree with itself; the room as read must be what
// a plain reading of the page, one entry at a time, makes of it, and the friends file is read as
// a rules file too.
//
// The input is a friends file, then a 0xFF byte, then the page.
#include "base/tavikerror.h"
#include "base/textfile.h"
#include "notify/mailmessage.h"
#include "presence/pagedecoder.h"
#include "presence/presencematch.h"
#include "presence/presencemodel.h"
#include "presence/roomreading.h"
#include "presence/textscan.h"
#include "roster/friendrules.h"

#include <QStringDecoder>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

void fuzzFile(QByteArrayView bytes, PresenceModel& presence) {
    const QString text = TextFile::decode(bytes.toByteArray());
    // Decoding line by line may change letters, never the lines.
    const qsizetype skipped = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    check(text.count(u'\n') == bytes.sliced(skipped).count('\n'));
    const QStringList lines = TextFile::splitLines(text);
    check(!lines.isEmpty());
    for (const QString& line : lines) {
        check(!line.contains(u'\n'));
        presence.addFriend(line);
    }
    // As a rules file: rules or a refusal, and the rules read back as they are written.
    try {
        const FriendRules rules = FriendRules::fromLines(lines);
        check(FriendRules::fromLines(rules.lines()) == rules);
    } catch (const TavikError&) {
    }
}

// The room as the page says it, read the plain way: the line found by comparing character by
// character, split with QString::split, lower-cased with QString::toLower, each entry trimmed and
// searched on its own.
struct PlainRoom {
    bool found = false;
    qsizetype count = 0;
    QStringList trimmed;
    QString list;
};

bool foldedAt(const QString& page, qsizetype at, QStringView lowerNeedle) {
    if (at + lowerNeedle.size() > page.size())
        return false;
    for (qsizetype i = 0; i < lowerNeedle.size(); ++i)
        if (page[at + i].toLower() != lowerNeedle[i])
            return false;
    return true;
}

qsizetype plainIndexOf(const QString& page, QStringView lowerNeedle, qsizetype from) {
    for (qsizetype at = from; at < page.size(); ++at)
        if (foldedAt(page, at, lowerNeedle))
            return at;
    return -1;
}

bool plainBlank(QChar c) {
    return c.unicode() <= 0x20 || c.isSpace() || c.category() == QChar::Other_Control;
}

bool plainRightToLeft(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
        if (c > 0xFFFF)
            ++i;
        const QChar::Category category = QChar::category(c);
        const bool hidden = category == QChar::Other_Control || category == QChar::Separator_Line ||
                            category == QChar::Separator_Paragraph ||
                            (category == QChar::Other_Format && c != 0x200C && c != 0x200D);
        if (!hidden && (QChar::direction(c) == QChar::DirR || QChar::direction(c) == QChar::DirAL))
            return true;
    }
    return false;
}

PlainRoom plainRoom(const QString& page) {
    PlainRoom room;
    const qsizetype begin = plainIndexOf(page, u"online now:", 0);
    const qsizetype end = begin < 0 ? -1 : plainIndexOf(page, u"</font>", begin + 11);
    if (end < 0)
        return room;
    room.found = true;
    const QString line = page.sliced(begin, end - begin);
    const qsizetype bar = line.indexOf(u'|');
    if (bar < 0)
        return room;
    for (const QString& piece : line.sliced(bar + 1).toLower().split(u'|', Qt::SkipEmptyParts)) {
        qsizetype from = 0;
        qsizetype to = piece.size();
        while (from < to && plainBlank(piece[from]))
            ++from;
        while (to > from && plainBlank(piece[to - 1]))
            --to;
        room.trimmed.append(piece.sliced(from, to - from));
    }
    room.count = room.trimmed.size();
    const QString joined = room.trimmed.join(QStringLiteral(" | "));
    if (!plainRightToLeft(joined)) {
        room.list = Presence::forDisplayLine(joined);
        return room;
    }
    QStringList isolated;
    for (const QString& entry : room.trimmed)
        isolated.append(QChar(0x2068) + Presence::forDisplayLine(entry) + QChar(0x2069));
    room.list = isolated.join(QStringLiteral(" | "));
    return room;
}

// The fast scans agree with plain loops over the same text.
void fuzzScans(const QString& page) {
    const char16_t* text = QStringView(page).utf16();
    const qsizetype size = page.size();
    for (qsizetype from : {qsizetype(1), std::max<qsizetype>(size / 3, 1)}) {
        if (from >= size)
            break;
        qsizetype bar = from;
        while (bar < size && text[bar] != u'|')
            ++bar;
        check(TextScan::next(text, from, size, u'|') == bar);
        qsizetype word = from;
        while (word < size && text[word] > 0x20 && text[word] < 0x7F && text[word] != u'|')
            ++word;
        check(TextScan::wordEnd(text, from, size) == word);
        qsizetype plain = from;
        for (; plain < size; ++plain) {
            const char16_t unit = text[plain];
            const char16_t before = text[plain - 1];
            const char16_t after = plain + 1 < size ? text[plain + 1] : 0;
            if (unit < 0x20 || unit >= 0x7F ||
                (unit == u'|' && (before != u' ' || after != u' ')) ||
                (unit == u' ' && (after == u' ' || (before == u'|' && after == u'|'))))
                break;
        }
        check(TextScan::plainEnd(text, from, size) == plain);
    }
    QString lowered = page;
    const TextScan::NamesScan scan =
        TextScan::lowerNames(reinterpret_cast<char16_t*>(lowered.data()), lowered.size());
    if (scan.growsAt < 0) {
        check(lowered == page.toLower());
        check(scan.entries == page.split(u'|', Qt::SkipEmptyParts).size());
    } else {
        check(page[scan.growsAt] == QChar(0x130));
        check(lowered.first(scan.growsAt) == page.toLower().first(scan.growsAt));
    }
}

// Every character of a shown text: no control (Cc) but, in the summary, its line feeds; no line
// or paragraph separator (Zl, Zp); no format character (Cf) but the joiners and, in the summary,
// the isolates around its entries.
void checkShown(const QString& text, bool summary) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        switch (QChar::category(c)) {
        case QChar::Other_Control:
            check(summary && c == u'\n');
            break;
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            check(false);
            break;
        case QChar::Other_Format:
            check(c == 0x200C || c == 0x200D || (summary && (c == 0x2068 || c == 0x2069)));
            break;
        default:
            break;
        }
    }
}

// The room as read agrees with the plain reading, the entries found for each name too: read for
// the first `read` of them, looked up afterwards for the rest.
RoomReading checkReading(const QByteArray& bytes, const QStringList& lower, qsizetype read) {
    const PlainRoom plain = plainRoom(decodePage(bytes, QByteArray()));
    const RoomReading room = readRoom(bytes, QByteArray(), lower.first(read));
    check(room.hasLine() == plain.found && room.count() == plain.count);
    check(room.namesRead() == (plain.found ? read : 0));
    check(room.list() == plain.list.first(std::min(plain.list.size(), RoomReading::ListCharsKept)));
    check(room.listComplete() == (plain.list.size() <= RoomReading::ListCharsKept));
    for (qsizetype i = 0; i < lower.size(); ++i) {
        QStringList expected;
        for (const QString& entry : plain.trimmed)
            if (!lower[i].isEmpty() && entry.contains(lower[i]))
                expected.append(entry);
        const EntryMatches found = i < room.namesRead() ? room.matches(i) : room.find(lower[i]);
        check(found.count == expected.size());
        check(found.first.size() == std::min(expected.size(), RoomReading::MatchesKept));
        for (qsizetype k = 0; k < found.first.size(); ++k)
            check(found.first[k] == expected[k]);
    }
    return room;
}

// The page's text, as many times over as it takes to make a room whose list is longer than the
// window keeps, read for a few of the names.
void fuzzBigRoom(const QString& page, const QStringList& lower) {
    QString names = page;
    names.remove(u'<');
    if (names.isEmpty())
        return;
    const QString line = QStringLiteral("online now: 2 |") +
                         names.repeated(RoomReading::ListCharsKept / names.size() + 1) +
                         QStringLiteral("</font>");
    const QStringList some = lower.first(std::min<qsizetype>(lower.size(), 8));
    checkReading(line.toUtf8(), some, some.size());
}

// The page's UTF-8, widened many bytes at a time where it is ASCII, reads as Qt's decoder reads
// it in one pass: labelled, and unlabelled where it is valid.
void checkDecoding(QByteArrayView bytes) {
    const QByteArray body = bytes.toByteArray();
    check(decodePage(body, "text/html; charset=utf-8") ==
          QString(QStringDecoder(QStringConverter::Utf8)(body)));
    QStringDecoder stateless(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString valid = stateless(body);
    if (!stateless.hasError())
        check(decodePage(body, QByteArray()) == valid);
}

void fuzzPage(QByteArrayView bytes, PresenceModel& presence) {
    checkDecoding(bytes);
    const QString page = decodePage(bytes.toByteArray(), QByteArray());
    fuzzScans(page);
    // As a poll does it: the page read for the roster's names (half of them, as if the rest were
    // added while the page was read), then the states set.
    const QStringList lower = presence.lowerNames();
    const RoomReading room = checkReading(bytes.toByteArray(), lower, lower.size() / 2);
    fuzzBigRoom(page, lower);
    PresenceUpdate result;
    QObject::connect(&presence, &PresenceModel::updated, &presence,
                     [&result](const PresenceUpdate& update) { result = update; });
    presence.apply(room, QDateTime());
    QObject::disconnect(&presence, &PresenceModel::updated, nullptr, nullptr);
    const Roster& roster = presence.roster();
    check(result.arrivals().size() <= result.online.size() &&
          result.online.size() <= roster.count());

    qsizetype matches = 0;
    for (qsizetype i = 0; i < roster.count(); ++i) {
        const EntryMatches found =
            i < room.namesRead() ? room.matches(i) : room.find(roster.name(i).toLower());
        check(roster.state(i) == (found.count == 0 ? Roster::Off : Roster::On));
        matches += found.count;
    }
    check(result.lineCount == matches);

    const QString shown = Presence::summary(room.count(), room.list(), QStringLiteral("t"));
    // No control, separator or format character reaches the window but its own line breaks, the
    // joiners, and the isolates that keep each entry's direction to itself: those come in pairs,
    // one pair around every entry (the last may be cut).
    checkShown(shown, true);
    qsizetype open = 0;
    for (QChar c : shown) {
        if (c.unicode() == 0x2068)
            check(++open == 1);
        if (c.unicode() == 0x2069)
            check(--open == 0);
    }
    if (room.listComplete())
        check(open == 0);
    // The names as the friends list, the tray and the notices show them.
    for (qsizetype i = 0; i < roster.count(); ++i) {
        const QString name = Presence::forDisplayLine(roster.name(i));
        checkShown(name, false);
        check(name.size() <= roster.name(i).size());
    }
    for (const QString& line : result.friendLines)
        checkShown(line, false);
}

// The owner's mails, as the program builds them: only the user "Tavik" mails, about each friend
// of the roster.
void fuzzMail(const Roster& roster) {
    MailSettings settings;
    settings.senderPrefix = QStringLiteral("notice-");
    settings.domain = QStringLiteral("example.org");
    settings.recipient = QStringLiteral("arrivals@example.org");
    const QDateTime now(QDate(2003, 12, 9), QTime(21, 4, 17));
    for (qsizetype i = 0; i < std::min<qsizetype>(roster.count(), 4); ++i) {
        const MailMessage message = arrivalNotice(settings, QStringLiteral("Tavik"), roster.name(i),
                                                  QStringLiteral("21:04:17 09.12.2003"), now);
        check(!message.from.contains('\r') && !message.from.contains('\n'));
        const qsizetype end = message.data.indexOf("\r\n\r\n");
        check(end > 0);
        int fields = 0;
        for (const QByteArray& line : message.data.first(end).split('\n')) {
            // Every line but the last ended in CR LF; no CR or LF stands anywhere else.
            const QByteArray text = line.endsWith('\r') ? line.chopped(1) : line;
            check(!text.contains('\r') && !text.isEmpty());
            fields += text.front() != ' ' && text.front() != '\t';
        }
        check(fields == 8);
        // Every line of the message, the body's too, within what SMTP takes [RFC 5322 2.1.1];
        // every line ends in CR LF.
        check(message.data.endsWith("\r\n"));
        for (const QByteArray& line : message.data.split('\n'))
            check(line.size() <= 999 && !line.chopped(line.endsWith('\r') ? 1 : 0).contains('\r'));
        for (qsizetype at = 0; (at = message.data.indexOf('\n', at)) >= 0; ++at)
            check(at > 0 && message.data[at - 1] == '\r');
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype split = input.indexOf('\xFF');
    const QByteArrayView file = split < 0 ? QByteArrayView() : input.first(split);
    const QByteArrayView page = split < 0 ? input : input.sliced(split + 1);

    PresenceModel presence{QDir()};
    fuzzFile(file, presence);
    fuzzPage(page, presence);
    fuzzMail(presence.roster());
    return 0;
}

// libFuzzer target: a friends file, a chat page and an arrival mail made from any bytes must be
// handled without a crash, and each result must agree with itself; the friends file is read as a
// rules file too.
//
// The input is a friends file, then a 0xFF byte, then the page; the first byte also picks the
// splitter's limit.
#include "base/tavikerror.h"
#include "base/textfile.h"
#include "notify/mailmessage.h"
#include "presence/pagedecoder.h"
#include "presence/presencematch.h"
#include "presence/presencemodel.h"
#include "presence/presencereader.h"
#include "presence/roomreading.h"
#include "presence/splitbydelimiter.h"
#include "presence/textscan.h"
#include "roster/friendrules.h"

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

// The splitter as first written, one indexOf per pass, to hold the fast one to.
QList<QStringView> referenceSplit(QChar delimiter, QStringView text, int limit) {
    QList<QStringView> pieces;
    qsizetype start = 0;
    int passes = 0;
    qsizetype at = text.indexOf(delimiter);
    while (at >= 0 && passes < limit) {
        at = text.indexOf(delimiter, start);
        ++passes;
        if (at < 0)
            break;
        if (at > start)
            pieces.append(text.sliced(start, at - start));
        start = at + 1;
    }
    if (start < text.size())
        pieces.append(text.sliced(start));
    return pieces;
}

// The fast scans agree with Qt's own.
void fuzzScans(const QString& text) {
    check(TextScan::toLower(text) == text.toLower());
    for (qsizetype length : {2, 3, 5}) {
        if (text.size() < length)
            break;
        const QStringView needle =
            QStringView(text).sliced(std::min(text.size() / 2, text.size() - length), length);
        for (qsizetype from : {qsizetype(0), text.size() / 3})
            check(TextScan::find(text, needle, from) == QStringView(text).indexOf(needle, from));
        check(TextScan::find(text, u"x|", 0) == QStringView(text).indexOf(u"x|"));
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

PresenceReading fuzzPage(QByteArrayView bytes, int limit) {
    const QString page = decodePage(bytes.toByteArray(), QByteArray());
    fuzzScans(page);
    const PresenceReading reading = readPresence(page);
    check(reading.count == reading.entries.size());
    check(reading.found || reading.entries.isEmpty());
    for (QStringView entry : reading.entries)
        check(!entry.isEmpty() && !entry.contains(u'|'));

    const QList<QStringView> pieces = SplitByDelimiter(u'|', page, limit);
    check(pieces.size() <= limit + 1);
    check(pieces == referenceSplit(u'|', page, limit));
    check(SplitByDelimiter(u'|', page, 1 << 30) == referenceSplit(u'|', page, 1 << 30));
    for (QStringView piece : pieces)
        check(!piece.isEmpty());
    return reading;
}

void fuzzMatch(QByteArrayView page, const PresenceReading& reading, PresenceModel& presence) {
    const Presence::OnlineList online(reading);
    check(online.count() == reading.count && online.trimmed().size() == reading.entries.size());
    // As a poll does it: the page read for the roster's names (half of them, as if the rest were
    // added while the page was read), then the states set.
    const QStringList lower = presence.lowerNames();
    const RoomReading room =
        readRoom(page.toByteArray(), QByteArray(), lower.first(lower.size() / 2));
    check(room.hasLine() == reading.found && room.count() == reading.count);
    PresenceUpdate result;
    QObject::connect(&presence, &PresenceModel::updated, &presence,
                     [&result](const PresenceUpdate& update) { result = update; });
    presence.apply(room, QDateTime());
    QObject::disconnect(&presence, &PresenceModel::updated, nullptr, nullptr);
    const Roster& roster = presence.roster();
    check(result.arrivals().size() <= result.online.size() &&
          result.online.size() <= roster.count());

    // The one search over the line finds exactly the entries a search of each entry finds.
    qsizetype matches = 0;
    for (qsizetype i = 0; i < roster.count(); ++i) {
        const QString wanted = roster.name(i).toLower();
        QList<qsizetype> expected;
        for (qsizetype j = 0; j < online.trimmed().size(); ++j)
            if (!wanted.isEmpty() && online.trimmed()[j].contains(wanted))
                expected.append(j);
        check(online.find(wanted) == expected);
        check(roster.state(i) == (expected.isEmpty() ? Roster::Off : Roster::On));
        matches += expected.size();
    }
    check(result.lineCount == matches);

    // The list text is the trimmed entries joined, however the page spaced them.
    QStringList trimmed;
    for (QStringView entry : online.trimmed())
        trimmed.append(entry.toString());
    check(online.listText() == trimmed.join(QStringLiteral(" | ")));

    check(room.list() == Presence::displayList(online).first(
                             std::min(room.list().size(), RoomReading::ListCharsKept)));
    const QString shown = Presence::summary(room.count(), room.list(), QStringLiteral("t"));
    // No control, separator or format character reaches the window but its own line breaks, the
    // joiners, and the isolates that keep each entry's direction to itself: those come in pairs,
    // one pair around every entry.
    checkShown(shown, true);
    qsizetype open = 0;
    for (QChar c : shown) {
        if (c.unicode() == 0x2068)
            check(++open == 1);
        if (c.unicode() == 0x2069)
            check(--open == 0);
    }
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
    const PresenceReading reading = fuzzPage(page, size > 0 ? data[0] % 8 : 1);
    fuzzMatch(page, reading, presence);
    fuzzMail(presence.roster());
    return 0;
}

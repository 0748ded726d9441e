// Reading the presence line, finding the roster in it, and the presence texts.
#include "notify/arrivalnotifier.h"
#include "presence/pagedecoder.h"
#include "presence/presencematch.h"
#include "presence/presencemodel.h"
#include "presence/roomreading.h"
#include "presence/textscan.h"

#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

// A roster of the names, all "off", kept nowhere.
std::unique_ptr<PresenceModel> rosterOf(const QStringList& names) {
    // A QObject can be neither copied nor moved, so the roster is handed out in a unique_ptr and
    // the calling test owns it. The names are added in the given order, which is the order of
    // their indices in states and matches.
    auto presence = std::make_unique<PresenceModel>(QDir());
    for (const QString& name : names)
        presence->addFriend(name);
    return presence;
}

// Copies the views into strings so that they compare with a QStringList. A view owns no
// characters, so the reading it came from must still be alive when this runs.
QStringList textsOf(const QList<QStringView>& views) {
    QStringList result;
    for (QStringView view : views)
        result.append(view.toString());
    return result;
}

// The people online as a page with the given entries lists them.
QByteArray pageOf(const QStringList& entries) {
    // The entries are joined without added blanks, so those a row wants around a name must be in
    // the entry itself. An empty list gives "online now: 0 |</font>". The number is not what
    // readRoom counts by: other rows say 9 and expect 2 or 3.
    return (u"online now: %1 |"_s.arg(entries.size()) + entries.join(u'|') + u"</font>"_s).toUtf8();
}

// The names must come in lower-cased, since the line they are searched in is lower-cased too.
RoomReading roomOf(const QStringList& entries, const QStringList& lowerNames = {}) {
    RoomReading room = readRoom(pageOf(entries), "text/html; charset=utf-8", lowerNames);
    // Holds as long as no entry is empty or has a bar in it: an empty piece is dropped and a bar
    // would make two entries of one. Q_ASSERT is compiled out of builds with QT_NO_DEBUG, so
    // nothing but the check may stand in it.
    Q_ASSERT(room.count() == entries.size());
    return room;
}

// The friends online, one line each, as the window lists them.
QString friendsOnlineOf(const PresenceUpdate& update) {
    return update.friendLines.join(u'\n');
}

// Matches the roster as a poll does: the page read for the roster's names, then states set.
PresenceUpdate matchOf(const QStringList& entries, PresenceModel& presence) {
    PresenceUpdate result;
    // The update is caught in a local variable, so apply must emit the signal before it returns. A
    // direct connection within one thread does just that; if nothing were emitted, an empty update
    // would come back.
    QObject::connect(&presence, &PresenceModel::updated, &presence,
                     [&result](const PresenceUpdate& update) { result = update; });
    presence.apply(roomOf(entries, presence.lowerNames()), QDateTime());
    // The lambda holds a reference to result, which ends with this function. Left connected, the
    // next apply on the same model would write into a dead variable, and arrivalsCountOnlyOffToOn
    // applies several times to one model. The null arguments cut everything connected to this
    // signal, a caller's own connections included.
    QObject::disconnect(&presence, &PresenceModel::updated, nullptr, nullptr);
    return result;
}

QStringList namesOf(const QList<FriendOnline>& friends) {
    QStringList names;
    for (const FriendOnline& friendOnline : friends)
        names.append(friendOnline.name);
    return names;
}

// The states in roster order, "on" or "off", read from the model after the update rather than from
// the update itself.
QStringList statesOf(const Roster& roster) {
    QStringList states;
    for (qsizetype i = 0; i < roster.count(); ++i)
        states.append(roster.state(i));
    return states;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data fills
// the table for the slot of the same name without it. The class has no fields: each test makes its
// own readings and roster, so tests can be added, moved or run alone.
class TestPresence : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void read_data();
    void read();
    void countsEveryEntryOfAHugeLine();
    void find_data();
    void find();
    void manyMatchesKeepTheFirstInPageOrder();
    void longRoomBeyondAscii();
    void listKeptUpToItsLength_data();
    void listKeptUpToItsLength();

    void match_data();
    void match();
    void arrivalsCountOnlyOffToOn();
    void friendsAddedSinceTheSearchAreLookedUp();
    void displayList_data();
    void displayList();
    void hiddenCharactersByCategory_data();
    void hiddenCharactersByCategory();

    void texts();
    void listText_data();
    void listText();
    void timeStampHasNoTimeZone_data();
    void timeStampHasNoTimeZone();

    void decode_data();
    void decode();

    void lowerCasingAsQt_data();
    void lowerCasingAsQt();
    void lowerCasingEveryCharacterAsQt();
};

// "found" says whether there is a line at all, which is not the same as having entries: a line
// with nobody on it is found with a count of 0. "list" is the text for display, lower-cased, with
// the entries trimmed and joined by " | ".
void TestPresence::read_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("found");
    QTest::addColumn<qsizetype>("count");
    QTest::addColumn<QString>("list");

    QTest::newRow("three names") << u"<b>online now: 3 | anna | bob_7 | chris</font>"_s << true
                                 << qsizetype(3) << u"anna | bob_7 | chris"_s;
    // Both the marker and the end tag are recognized in any letter case, and the name comes out
    // lower-cased.
    QTest::newRow("lower-cased first")
        << u"Online Now: 1 | Anna</FONT>"_s << true << qsizetype(1) << u"anna"_s;
    // Entries start right after the bar. Skipping a fixed blank there would turn "anna" into
    // "nna".
    QTest::newRow("no space after the bar keeps the first character")
        << u"online now: 2 |anna | bob</font>"_s << true << qsizetype(2) << u"anna | bob"_s;
    QTest::newRow("nobody online") << u"online now: 0</font>"_s << true << qsizetype(0) << u""_s;
    QTest::newRow("bar with no names")
        << u"online now: 0 |</font>"_s << true << qsizetype(0) << u""_s;
    // The end tag ahead of the marker is passed over, and the first one behind it closes the line,
    // so "zed" stays out and the count is 1, not 2.
    QTest::newRow("first end tag after the marker counts")
        << u"<font>x</font> online now: 1 | anna</font> | zed</font>"_s << true << qsizetype(1)
        << u"anna"_s;
    // The line ends before a bar is reached. It is still found, but with no entries: neither the 3
    // in its text nor the bar behind the end tag adds any.
    QTest::newRow("end tag before the first bar: no names")
        << u"online now: 3 </font> | anna</font>"_s << true << qsizetype(0) << u""_s;
    QTest::newRow("no marker") << u"<font>a | b</font> login page"_s << false << qsizetype(0)
                               << u""_s;
    // Without its end tag the line counts as absent, even though two names could be read from it.
    QTest::newRow("no end tag") << u"online now: 2 | anna | bob"_s << false << qsizetype(0)
                                << u""_s;
    QTest::newRow("end tag only before the marker")
        << u"</font> online now: 1 | anna"_s << false << qsizetype(0) << u""_s;
    QTest::newRow("empty page") << u""_s << false << qsizetype(0) << u""_s;

    // How the names part is cut into entries.
    const auto line = [](const QString& names) -> QString {
        // The 9 matches none of the counts expected below, so these rows also show that entries
        // are counted from the pieces and not taken from the number.
        return u"online now: 9 |"_s + names + u"</font>"_s;
    };
    // Behind the opening bar the pieces are "", "a", "", "b" and "". The three empty ones are
    // dropped, which leaves 2.
    QTest::newRow("empty pieces dropped")
        << line(u"|a||b|"_s) << true << qsizetype(2) << u"a | b"_s;
    QTest::newRow("only bars") << line(u"|||"_s) << true << qsizetype(0) << u""_s;
    // A piece of one blank is not empty, so it counts as an entry. Trimmed it shows as nothing,
    // hence a count of 1 beside an empty list.
    QTest::newRow("a blank piece counts") << line(u" "_s) << true << qsizetype(1) << u""_s;
    // The middle entry trims to nothing but keeps both its separators, which is why two spaces
    // stand between the bars in the expected list.
    QTest::newRow("a piece of a space alone between two")
        << line(u" a | | b"_s) << true << qsizetype(3) << u"a |  | b"_s;
    // The same where many characters are looked at together.
    const QString longName(70, u'a');
    QTest::newRow("a piece of a space alone, far into the line")
        << line(u" "_s + longName + u" | | b | "_s + longName) << true << qsizetype(4)
        << longName + u" |  | b | "_s + longName;
    QStringList many(1001, u"p"_s);
    QTest::newRow("1001 entries") << line(many.join(u'|')) << true << qsizetype(1001)
                                  << many.join(u" | "_s);

    // A long room: the whole line counts, however long it is.
    QStringList names;
    for (int i = 0; i < 400; ++i)
        names.append(u" user%1 "_s.arg(i));
    // The names come to 2690 characters and the 399 separators to 1197, so the list is 3887
    // characters long. Every name brings its own blanks, so the joined text has its separators
    // right already and simplified() just takes the blanks off both ends.
    QTest::newRow("line longer than 1024 characters")
        << u"online now: 400 |"_s + names.join(u'|') + u"</font>"_s << true << qsizetype(400)
        << names.join(u'|').simplified();
}

void TestPresence::read() {
    QFETCH(QString, page);
    QFETCH(bool, found);
    QFETCH(qsizetype, count);
    QFETCH(QString, list);
    const RoomReading room = readRoom(page.toUtf8(), "text/html; charset=utf-8", {u"anna"_s});
    QCOMPARE(room.hasLine(), found);
    QCOMPARE(room.count(), count);
    QCOMPARE(room.list(), list);
    // Holds for each row because the longest list here, that of the 1001 entries, has 4001
    // characters and stays below RoomReading::ListCharsKept.
    QVERIFY(room.listComplete());
    // The one name passed in is searched for as soon as there is a line, even a line without
    // entries. With no line, no name counts as read.
    QCOMPARE(room.namesRead(), found ? 1 : 0);
}

void TestPresence::countsEveryEntryOfAHugeLine() {
    // Bars are counted many at a time in small counters, which must be emptied before they
    // overflow: 300,000 bars overflow them several times over.
    const QStringList entries(300'000, u"p"_s);
    const RoomReading room = readRoom(pageOf(entries), "text/html; charset=utf-8", {u"anna"_s});
    QCOMPARE(room.count(), entries.size());
    // The whole list would be 300,000 names and 299,999 separators of three characters, 1,199,997
    // in all. The list is cut far before that, while the count above still covers the whole line.
    QVERIFY(!room.listComplete());
}

// The expected entries are written as the reading gives them: lower-cased, trimmed and in page
// order. A bar can join them without doubt because no entry can hold one, and an empty string
// stands for no match.
void TestPresence::find_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("entries");
    // For each name, the trimmed entries holding it, joined with bars.
    QTest::addColumn<QStringList>("found");

    // A name matches anywhere inside an entry, and an entry counts once however often it holds the
    // name: "a" is twice in "anna" but gives it one match. "nn a" holds "a" but not "nna", since
    // the blank inside it is not skipped.
    QTest::newRow("overlapping names")
        << QStringList{u"ann"_s, u"anna"_s, u"nna"_s, u"a"_s}
        << QStringList{u" anna "_s, u"joanne"_s, u"hanna"_s, u"nn a"_s}
        << QStringList{u"anna|joanne|hanna"_s, u"anna|hanna"_s, u"anna|hanna"_s,
                       u"anna|joanne|hanna|nn a"_s};
    // Names that are equal once lower-cased keep their own places, and each gets the full result.
    // Merging them would shift the indices of the names behind them.
    QTest::newRow("the same name twice")
        << QStringList{u"bob"_s, u"Bob"_s} << QStringList{u"bob"_s, u"x"_s, u"bobby"_s}
        << QStringList{u"bob|bobby"_s, u"bob|bobby"_s};
    // The line is "xa|bx|xa | bx". "a|b" stands in it letter for letter, and "ab" would if bars
    // were skipped, but both reach over a bar and must find nothing. "xa" is found in the first
    // and the third entry.
    QTest::newRow("no match across a bar") << QStringList{u"ab"_s, u"a|b"_s, u"a b"_s, u"xa"_s}
                                           << QStringList{u"xa"_s, u"bx"_s, u"xa "_s, u" bx"_s}
                                           << QStringList{u""_s, u""_s, u""_s, u"xa|xa"_s};
    // Names are compared with trimmed entries, although the line still has the blanks. " bob" is
    // therefore not found in the entry " bob ", which trims to "bob", but it is found in "mary
    // bob", where the blank is inside.
    QTest::newRow("blanks around a name match only inside an entry")
        << QStringList{u" bob"_s, u"bob "_s, u" bob "_s, u"\tbob"_s}
        << QStringList{u" bob "_s, u"mary bob"_s, u"bob jr"_s, u"jim bob jr"_s, u"  bob  "_s}
        << QStringList{u"mary bob|jim bob jr"_s, u"bob jr|jim bob jr"_s, u"jim bob jr"_s, u""_s};
    // "mary ann" keeps its inner blank after trimming, while " bob " loses both of its own and the
    // entry of two blanks becomes empty.
    QTest::newRow("a blank name matches inside entries only")
        << QStringList{u" "_s} << QStringList{u" bob "_s, u"mary ann"_s, u"  "_s}
        << QStringList{u"mary ann"_s};
    // The longer name begins with the whole of the entry "annabelle", so finding its beginning is
    // not enough: the rest must be compared too, without running on past the entry.
    QTest::newRow("a name longer than any entry")
        << QStringList{u"annabellelongname"_s, u"annabelle"_s}
        << QStringList{u"anna"_s, u" annabelle "_s} << QStringList{u""_s, u"annabelle"_s};
    // Lower-cased letter by letter: a final capital sigma turns into σ, not ς.
    QTest::newRow("names in and beyond ASCII")
        << QStringList{u"Jörg"_s, u"ö"_s, u"rg"_s, u"ŞÜKRÜ"_s, u"ΓΙΏΡΓΟΣ"_s, u"\U0001F469"_s}
        << QStringList{u"JÖRG"_s, u"björn"_s, u"şükrü"_s, u"ΓΙΏΡΓΟΣ"_s, u"bob\U0001F469"_s}
        << QStringList{u"jörg"_s,  u"jörg|björn"_s, u"jörg"_s,
                       u"şükrü"_s, u"γιώργοσ"_s,    u"bob\U0001F469"_s};
    // Lower-cased, U+0130 becomes "i" and a combining dot: the line grows.
    QTest::newRow("a capital dotted I lower-cased into two")
        << QStringList{u"stanbul"_s, u"istanbul"_s, u"İstanbul"_s, u"bob"_s}
        << QStringList{u"İSTANBUL"_s, u"BOB"_s}
        << QStringList{u"i\u0307stanbul"_s, u""_s, u"i\u0307stanbul"_s, u"bob"_s};
    // Every text contains the empty string, so an empty name has to be ruled out on purpose. It
    // still takes a place in the results, and "anna" keeps index 1.
    QTest::newRow("empty name and nobody online")
        << QStringList{u""_s, u"anna"_s} << QStringList{} << QStringList{u""_s, u""_s};
    // Eleven names with near misses among the entries: "tavi" is one letter short of "tavik", and
    // "dana scully" does not hold "anna". Hits at the start of longer entries ("morlock",
    // "hildegard") and behind another letter ("xgus") must still come through.
    QTest::newRow("more names than the sieve has buckets, one of two letters")
        << QStringList{u"tavik"_s, u"morlo"_s, u"anna"_s, u"bob_7"_s, u"chris"_s, u"dana"_s,
                       u"eli"_s, u"fenja"_s, u"gus"_s, u"hilde"_s, u"al"_s}
        << QStringList{u"alice"_s, u"dana scully"_s, u"eli"_s, u"bob_7x"_s, u"xgus"_s,
                       u"hildegard"_s, u"tavi"_s, u"morlock"_s}
        << QStringList{u""_s, u"morlock"_s, u""_s, u"bob_7x"_s, u""_s, u"dana scully"_s,
                       u"eli"_s, u""_s, u"xgus"_s, u"hildegard"_s, u"alice"_s};
}

// The entries that hold each name, read for the names and looked up afterwards alike.
void TestPresence::find() {
    QFETCH(QStringList, names);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, found);
    QStringList lower;
    // Lower-casing the names is the caller's part here, as the reading does it for the line but
    // takes the names as they are given.
    for (const QString& name : names)
        lower.append(name.toLower());
    const RoomReading room = roomOf(entries, lower);
    QCOMPARE(room.namesRead(), names.size());
    for (qsizetype i = 0; i < names.size(); ++i) {
        // SkipEmptyParts makes an empty string an empty list. Without it, "no match" would turn
        // into one expected entry with no text.
        const QStringList expected = found[i].split(u'|', Qt::SkipEmptyParts);
        // matches goes by the index of a name passed in at reading time, find by the text of any
        // lower-cased name. The model uses the one or the other depending on when a friend was
        // added, so their results must not differ.
        const EntryMatches matches = room.matches(i);
        QCOMPARE(textsOf(matches.first), expected);
        QCOMPARE(matches.count, expected.size());
        const EntryMatches later = room.find(lower[i]);
        QCOMPARE(textsOf(later.first), expected);
        QCOMPARE(later.count, expected.size());
    }
    // The same on a line long enough to be read sixteen places at a time, with its last
    // places left over.
    const auto repeated = [](const QStringList& list) {
        // Entries and expected matches are repeated as whole lists, which keeps page order:
        // matches "a" and "b" become "a", "b", "a", "b" and so on, not nine of the one and then
        // nine of the other.
        QStringList times;
        for (int i = 0; i < 9; ++i)
            times += list;
        return times;
    };
    const RoomReading longRoom = roomOf(repeated(entries), lower);
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QStringList expected = repeated(found[i].split(u'|', Qt::SkipEmptyParts));
        const EntryMatches matches = longRoom.matches(i);
        // The longest row has 8 entries, so 72 here, which is below the number of matches kept.
        // That is why the list and the count can still be compared with the same expected list.
        QCOMPARE(textsOf(matches.first), expected);
        QCOMPARE(matches.count, expected.size());
    }
}

// The count goes on after the kept matches are full. "user" is in all 1200 entries, and the last
// one kept is user499, the 500th in page order.
void TestPresence::manyMatchesKeepTheFirstInPageOrder() {
    QStringList entries;
    for (int i = 0; i < 1200; ++i)
        entries.append(u" user%1 "_s.arg(i));
    const auto presence = rosterOf({u"user"_s, u"user1"_s});
    const PresenceUpdate update = matchOf(entries, *presence);
    const RoomReading room = roomOf(entries, presence->lowerNames());
    QCOMPARE(room.matches(0).count, 1200);
    QCOMPARE(room.matches(0).first.size(), RoomReading::MatchesKept);
    QCOMPARE(room.matches(0).first.last(), u"user499"_s);
    // user1, user10 to user19, user100 to user199, user1000 to user1199.
    QCOMPARE(room.matches(1).count, 311);
    // Page order, not the order of the alphabet or of how well an entry fits: the entries come
    // from a rising number, so user1 is followed by user10.
    QCOMPARE(room.matches(1).first.mid(0, 4),
             (QList<QStringView>{u"user1", u"user10", u"user11", u"user12"}));
    // 311 matches are fewer than the limit of 500, so the last one on the page is also the last
    // one kept.
    QCOMPARE(room.matches(1).first.last(), u"user1199"_s);
    // 1200 lines for "user" and 311 for "user1". An entry is counted once for each friend it
    // matches, so user1 stands in both numbers.
    QCOMPARE(update.lineCount, 1511);
    // The limit applies to the lines of all friends together. The update gives the full number in
    // lineCount, so the size of friendLines must not be taken for it.
    QCOMPARE(update.friendLines.size(), RoomReading::MatchesKept);
}

// A line long enough to be searched with a column for every unit.
void TestPresence::longRoomBeyondAscii() {
    QStringList entries;
    for (int i = 0; i < 3000; ++i)
        entries.append(u"Борис\U0001F469%1"_s.arg(i));
    // The names are lower-cased already. The first starts with the last letter of the entries'
    // name and runs on through the surrogate pair into the digits, so a match has to cross
    // letters, a pair and ASCII.
    const QStringList names{u"с\U0001F46912"_s, u"рис\U0001F4692999"_s, u"\U0001F469"_s, u"anna"_s};
    const RoomReading room = roomOf(entries, names);
    for (qsizetype i = 0; i < names.size(); ++i) {
        qsizetype count = 0;
        // A plain search through each entry serves as the measure. contains gives true or false,
        // so an entry adds at most 1.
        for (const QString& entry : entries)
            count += entry.toLower().contains(names[i]);
        QCOMPARE(room.matches(i).count, count);
        QCOMPARE(room.find(names[i]).count, count);
    }
    // The numbers starting with 12 below 3000: 12 itself, 120 to 129 and 1200 to 1299, so 1 + 10 +
    // 100.
    QCOMPARE(room.matches(0).count, 111);
    QCOMPARE(room.matches(1).first, QList<QStringView>{u"борис\U0001F4692999"});
}

// "length" is that of the whole list before any cut, so a row says by how much it passes the
// limit. "isolated" says whether the entries are wrapped in isolates, which adds two characters to
// each.
void TestPresence::listKeptUpToItsLength_data() {
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("isolated");
    QTest::addColumn<qsizetype>("length");
    // 2340 entries of four characters and their bars: 16380 characters with the bars.
    const QStringList room(2340, u"abcd"_s);
    // The blank is trimmed, so the length is 16380 + 4 = 16384. A list of exactly the kept length
    // is still complete.
    QTest::newRow("exactly the kept length")
        << room + QStringList{u" wxyz"_s} << false << RoomReading::ListCharsKept;
    QTest::newRow("one character more")
        << room + QStringList{u"vwxyz "_s} << false << RoomReading::ListCharsKept + 1;
    // "xyz" takes the places up to 16383 and the emoji needs two more. The cut is made by UTF-16
    // units, so the kept list ends with the first half of the pair.
    QTest::newRow("cut in a pair of surrogates")
        << room + QStringList{u"xyz\U0001F469"_s} << false << RoomReading::ListCharsKept + 1;
    QTest::newRow("blanks past the cut are trimmed")
        << room + QStringList{u"wxyz" + QString(100, u' ')} << false << RoomReading::ListCharsKept;
    // Six characters on the page, four of them shown. The limit goes by what is shown, so dropped
    // characters use up none of it and do not make the list incomplete.
    QTest::newRow("hidden characters past the cut are dropped")
        << room + QStringList{u"wx\u200Byz\x01"_s} << false << RoomReading::ListCharsKept;
    // Decided over the whole line: the kept entries are isolated all the same.
    QTest::newRow("a right-to-left name past the cut")
        << room + QStringList{u"\u05D3\u05DF"_s} << true << qsizetype(2340 * 9 + 4);
}

void TestPresence::listKeptUpToItsLength() {
    QFETCH(QStringList, entries);
    QFETCH(bool, isolated);
    QFETCH(qsizetype, length);
    QStringList shown;
    for (const QString& entry : entries) {
        // Builds the expected list entry by entry, in the same order as the reading: trimmed,
        // hidden characters dropped, then wrapped. The entries have no capitals, so lower-casing
        // can be left out.
        const QString text = Presence::forDisplayLine(entry.trimmed());
        shown.append(isolated ? QChar(0x2068) + text + QChar(0x2069) : text);
    }
    const QString whole = shown.join(u" | "_s);
    // Checks the row itself first. For the right-to-left row each of the 2340 entries takes 4
    // letters, 2 isolate characters and 3 for the separator, and the last one 2 + 2: 21064 in all.
    // A slip in a row shows here and not as a wrong cut.
    QCOMPARE(whole.size(), length);
    const RoomReading room = roomOf(entries);
    // What is kept is a plain beginning of the whole list, with no sign of the cut in the text;
    // listComplete is the way to tell.
    QCOMPARE(room.list(), whole.first(std::min(length, RoomReading::ListCharsKept)));
    QCOMPARE(room.listComplete(), length <= RoomReading::ListCharsKept);
}

void TestPresence::match_data() {
    QTest::addColumn<QStringList>("friends");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("states");
    QTest::addColumn<QString>("online");

    QTest::newRow("empty roster") << QStringList{} << QStringList{u" anna"_s} << QStringList{}
                                  << u""_s;
    QTest::newRow("trimmed entries listed")
        << QStringList{u"anna"_s, u"bob"_s} << QStringList{u" anna "_s, u"\tchris\r"_s}
        << QStringList{u"on"_s, u"off"_s} << u"anna"_s;
    // One friend can bring several lines: each entry holding the name is listed, as the page has
    // it, and the state is still a single "on".
    QTest::newRow("substring matches several entries")
        << QStringList{u"ann"_s} << QStringList{u"anna"_s, u"joanne"_s, u"bob"_s}
        << QStringList{u"on"_s} << u"anna\njoanne"_s;
    // The other way round, one entry is listed once for each friend it matches, so "anna" stands
    // there twice.
    QTest::newRow("one entry matches several friends in roster order")
        << QStringList{u"anna"_s, u"ann"_s} << QStringList{u" anna "_s}
        << QStringList{u"on"_s, u"on"_s} << u"anna\nanna"_s;
    QTest::newRow("roster name compared lower-cased")
        << QStringList{u"Anna"_s} << QStringList{u"anna"_s} << QStringList{u"on"_s} << u"anna"_s;
    // Neither a name nor a blank entry, which trims to an empty text, may switch an empty roster
    // name on.
    QTest::newRow("empty name never matches")
        << QStringList{u""_s} << QStringList{u"anna"_s, u" "_s} << QStringList{u"off"_s} << u""_s;
    QTest::newRow("nobody online")
        << QStringList{u"anna"_s} << QStringList{} << QStringList{u"off"_s} << u""_s;
}

void TestPresence::match() {
    QFETCH(QStringList, friends);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, states);
    QFETCH(QString, online);
    const auto presence = rosterOf(friends);
    const PresenceUpdate result = matchOf(entries, *presence);
    QCOMPARE(statesOf(presence->roster()), states);
    QCOMPARE(friendsOnlineOf(result), online);
}

void TestPresence::arrivalsCountOnlyOffToOn() {
    const auto presence = rosterOf({u"anna"_s, u"bob"_s, u"ann"_s});
    QStringList arrived;
    // Each call applies a page to the same model, so the states of one poll are what the next is
    // compared with. The order of the calls below therefore matters.
    const auto poll = [&](const QStringList& entries) {
        arrived = namesOf(matchOf(entries, *presence).arrivals());
    };

    poll({u"anna"_s, u"bob"_s, u"joanne"_s});
    QCOMPARE(arrived,
             (QStringList{u"anna"_s, u"bob"_s, u"ann"_s})); // "ann" once, though it matches twice
    // "joanne" has left, but "ann" is still found in "anna" and stays on. Nobody went from off to
    // on, so nobody arrives.
    poll({u"anna"_s, u"bob"_s});
    QCOMPARE(arrived, QStringList{});
    // With "anna" gone, both friends found through that entry go off together. This step is what
    // lets them arrive again in the next one.
    poll({u"bob"_s});
    QCOMPARE(statesOf(presence->roster()), (QStringList{u"off"_s, u"on"_s, u"off"_s}));
    // "bob" stayed on through the last poll and is not announced again.
    poll({u"anna"_s, u"bob"_s});
    QCOMPARE(arrived, (QStringList{u"anna"_s, u"ann"_s}));
}

void TestPresence::friendsAddedSinceTheSearchAreLookedUp() {
    // The line is searched for the roster as it was when the page came; a friend added while it
    // was read is looked up when the states are set.
    const auto presence = rosterOf({u"anna"_s});
    // This reading was searched for "anna" alone, so index 0 is the one index it has matches for.
    // The friend added next gets index 1 and has to be found by text.
    const RoomReading room = roomOf({u"anna"_s, u"bob"_s}, presence->lowerNames());
    presence->addFriend(u"bob"_s);
    PresenceUpdate result;
    connect(presence.get(), &PresenceModel::updated, this,
            [&result](const PresenceUpdate& update) { result = update; });
    presence->apply(room, QDateTime());
    QCOMPARE(statesOf(presence->roster()), (QStringList{u"on"_s, u"on"_s}));
    QCOMPARE(namesOf(result.online), (QStringList{u"anna"_s, u"bob"_s}));
    QCOMPARE(friendsOnlineOf(result), u"anna\nbob"_s);
}

void TestPresence::texts() {
    QCOMPARE(Presence::summary(3, roomOf({u" anna "_s, u" bob_7 "_s, u" chris"_s}).list(),
                               u"21:04:17 09.12.2003"_s),
             u"Online now:  3 people\n\nanna | bob_7 | chris\n\n21:04:17 09.12.2003"_s);
    // The empty list still takes up its own line between the two blank ones, which gives four line
    // feeds in a row.
    QCOMPARE(Presence::summary(0, roomOf({}).list(), u"t"_s), u"Online now:  0 people\n\n\n\nt"_s);
    // Control characters inside names are dropped from what the window shows.
    QCOMPARE(roomOf({u"an\0na"_s, u"b\x01o\tb\x7F\u0085\r"_s}).list(), u"anna | bob"_s);
    QCOMPARE(Presence::forDisplayLine(u"Status: \0x\ny\u009B"_s), u"Status: xy"_s);

    const QDateTime when(QDate(2003, 12, 9), QTime(21, 4, 17));
    QCOMPARE(Presence::timeStamp(when, QLocale(QLocale::German, QLocale::Germany)),
             u"21:04:17 09.12.2003"_s);
    // The name is compared exactly: neither another letter case nor a trailing blank is accepted.
    QVERIFY(Presence::isOwner(u"Tavik"_s));
    QVERIFY(!Presence::isOwner(u"tavik"_s));
    QVERIFY(!Presence::isOwner(u"Tavik "_s));
}

void TestPresence::displayList_data() {
    QTest::addColumn<QString>("names");
    QTest::addColumn<QString>("shown");
    // U+2068 opens an isolate whose direction follows its first strong character, and U+2069
    // closes it. As soon as one entry has right-to-left text, all entries are wrapped, also those
    // written left to right.
    const QString fsi = QChar(0x2068);
    const QString pdi = QChar(0x2069);

    QTest::newRow("left to right only, as it is") << u" anna | bob "_s << u"anna | bob"_s;
    // U+200F is itself a right-to-left character, but it is dropped and never shown, so it does
    // not cause the entries to be isolated.
    QTest::newRow("bidirectional controls dropped")
        << u"\u202Eanna | b\u2066o\u200Fb\u202C"_s << u"anna | bob"_s;
    // Two Hebrew names would otherwise swap places, and carry the separator along.
    QTest::newRow("right-to-left names isolated, each on its own")
        << u"anna | \u05E9\u05E8\u05D4 | \u05D3\u05DF | bob"_s
        << fsi + u"anna"_s + pdi + u" | "_s + fsi + u"\u05E9\u05E8\u05D4"_s + pdi + u" | "_s + fsi +
               u"\u05D3\u05DF"_s + pdi + u" | "_s + fsi + u"bob"_s + pdi;
    QTest::newRow("an override cannot reach past its entry")
        << u"\u05D3\u05DF\u202E | bob"_s
        << fsi + u"\u05D3\u05DF"_s + pdi + u" | "_s + fsi + u"bob"_s + pdi;
    // The letter takes two UTF-16 units, and neither half tells a direction by itself. The pair
    // has to be put together before it can be recognized as right to left.
    QTest::newRow("Arabic beyond the basic plane")
        << u"anna | \U0001EE00"_s << fsi + u"anna"_s + pdi + u" | "_s + fsi + u"\U0001EE00"_s + pdi;
}

void TestPresence::displayList() {
    QFETCH(QString, names);
    QFETCH(QString, shown);
    const QString page = u"online now: 9 |"_s + names + u"</font>"_s;
    QCOMPARE(readRoom(page.toUtf8(), "text/html; charset=utf-8", QStringList()).list(), shown);
}

void TestPresence::hiddenCharactersByCategory_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    // A name written right to left has every entry of the summary isolated.
    QTest::addColumn<bool>("isolated");
    const QString arabicName = u"\u0639\u0644\u064A"_s;
    const QString hebrewName = u"\u05D3\u05DF"_s;

    QTest::newRow("U+061C ARABIC LETTER MARK dropped")
        << arabicName + u"\u061C"_s << arabicName << true;
    // The text layout breaks a line at either separator, and U+2029 would also end the isolate.
    QTest::newRow("U+2028 LINE SEPARATOR cannot add a row")
        << u"bob\u2028online now:  999 people"_s << u"bobonline now:  999 people"_s << false;
    QTest::newRow("U+2029 PARAGRAPH SEPARATOR cannot end an isolate")
        << hebrewName + u"\u2029x"_s << hebrewName + u"x"_s << true;
    // The mark is at the very start of the name, where trimming does not take it off because it is
    // not a blank.
    QTest::newRow("U+200E LEFT-TO-RIGHT MARK dropped") << u"\u200Ebob"_s << u"bob"_s << false;
    QTest::newRow("U+202E RIGHT-TO-LEFT OVERRIDE dropped")
        << u"bob\u202Eevil"_s << u"bobevil"_s << false;
    QTest::newRow("U+2066 LEFT-TO-RIGHT ISOLATE dropped") << u"b\u2066ob"_s << u"bob"_s << false;
    QTest::newRow("U+FEFF ZERO WIDTH NO-BREAK SPACE dropped")
        << u"bo\uFEFFb"_s << u"bob"_s << false;
    QTest::newRow("U+00AD SOFT HYPHEN dropped") << u"jo\u00ADhann"_s << u"johann"_s << false;
    // The character is a surrogate pair, and both halves have to go; a half left behind would show
    // as a broken character.
    QTest::newRow("a tag character beyond the basic plane dropped")
        << u"bob\U000E0041"_s << u"bob"_s << false;
    // A woman technologist: woman, ZERO WIDTH JOINER, laptop.
    const QString technologist = u"\U0001F469\u200D\U0001F4BB"_s;
    // The joiner is a format character like the ones dropped above, but without it the sequence
    // falls apart into two separate pictures.
    QTest::newRow("ZWJ inside an emoji sequence kept")
        << u"bob "_s + technologist << u"bob "_s + technologist << false;
    // Alireza, written with ZERO WIDTH NON-JOINER between its two parts.
    const QString alireza = u"\u0639\u0644\u06CC\u200C\u0631\u0636\u0627"_s;
    // Dropping this one would join letters that Persian spelling keeps apart. The name is written
    // right to left, so the entries are isolated as well.
    QTest::newRow("ZWNJ in a Persian name kept") << alireza << alireza << true;
}

// What a name from the page shows as in the friends list, the summary and the arrival notice.
void TestPresence::hiddenCharactersByCategory() {
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QFETCH(bool, isolated);
    const QStringList entries{u"anna"_s, name, u"carl"_s};
    // The roster has the name with its hidden characters still in it, and it is found on the page
    // that way. They are dropped for display, not for the comparison.
    const auto presence = rosterOf({name});
    // In the row with U+2028 the name holds the marker text "online now:" again. The line still
    // has three entries, so a marker inside a name is plain text and does not start the line anew.
    const PresenceUpdate result = matchOf(entries, *presence);
    QCOMPARE(result.friendLines, QStringList{shown});

    const QString list = roomOf(entries).list();
    QString expected = u"anna | "_s + shown + u" | carl"_s;
    if (isolated)
        expected = u"\u2068anna\u2069 | \u2068"_s + shown + u"\u2069 | \u2068carl\u2069"_s;
    QCOMPARE(list, expected);
    // The count line, a blank line, the list, a blank line and the stamp: nothing breaks a line
    // but the summary's own line feeds.
    const QString summary = Presence::summary(result.count, list, u"t"_s);
    QCOMPARE(summary.split(u'\n'),
             (QStringList{u"Online now:  3 people"_s, {}, expected, {}, u"t"_s}));

    // QCOMPARE leaves the test at a mismatch, so first() is reached only after the friend's line
    // was found above.
    QCOMPARE(arrivalSummary({result.online.first().shownName}), shown + u" is in the chat"_s);
}

void TestPresence::listText_data() {
    QTest::addColumn<QString>("names");
    QTest::addColumn<QString>("text");

    QTest::newRow("evenly separated") << u" Anna | bob_7 | chris"_s << u"anna | bob_7 | chris"_s;
    // Missing, double and tab blanks around the bars all come out as the same " | ".
    QTest::newRow("uneven blanks")
        << u"anna|bob  |\tchris |  dana "_s << u"anna | bob | chris | dana"_s;
    QTest::newRow("even and uneven stretches") << u" anna | bob |chris | dana | eli|fenja"_s
                                               << u"anna | bob | chris | dana | eli | fenja"_s;
    // The last piece is a single blank and counts as an entry, so the list ends with a separator
    // and nothing behind it.
    QTest::newRow("blank entries kept") << u" anna |  | bob | "_s << u"anna |  | bob | "_s;
    // The tabs stand just where an evenly separated line has its spaces. Looking at the distance
    // between names and bars is not enough: the characters there must be checked, or tabs would
    // get into the list.
    QTest::newRow("tabs where the spaces would be")
        << u" anna\t|\tbob | chris"_s << u"anna | bob | chris"_s;
    QTest::newRow("one entry") << u"  anna  "_s << u"anna"_s;
}

void TestPresence::listText() {
    QFETCH(QString, names);
    QFETCH(QString, text);
    const QString page = u"online now: 9 |"_s + names + u"</font>"_s;
    const RoomReading room = readRoom(page.toUtf8(), "text/html; charset=utf-8", QStringList());
    QVERIFY(room.hasLine());
    QCOMPARE(room.list(), text);
}

void TestPresence::timeStampHasNoTimeZone_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::newRow("C") << QLocale::c();
    QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany);
    QTest::newRow("fr_FR") << QLocale(QLocale::French, QLocale::France);
}

void TestPresence::timeStampHasNoTimeZone() {
    QFETCH(QLocale, locale);
    // The time carries a zone of its own, so a locale format that includes the zone would have
    // something to print.
    const QDateTime when(QDate(2003, 12, 9), QTime(21, 4, 17),
                         QTimeZone(u"Europe/Berlin"_s.toLatin1()));
    const QString stamp = Presence::timeStamp(when, locale);
    // The date has the same form in each of the four locales; the time in front of it follows the
    // locale.
    QVERIFY2(stamp.endsWith(u" 09.12.2003"_s), qPrintable(stamp));
    // The hour is left out of the check, since a locale with a twelve-hour clock writes 9 where
    // another writes 21. Minutes and seconds are the same in both.
    QVERIFY2(stamp.contains(u"04"_s) && stamp.contains(u"17"_s), qPrintable(stamp));
    QVERIFY2(!stamp.contains(u"CET"_s) && !stamp.contains(u"Berlin"_s) &&
                 !stamp.contains(u"Europe"_s),
             qPrintable(stamp));
    // The next poll's day, and the locale's own format again.
    QCOMPARE(Presence::timeStamp(when.addDays(1), locale), stamp.chopped(10) + u"10.12.2003"_s);
}

// The rows follow the ways to an encoding: the charset of the header, then one named in the page's
// head, then UTF-8 if the bytes are valid as such, and Windows-1252 for the rest.
void TestPresence::decode_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("text");

    QTest::newRow("header charset")
        << QByteArray("J\xF6rg") << QByteArray("text/html; charset=ISO-8859-1") << u"Jörg"_s;
    QTest::newRow("header charset quoted")
        << QByteArray("J\xC3\xB6rg") << QByteArray("text/html; charset=\"utf-8\"") << u"Jörg"_s;
    // The header names no charset, so the tag decides. The tag stays in the decoded text, and 0x80
    // becomes the euro sign.
    QTest::newRow("meta charset") << QByteArray("<meta charset=\"windows-1252\">J\xF6rg \x80")
                                  << QByteArray("text/html")
                                  << u"<meta charset=\"windows-1252\">Jörg €"_s;
    QTest::newRow("no charset, valid UTF-8")
        << QByteArray("J\xC3\xB6rg") << QByteArray() << u"Jörg"_s;
    // 0xF6 cannot occur in UTF-8, so the page is read as Windows-1252, where 0x93 and 0x94 are the
    // curly quotation marks.
    QTest::newRow("no charset, 8-bit")
        << QByteArray("J\xF6rg \x93x\x94") << QByteArray() << u"Jörg “x”"_s;
    // As browsers read it: the web's "Latin-1" is Windows-1252.
    QTest::newRow("Latin-1 label")
        << QByteArray("\x80 \xE9") << QByteArray("text/html; charset=ISO-8859-1") << u"€ é"_s;
    // Most of a page is ASCII, which is widened many bytes at a time; what follows reads as in
    // one pass.
    const QByteArray ascii(40, 'a');
    const QString wide(40, u'a');
    QTest::newRow("UTF-8 after a long ASCII run")
        << ascii + "J\xC3\xB6rg" << QByteArray("text/html; charset=utf-8") << wide + u"Jörg"_s;
    // U+FEFF marks the encoding only as the first character of the page. Here 40 letters come
    // before it, so it stays in the text, as it must if the run of ASCII is decoded apart from the
    // rest.
    QTest::newRow("a BOM after ASCII is text")
        << ascii + "\xEF\xBB\xBF\xC3\xB6" << QByteArray("text/html; charset=utf-8")
        << wide + u"\uFEFFö"_s;
    QTest::newRow("a BOM at the start is not")
        << "\xEF\xBB\xBF" + ascii << QByteArray("text/html; charset=utf-8") << wide;
    // The byte that rules out UTF-8 comes after 40 good ones. The encoding changes for the page
    // without losing or doubling what came before.
    QTest::newRow("no charset, 8-bit after a long ASCII run")
        << ascii + "J\xF6rg" << QByteArray() << wide + u"Jörg"_s;
    // A label nobody knows is treated as if there were none, and the valid UTF-8 is recognized
    // from the bytes.
    QTest::newRow("unknown charset falls through")
        << QByteArray("J\xC3\xB6rg") << QByteArray("text/html; charset=x-nonsense") << u"Jörg"_s;

    // Legacy encodings read alike on Linux (ICU) and Windows (the system's code pages).
    QTest::newRow("windows-1251") << QByteArray("\xC1\xEE\xF0\xE8\xF1")
                                  << QByteArray("text/html; charset=windows-1251") << u"Борис"_s;
    QTest::newRow("koi8-r in the page's head")
        << QByteArray("<meta charset=koi8-r>\xE2\xCF\xD2\xC9\xD3") << QByteArray("text/html")
        << u"<meta charset=koi8-r>Борис"_s;
    QTest::newRow("ibm866") << QByteArray("\x81\xAE\xE0\xA8\xE1")
                            << QByteArray("text/html; charset=cp866") << u"Борис"_s;
    // The literal is in two parts because a hex escape takes in every hex digit that follows, and
    // "d" is one: "\xF3d" would be read as a single escape.
    QTest::newRow("iso-8859-2") << QByteArray("\xA3\xF3"
                                              "d\xBC")
                                << QByteArray("text/html; charset=iso-8859-2") << u"Łódź"_s;
    // As browsers read it: ISO-8859-9 is Windows-1254, which has the euro sign.
    QTest::newRow("iso-8859-9 read as windows-1254")
        << QByteArray("\xDE\xFCkr\xFC \x80") << QByteArray("text/html; charset=ISO-8859-9")
        << u"Şükrü €"_s;
    QTest::newRow("shift_jis") << QByteArray("\x82\xB3\x82\xAD\x82\xE7")
                               << QByteArray("text/html; charset=Shift_JIS") << u"さくら"_s;
    QTest::newRow("euc-jp") << QByteArray("\xA4\xB5\xA4\xAF\xA4\xE9")
                            << QByteArray("text/html; charset=euc-jp") << u"さくら"_s;
    QTest::newRow("gb2312 read as gbk")
        << QByteArray("\xD5\xC5\xCE\xB0") << QByteArray("text/html; charset=gb2312") << u"张伟"_s;
    QTest::newRow("big5") << QByteArray("\xB3\xAF\xAC\xFC") << QByteArray("text/html; charset=big5")
                          << u"陳美"_s;
    QTest::newRow("euc-kr") << QByteArray("\xB1\xE8\xB9\xCE\xC1\xD8")
                            << QByteArray("text/html; charset=euc-kr") << u"김민준"_s;
    QTest::newRow("macintosh") << QByteArray("J\x9Arg") << QByteArray("text/html; charset=mac")
                               << u"Jörg"_s;
}

void TestPresence::decode() {
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, text);
    QCOMPARE(decodePage(body, contentType), text);
}

// "entries" counts the pieces that are not empty, as in a reading, and "rightToLeft" tells whether
// text that is shown runs from right to left. The expected lower-casing has no column, since the
// test takes it from QString::toLower.
void TestPresence::lowerCasingAsQt_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("entries");
    QTest::addColumn<bool>("rightToLeft");
    const QString lowLone = QChar(0xDC00);
    const QString highLone = QChar(0xD800);

    QTest::newRow("ASCII with empty pieces") << u"|Anna | BOB|x||"_s << qsizetype(3) << false;
    // Ten times 13 characters and 3 more make 133, with capitals in every stretch and a last piece
    // that ends the text.
    QTest::newRow("longer than the blocks of the fast path")
        << u"Guest00001 | "_s.repeated(10) + u"ZED"_s << qsizetype(11) << false;
    QTest::newRow("Latin, Greek and Cyrillic")
        << u"Jörg | ΣΟΦΙΑ | БОРИС"_s << qsizetype(3) << false;
    QTest::newRow("beyond the basic plane") << u"\U00010400 | X"_s << qsizetype(2) << false;
    // The sign is outside ASCII, but its small letter is the ASCII "k". The ascii result is about
    // the text as it came in, so it must be false here although the lower-cased text is plain
    // ASCII.
    QTest::newRow("Kelvin sign to ASCII") << u"\u212A|k"_s << qsizetype(2) << false;
    QTest::newRow("a lone surrogate before any change stays")
        << lowLone + u"abc|Def"_s << qsizetype(2) << false;
    QTest::newRow("a lone surrogate after a change turns into U+FFFD")
        << u"Abc"_s + lowLone + u"|x"_s + highLone + u"y"_s << qsizetype(2) << false;
    QTest::newRow("high surrogates ending the text stay")
        << u"Abc"_s + highLone + highLone << qsizetype(1) << false;
    QTest::newRow("written right to left") << u"ANNA | \u05D3\u05DF"_s << qsizetype(2) << true;
    // U+200F and U+061C are right-to-left characters, but neither is shown, so they must not set
    // the flag. The second entry still counts, as it is not empty.
    QTest::newRow("a right-to-left mark alone is hidden")
        << u"\u200FANNA | \u061C"_s << qsizetype(2) << false;
    QTest::newRow("Arabic beyond the basic plane") << u"x|\U0001EE00"_s << qsizetype(2) << true;
    QTest::newRow("bars only") << u"|||"_s << qsizetype(0) << false;
    QTest::newRow("empty") << u""_s << qsizetype(0) << false;
}

// The names part lower-cased in place is what QString::toLower makes of it, surrogates and all.
void TestPresence::lowerCasingAsQt() {
    QFETCH(QString, text);
    QFETCH(qsizetype, entries);
    QFETCH(bool, rightToLeft);
    QString lowered = text;
    // The text is changed in place. data() first detaches the string from the one it shares its
    // characters with, so text keeps its capitals for the comparisons below. QChar and char16_t
    // have the same layout, and the length is in UTF-16 units.
    const TextScan::NamesScan scan =
        TextScan::lowerNames(reinterpret_cast<char16_t*>(lowered.data()), lowered.size());
    // -1 means that no character needed more room than it had, so the whole text was processed.
    QCOMPARE(scan.growsAt, -1);
    QCOMPARE(lowered, text.toLower());
    QCOMPARE(scan.entries, entries);
    QCOMPARE(scan.rightToLeft, rightToLeft);
    QCOMPARE(scan.ascii,
             std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; }));

    // Where lower-casing grows the text, the scan stops with what it did right so far.
    QString grows = text + u"İ"_s + text;
    const TextScan::NamesScan stopped =
        TextScan::lowerNames(reinterpret_cast<char16_t*>(grows.data()), grows.size());
    // Lower-cased, "İ" takes two units where it had one, which cannot be done in place. The scan
    // reports its index, here the length of the text in front of it, or 0 in the row with empty
    // text.
    QCOMPARE(stopped.growsAt, text.size());
    // The part in front was lower-cased in place by the scan, so lower-casing it once more must
    // change nothing.
    QCOMPARE(grows.first(text.size()), grows.toLower().first(text.size()));
}

void TestPresence::lowerCasingEveryCharacterAsQt() {
    QString text;
    qsizetype characters = 0;
    for (char32_t c = 1; c <= 0x10FFFF; ++c) {
        // U+0130 makes the text longer (see above); surrogates stand alone in other rows.
        if (c == 0x130 || (c >= 0xD800 && c < 0xE000) || c == u'|')
            continue;
        text += QChar::fromUcs4(c);
        // With a bar behind it each character is an entry by itself, which keeps its neighbours
        // from affecting how it is lower-cased and makes the entry count a check too.
        text += u'|';
        ++characters;
    }
    QString lowered = text;
    const TextScan::NamesScan scan =
        TextScan::lowerNames(reinterpret_cast<char16_t*>(lowered.data()), lowered.size());
    QCOMPARE(scan.growsAt, -1);
    // 1,114,111 code points from U+0001 on, less 2048 surrogates, the bar and U+0130, are
    // 1,112,061 entries.
    QCOMPARE(scan.entries, characters);
    QVERIFY(lowered == text.toLower());
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file has to be included
// below because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestPresence)
#include "tst_presence.moc"

// The two rules per friend, "Mute" and "Tell me even when quiet": what an arrival sets off under
// them, their file, and their context menu on the friends panel's and the Seen window's rows.
#include "history/historysnapshot.h"
#include "history/presencehistory.h"
#include "notify/donotdisturb.h"
#include "notify/quiet.h"
#include "roster/friendrules.h"
#include "roster/rulesfile.h"
#include "support/httpserver.h"
#include "support/standindonotdisturb.h"
#include "support/tavikfixture.h"
#include "support/tempdir.h"
#include "support/unreadablefile.h"
#include "ui/friend/tframe2.h"
#include "ui/rulesmenu.h"
#include "ui/seenrow.h"
#include "ui/seenwindow.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString Page = u"/chat/index.html"_s;
const QString RulesName = QString::fromUtf16(RulesFile::FileName);

// A program over a folder of its own, polling the test server.
struct Session {
    // Writes the folder and makes the program but does not start it. Tests use the time before
    // start() to put something damaged in a file's place. With no rules given there is no rules
    // file at all, which is not the same as an empty one.
    explicit Session(const QByteArray& friends, const QByteArray& rules = {}) {
        temp.write(u"friends.txt"_s, friends);
        if (!rules.isEmpty())
            temp.write(RulesName, rules);
        make();
    }
    void make() {
        TavikServices services = testServices(observed, temp.dir(), server.url(Page));
        // The lambda holds this, so a Session has to stay where it was made.
        services.doNotDisturb = [this] { return std::make_unique<StandInDoNotDisturb>(dnd); };
        tavik = std::make_unique<TavikCore>(std::move(services));
        // The window comes from the program just made, so it is fetched anew each time; a window
        // or menu pointer from before restart() no longer holds.
        window = tavik->window();
    }
    // As when the program ends and starts again over the same folder.
    void restart() {
        // Taken down first on purpose. Assigning the new program over the old one in make() would
        // build the second while the first still ran on the same folder. What observed has
        // gathered is kept, so notices from before and after a restart add up.
        tavik.reset();
        make();
    }

    bool start(const QByteArray& presenceLine) {
        server.setPresence(Page, presenceLine);
        // Counted before the program is started, so that the request it sends cannot slip in ahead
        // of the count. The server's answer is set before that for the same reason.
        const qsizetype before = server.requests().size();
        tavik->start();
        return waitForPoll(before + 1);
    }
    bool poll(const QByteArray& presenceLine) {
        server.setPresence(Page, presenceLine);
        const qsizetype before = server.requests().size();
        window->Button1->click();
        return waitForPoll(before + 1);
    }
    bool waitForPoll(qsizetype requests) {
        // Both conditions are needed. The server has the request before the program has dealt with
        // the reply, and polling() may be false simply because the poll has not begun. False comes
        // back after ten seconds without both.
        return QTest::qWaitFor(
            [&] { return server.requests().size() >= requests && !tavik->polling(); }, 10000);
    }

    // Chooses one of the friend's rules in the friends panel's menu, as a click would.
    void choose(const QString& name, int entry) {
        RulesMenu* menu = window->friendsPanel()->rulesMenu();
        menu->popupFor(name, {});
        // Triggering a checkable entry switches it over, so choosing the same one twice takes the
        // rule off again. trigger() leaves the menu open, hence the close() after it.
        menu->actions().at(entry)->trigger();
        menu->close();
    }
    // The rules in the file, without its comment.
    QStringList rulesInFile() const {
        // Splits at CR LF only, so a file written with bare line feeds would come back as one long
        // line and fail the comparison.
        QStringList lines = QString::fromUtf8(temp.read(RulesName)).split(u"\r\n"_s);
        lines.removeIf([](const QString& line) { return line.isEmpty() || line.startsWith(u'#'); });
        return lines;
    }
    QString status() const { return window->Label5->accessibleName(); }

    Observed observed;
    bool dnd = false;
    TempDir temp;
    HttpServer server;
    // Declared after the folder, the server and the records it works with, so it is destroyed
    // before them.
    std::unique_ptr<TavikCore> tavik;
    TTavik* window = nullptr;
};

// Positions in the menu's list of actions, as choose() uses them. contextMenuOnBothLists()
// compares the texts in that order, so a reordered menu shows up there.
enum Entry { MuteEntry = 0, TellWhenQuietEntry = 1 };

enum class QuietFrom { None, Tray, Desktop };

} // namespace

// Lets the enum stand in a column of test data. It is placed outside the unnamed namespace because
// the macro specialises a Qt template, which has to happen at global scope.
Q_DECLARE_METATYPE(QuietFrom)

class TestRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void arrivalsAgainstRules_data();
    void arrivalsAgainstRules();
    void aMutedFriendIsStillShownAndRecorded();

    void rulesAreKeptAtOnceAndReadBackAfterARestart();
    void rulesFileReadsAsWritten_data();
    void rulesFileReadsAsWritten();
    void rulesGoWithTheirFriend_data();
    void rulesGoWithTheirFriend();
    void damagedRulesFileIsNamedAndHoldsNoRules_data();
    void damagedRulesFileIsNamedAndHoldsNoRules();
    void ruleThatCannotBeKeptStillHolds();

    void contextMenuOnBothLists_data();
    void contextMenuOnBothLists();
};

void TestRules::arrivalsAgainstRules_data() {
    // Each arrival as "name", with ":mute", ":tell" or both.
    QTest::addColumn<QStringList>("arrivals");
    QTest::addColumn<QuietFrom>("quiet");
    QTest::addColumn<bool>("owner");
    // The chime sounds once for a whole dispatch, not once per friend: the rows with two or three
    // arrivals still expect 1.
    QTest::addColumn<int>("chimes");
    // The friends the notice names, joined with ", "; none when empty.
    QTest::addColumn<QString>("notice");
    QTest::addColumn<bool>("critical");
    QTest::addColumn<QStringList>("mails");

    QTest::newRow("a muted friend: no chime, no notice")
        << QStringList{u"anna:mute"_s} << QuietFrom::None << false << 0 << QString() << false
        << QStringList{};
    QTest::newRow("a muted and an unmuted friend: one chime, the unmuted one named")
        << QStringList{u"anna:mute"_s, u"bob"_s} << QuietFrom::None << false << 1 << u"bob"_s
        << false << QStringList{};
    QTest::newRow("quiet from the tray: only the let-through friend, critical")
        << QStringList{u"anna"_s, u"bob:tell"_s, u"carl"_s} << QuietFrom::Tray << false << 1
        << u"bob"_s << true << QStringList{};
    QTest::newRow("the desktop's do-not-disturb: only the let-through friend, critical")
        << QStringList{u"anna"_s, u"bob:tell"_s} << QuietFrom::Desktop << false << 1 << u"bob"_s
        << true << QStringList{};
    QTest::newRow("quiet and nobody let through: nothing")
        << QStringList{u"anna"_s, u"bob"_s} << QuietFrom::Tray << false << 0 << QString() << false
        << QStringList{};
    // One notice names everybody who arrived, and a single let-through friend makes all of it
    // critical, even when it is not quiet. Bob's rule thus raises the notice that names anna too.
    QTest::newRow("not quiet: everyone unmuted, critical for the let-through friend")
        << QStringList{u"anna"_s, u"bob:tell"_s} << QuietFrom::None << false << 1 << u"anna, bob"_s
        << true << QStringList{};
    QTest::newRow("both rules while quiet: mute wins")
        << QStringList{u"anna:mute:tell"_s} << QuietFrom::Tray << false << 0 << QString() << false
        << QStringList{};
    QTest::newRow("both rules, not quiet: mute wins")
        << QStringList{u"anna:mute:tell"_s, u"bob"_s} << QuietFrom::None << false << 1 << u"bob"_s
        << false << QStringList{};
    QTest::newRow("the owner's mail for a muted friend still goes")
        << QStringList{u"anna:mute"_s, u"bob"_s} << QuietFrom::None << true << 1 << u"bob"_s
        << false << QStringList{u"anna in chat now!"_s, u"bob in chat now!"_s};
    // The two paths part here. Mute keeps anna out of the notice in spite of her other rule, and
    // quiet keeps carl out, but the owner gets a mail for each of the three.
    QTest::newRow("the owner's mails while quiet, let through or not")
        << QStringList{u"anna:mute:tell"_s, u"bob:tell"_s, u"carl"_s} << QuietFrom::Desktop << true
        << 1 << u"bob"_s << true
        << QStringList{u"anna in chat now!"_s, u"bob in chat now!"_s, u"carl in chat now!"_s};
}

void TestRules::arrivalsAgainstRules() {
    QFETCH(QStringList, arrivals);
    QFETCH(QuietFrom, quiet);
    QFETCH(bool, owner);
    QFETCH(int, chimes);
    QFETCH(QString, notice);
    QFETCH(bool, critical);
    QFETCH(QStringList, mails);

    Observed observed;
    CountingChime chime(observed);
    RecordingMailer mailer(observed);
    RecordingNotifier notifier(observed);
    MailSettings mail;
    mail.senderPrefix = u"notice-"_s;
    mail.domain = u"example.org"_s;
    mail.recipient = u"arrivals@example.org"_s;
    ArrivalDispatcher dispatcher(&chime, &mailer, mail);
    dispatcher.setNotifier(&notifier);
    bool dnd = quiet == QuietFrom::Desktop;
    Quiet quietness([&] { return observed.now; }, [&] { return observed.uptime; },
                    std::make_unique<StandInDoNotDisturb>(dnd), 1min);
    if (quiet == QuietFrom::Tray)
        quietness.quietFor(1h);
    // The dispatcher gets a question to ask, not an answer: whether it is quiet is settled when
    // dispatch() runs.
    dispatcher.setQuiet([&] { return quietness.isQuiet(); });

    QList<FriendOnline> given;
    for (const QString& arrival : arrivals) {
        // "anna:mute:tell" becomes three pieces: the first is the name, and each flag is true if
        // its word is among them, in any order. The size of the list before the append gives the
        // friends their positions 0, 1, 2.
        const QStringList parts = arrival.split(u':');
        given.append({given.size(), parts[0], parts[0], true, parts.contains(u"mute"_s),
                      parts.contains(u"tell"_s)});
    }
    const QStringList failures =
        dispatcher.dispatch(given, observed.now, u"21:04:17 09.12.2003"_s, owner, u"Tavik"_s);
    QCOMPARE(failures, QStringList());
    QCOMPARE(observed.chimes, chimes);
    // With the column empty there must be no notice whatever; one with an empty text would be a
    // list of one and fail.
    QCOMPARE(observed.notices, notice.isEmpty() ? QStringList() : QStringList{notice});
    if (!notice.isEmpty())
        QCOMPARE(observed.noticesUrgency.constFirst(),
                 critical ? ArrivalNotifier::Urgency::Critical : ArrivalNotifier::Urgency::Normal);
    // Mails are waited for, while the chime and the notice have to be there as soon as dispatch()
    // returns. Their order counts as well.
    QTRY_COMPARE(observed.mailedTo, mails);
}

void TestRules::aMutedFriendIsStillShownAndRecorded() {
    Session s("anna\r\nbob\r\n", "mute anna\r\n");
    QVERIFY(s.start("Online now: 2 | anna | bob"));
    // The rule read from the file shows its effect here, and only here: the label, the roster and
    // the history checked below all still have anna.
    QCOMPARE(s.observed.notices, QStringList{u"bob"_s});
    QCOMPARE(s.window->Label2->text(), u"anna\nbob\n"_s);
    QCOMPARE(s.tavik->presence().roster().state(0), u"on"_s);
    QCOMPARE(s.tavik->presence().shownNamesOnline(), (QStringList{u"anna"_s, u"bob"_s}));
    QStringList arrived;
    for (const HistorySnapshot::Arrival& arrival : s.tavik->history()->snapshot().latestArrivals())
        arrived.append(arrival.name);
    QVERIFY2(arrived.contains(u"anna"_s), qPrintable(arrived.join(u", "_s)));
}

void TestRules::rulesAreKeptAtOnceAndReadBackAfterARestart() {
    // Two friends that differ only in case, so that one rule has to serve both rows.
    Session s("anna\r\nAnna\r\nbob\r\ncarl\r\n");
    QVERIFY(s.start("Online now: 0"));
    QVERIFY(!s.temp.exists(RulesName));

    // Kept as soon as chosen, by the name as it is matched: "Anna" and "anna" share it.
    s.choose(u"Anna"_s, MuteEntry);
    QCOMPARE(s.rulesInFile(), QStringList{u"mute anna"_s});
    s.choose(u"bob"_s, TellWhenQuietEntry);
    s.choose(u"carl"_s, MuteEntry);
    s.choose(u"carl"_s, MuteEntry);
    // carl was chosen twice, on and off again, and leaves no line behind. Bob's rule is the second
    // kind, written with its own word.
    QCOMPARE(s.rulesInFile(), (QStringList{u"mute anna"_s, u"tell-when-quiet bob"_s}));
    QCOMPARE(s.temp.read(u"friends.txt"_s), QByteArray("anna\r\nAnna\r\nbob\r\ncarl\r\n"));
    QCOMPARE(s.status(), u"Status: OK"_s);

    s.restart();
    QVERIFY(s.start("Online now: 0"));
    s.tavik->quiet()->quietFor(1h);
    // All four arrive while it is quiet. anna and Anna are muted by the one rule read back, carl
    // has none and is held back by the quiet, so bob alone is told of. The first run had nobody
    // online, so this is the only notice of both runs.
    QVERIFY(s.poll("Online now: 4 | anna | Anna | bob | carl"));
    QCOMPARE(s.observed.notices, QStringList{u"bob"_s});
    QCOMPARE(s.observed.noticesUrgency, QList{ArrivalNotifier::Urgency::Critical});
    RulesMenu* menu = s.window->friendsPanel()->rulesMenu();
    // A third spelling, one that is not even in friends.txt, still finds the rule.
    menu->popupFor(u"ANNA"_s, {});
    QVERIFY(menu->muteAction()->isChecked());
    QVERIFY(!menu->tellWhenQuietAction()->isChecked());
    menu->close();
}

void TestRules::rulesFileReadsAsWritten_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("muted");
    QTest::addColumn<QStringList>("toldWhenQuiet");
    QTest::newRow("as tavik writes it")
        << QByteArray("# a comment\r\nmute anna\r\ntell-when-quiet anna\r\nmute bob\r\n")
        << QStringList{u"anna"_s, u"bob"_s} << QStringList{u"anna"_s};
    // No row of this sort would come from the program itself: the last line has no end, one line
    // is only spaces, and the first word follows directly on the byte order mark, which must not
    // be taken for a piece of it.
    QTest::newRow("by hand: any case, LF, blank lines, a byte order mark")
        << QByteArray("\xEF\xBB\xBFmute Anna\n\n  \ntell-when-quiet BOB") << QStringList{u"anna"_s}
        << QStringList{u"bob"_s};
    // One space ends the keyword and what follows is the name as it stands, so "mute" with two
    // spaces gives a name that begins with a space. The second name is found through its capitals,
    // so ignoring case has to work beyond ASCII.
    QTest::newRow("names with spaces and letters beyond ASCII")
        << QByteArray("mute  anna maria\r\nmute j\xC3\xB6rg\r\n")
        << QStringList{u" anna maria"_s, u"J\u00d6RG"_s} << QStringList{};
    QTest::newRow("an empty file") << QByteArray("") << QStringList{} << QStringList{};
}

void TestRules::rulesFileReadsAsWritten() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, muted);
    QFETCH(QStringList, toldWhenQuiet);
    TempDir temp;
    temp.write(RulesName, file);
    const FriendRules rules = RulesFile::read(temp.dir());
    for (const QString& name : muted)
        QVERIFY2(rules.of(name).mute, qPrintable(name));
    for (const QString& name : toldWhenQuiet)
        QVERIFY2(rules.of(name).tellWhenQuiet, qPrintable(name));
    // carl is in none of the files: a name without a line gets neither rule.
    QVERIFY(!rules.of(u"carl"_s).mute && !rules.of(u"carl"_s).tellWhenQuiet);
    // Written again, it reads back the same.
    RulesFile::write(rules, temp.dir());
    // What is written need not match the file byte for byte, as case, comments and blank lines may
    // differ. The rules read from it must be equal.
    QCOMPARE(RulesFile::read(temp.dir()), rules);
}

void TestRules::rulesGoWithTheirFriend_data() {
    QTest::addColumn<QByteArray>("friends");
    // Friends added in the panel and saved; none: nothing is saved.
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("kept");

    QTest::newRow("a friend still there in another case keeps the rule")
        << QByteArray("Anna\r\nbob\r\n") << QStringList{}
        << QStringList{u"mute anna"_s, u"tell-when-quiet bob"_s};
    // Bob's rule goes because nobody in the file answers to it any more. In the row above "Anna"
    // still answers to "mute anna", so both lines stay.
    QTest::newRow("a friend taken out of friends.txt by hand loses it at the next start")
        << QByteArray("anna\r\n") << QStringList{} << QStringList{u"mute anna"_s};
    // friends.txt too large to read: the roster starts empty, and the rules stay until a roster
    // is saved over it.
    QTest::newRow("a friends file that cannot be read keeps them until one is saved")
        << QByteArray() << QStringList{u"bob"_s} << QStringList{u"tell-when-quiet bob"_s};
}

void TestRules::rulesGoWithTheirFriend() {
    QFETCH(QByteArray, friends);
    QFETCH(QStringList, added);
    QFETCH(QStringList, kept);
    const QByteArray rules = "mute anna\r\ntell-when-quiet bob\r\n";
    // An empty friends column marks the row with the unreadable file. The session still begins
    // with a proper one, which is blown up below before the program starts.
    Session s(friends.isEmpty() ? QByteArray("anna\r\n") : friends, rules);
    if (friends.isEmpty()) {
        QFile tooLarge(s.temp.path(u"friends.txt"_s));
        QVERIFY(tooLarge.resize(65 * 1024 * 1024));
        // The start says why and waits for the timer's poll.
        s.tavik->start();
        QVERIFY2(s.status().contains(u"friends.txt"_s), qPrintable(s.status()));
        // A roster that came up empty because its file could not be read must not be taken for one
        // without friends, or every rule would be dropped here.
        QCOMPARE(s.temp.read(RulesName), rules);
    } else {
        QVERIFY(s.start("Online now: 0"));
    }
    if (!added.isEmpty()) {
        s.window->SpeedButton2->click();
        for (const QString& name : added) {
            s.window->TFrame21->Edit1->setText(name);
            s.window->TFrame21->Button3->click();
        }
        // Only this click saves. From then on the roster is bob alone, so his rule stays and
        // anna's goes.
        s.window->TFrame21->Button1->click();
    }
    QCOMPARE(s.rulesInFile(), kept);
    // Nothing dropped, nothing written.
    if (kept.size() == 2)
        QCOMPARE(s.temp.read(RulesName), rules);
}

void TestRules::damagedRulesFileIsNamedAndHoldsNoRules_data() {
    QTest::addColumn<QByteArray>("file");
    // A folder in the file's place, or a file this process may not read.
    QTest::addColumn<QString>("instead");
    QTest::addColumn<QString>("reason");
    QTest::newRow("bytes that are not UTF-8")
        << QByteArray("mute anna\r\nmute b\xF6\xFF\r\n") << QString()
        << u"Cannot read friend-rules.txt: it is not UTF-8 text"_s;
    // Lines count from one. The first line is a good rule, yet it does not hold either: one bad
    // line puts the whole file out of force.
    QTest::newRow("a line that is not a rule")
        << QByteArray("mute anna\r\nshout bob\r\n") << QString()
        << u"Cannot read friend-rules.txt: line 2 is not a rule"_s;
    QTest::newRow("a folder in its place")
        << QByteArray() << u"folder"_s
        << u"Cannot open friend-rules.txt: it is not a regular file"_s;
    if (UnreadableFile::Supported)
        QTest::newRow("no permission to read it")
            << QByteArray("mute anna\r\n") << u"unreadable"_s
            << u"Cannot open friend-rules.txt: Permission denied"_s;
}

void TestRules::damagedRulesFileIsNamedAndHoldsNoRules() {
    QFETCH(QByteArray, file);
    QFETCH(QString, instead);
    QFETCH(QString, reason);
    Session s("anna\r\nbob\r\n", file);
    // The place is free, since this row gave the session no rules to write. It has to be done
    // before start(), which is when the file is read.
    if (instead == u"folder"_s)
        QVERIFY(s.temp.dir().mkdir(RulesName));
    {
        // Lives only for the length of this block, so the file is unreadable during the start and
        // can be read again by the checks further down.
        std::unique_ptr<UnreadableFile> unreadable;
        if (instead == u"unreadable"_s)
            unreadable = std::make_unique<UnreadableFile>(s.temp.path(RulesName));
        // The first poll comes at once: it names the file as well.
        QVERIFY(s.start("Online now: 1 | anna"));
    }
    QVERIFY2(s.status().startsWith(u"Status: "_s + reason), qPrintable(s.status()));
    QVERIFY2(s.status().contains(u"until one is set"_s), qPrintable(s.status()));
    // No rules hold, and nothing else stops.
    QCOMPARE(s.observed.chimes, 1);
    // anna is told of although two of the files have "mute anna" in a sound line of their own, and
    // a third has it behind a refused permission.
    QCOMPARE(s.observed.notices, QStringList{u"anna"_s});
    QVERIFY(s.poll("Online now: 2 | anna | bob"));
    QCOMPARE(s.observed.notices, (QStringList{u"anna"_s, u"bob"_s}));
    QCOMPARE(s.status(), u"Status: OK"_s);
    s.window->SpeedButton2->click();
    s.window->TFrame21->Button1->click();
    // Saving the friends does not touch a rules file that could not be read; whatever its owner
    // wrote there is still to be rescued by hand.
    QCOMPARE(s.temp.read(RulesName), file);

    // A rule set now is kept in a whole new file.
    s.choose(u"bob"_s, MuteEntry);
    // A file cannot be put where a folder stands, so here the new rule is reported as not kept.
    if (instead == u"folder"_s) {
        QVERIFY2(s.status().startsWith(u"Status: Cannot create friend-rules.txt"_s),
                 qPrintable(s.status()));
        return;
    }
    // Only the new rule: nothing of the damaged file is carried over, not even its readable line.
    QCOMPARE(s.rulesInFile(), QStringList{u"mute bob"_s});
}

void TestRules::ruleThatCannotBeKeptStillHolds() {
    Session s("anna\r\nbob\r\n");
    QVERIFY(s.start("Online now: 0"));
    if (!FileSizeLimit::Supported)
        QSKIP("a write cannot be made to fail here: no per-process file size limit");
    {
        // "mute anna" with its line end takes 11 bytes, so a limit of 10 stops the write even
        // before any comment is counted. The block lifts the limit again before the poll, whose
        // own writes it would otherwise hit.
        FileSizeLimit limit(10);
        s.choose(u"anna"_s, MuteEntry);
    }
    QVERIFY2(s.status().startsWith(u"Status: Cannot write friend-rules.txt: "_s),
             qPrintable(s.status()));
    // A failed write leaves nothing half done under the real name, where the next start would read
    // it.
    QVERIFY(!s.temp.exists(RulesName));
    QVERIFY(s.poll("Online now: 2 | anna | bob"));
    // anna is held back all the same: the rule is in force in the running program, whether or not
    // the file took it.
    QCOMPARE(s.observed.notices, QStringList{u"bob"_s});
}

void TestRules::contextMenuOnBothLists_data() {
    QTest::addColumn<bool>("seenWindow");
    QTest::addColumn<QString>("how");
    // Two lists by four ways of asking make eight rows, named like "Seen window, Menu key".
    for (const auto& [seenWindow, list] :
         {std::pair{false, "friends panel"}, std::pair{true, "Seen window"}})
        for (const char* how : {"right click", "Menu key", "Shift+F10", "keyboard menu event"})
            QTest::addRow("%s, %s", list, how) << seenWindow << QString::fromLatin1(how);
}

void TestRules::contextMenuOnBothLists() {
    QFETCH(bool, seenWindow);
    QFETCH(QString, how);
    Session s("anna\r\nAnna\r\nbob\r\n");
    QVERIFY(s.start("Online now: 0"));
    s.window->SpeedButton2->click();
    QTreeWidget* list = s.window->TFrame21->ListView1;
    s.tavik->showSeen();
    SeenWindow* seen = s.tavik->seenWindow();
    QCOMPARE(seen->rows().size(), 3);
    QWidget* top = seenWindow ? static_cast<QWidget*>(seen) : s.window;
    top->activateWindow();
    QVERIFY(QTest::qWaitForWindowExposed(top));

    // On the second friend's row, "Anna"; a right click lands there while the first one has
    // the focus.
    const auto request = [&] {
        const bool clicked = how == u"right click";
        // A click goes to the second row while the first has the focus, so a menu that went by the
        // focus would name "anna" and be caught. A key has no position, so there the second row
        // itself is focused.
        const int focused = clicked ? 0 : 1;
        QWidget* target = seenWindow ? static_cast<QWidget*>(seen->rows()[focused]) : list;
        list->setCurrentItem(list->topLevelItem(focused));
        target->setFocus();
        if (clicked) {
            const QPoint at =
                seenWindow ? seen->rows()[1]->mapTo(seen, QPoint(10, 5))
                           : list->viewport()->mapTo(
                                 s.window, list->visualItemRect(list->topLevelItem(1)).center());
            // Sent to the window and not to the widget: Qt makes the request for a context menu
            // out of a mouse event that comes in through the window. That is why the point is
            // mapped to the window's coordinates.
            QTest::mouseClick(top->windowHandle(), Qt::RightButton, {}, at);
        } else if (how == u"Menu key") {
            QTest::keyClick(target, Qt::Key_Menu);
        } else if (how == u"Shift+F10") {
            QTest::keyClick(target, Qt::Key_F10, Qt::ShiftModifier);
        } else {
            // As the window system hands a keyboard's menu request to the focused widget.
            QContextMenuEvent event(QContextMenuEvent::Keyboard, {}, target->mapToGlobal(QPoint()));
            QApplication::sendEvent(target, &event);
        }
        // Null when no popup is open, or when the one open is some other kind; ask() takes both as
        // no menu.
        return qobject_cast<RulesMenu*>(QApplication::activePopupWidget());
    };
    const auto ask = [&] {
        // Under Wine without a window manager the focus comes back to the window a moment
        // after a menu closes, and a request made in between can leave no menu open (once in
        // many runs). Wait for the window first; ask once more only if there is still none.
        const auto activate = [&] {
            top->activateWindow();
            // Not a check: the request below is.
            [[maybe_unused]] const bool active =
                QTest::qWaitFor([&] { return top->isActiveWindow(); }, 2000);
        };
        activate();
        if (RulesMenu* menu = request())
            return menu;
        qWarning("no menu open after the request; asking once more");
        QTest::qWait(200);
        activate();
        return request();
    };
    // Each row's description in both lists, the friends panel's first.
    const auto descriptions = [&] {
        QStringList texts;
        for (int row = 0; row < 3; ++row)
            texts.append(
                list->topLevelItem(row)->data(0, Qt::AccessibleDescriptionRole).toString());
        for (int row = 0; row < 3; ++row)
            texts.append(seen->rows()[row]->accessibleDescription());
        return texts;
    };
    const QStringList before = descriptions();
    const auto with = [&](const QString& rules) {
        // Rows 0 and 1 are "anna" and "Anna" in the friends panel, 3 and 4 the same two in the
        // Seen window. Rows 2 and 5 are bob, whose text has to stay as it was before any rule was
        // set.
        QStringList texts = before;
        for (int row : {0, 1, 3, 4})
            texts[row] += rules;
        return texts;
    };

    RulesMenu* menu = ask();
    QVERIFY(menu);
    // The menu keeps the spelling of its row, though the file below has the rule in small letters.
    // With "anna" one row above, this also shows that the right row was taken.
    QCOMPARE(menu->friendName(), u"Anna"_s);
    QStringList entries;
    for (QAction* action : menu->actions()) {
        entries.append(action->text());
        QVERIFY(action->isCheckable() && !action->isChecked());
    }
    QCOMPARE(entries, (QStringList{u"Mute"_s, u"Tell me even when quiet"_s}));
    // A real click on the entry, unlike the trigger() in choose(), so that the menu also has to
    // close by itself.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->muteAction()).center());
    QTRY_VERIFY(!menu->isVisible());
    QCOMPARE(s.rulesInFile(), QStringList{u"mute anna"_s});
    // Both friends of that name, in both lists.
    QCOMPARE(descriptions(), with(u"; muted"_s));
    QVERIFY(list->topLevelItem(0)->toolTip(0).endsWith(u"; muted"_s));

    menu = ask();
    QVERIFY(menu);
    // A menu opened afresh shows the rule as set, and the second choice adds to it without taking
    // the first away.
    QVERIFY(menu->muteAction()->isChecked());
    QTest::mouseClick(menu, Qt::LeftButton, {},
                      menu->actionGeometry(menu->tellWhenQuietAction()).center());
    QTRY_VERIFY(!menu->isVisible());
    QCOMPARE(s.rulesInFile(), (QStringList{u"mute anna"_s, u"tell-when-quiet anna"_s}));
    QCOMPARE(descriptions(), with(u"; muted; tells you even when quiet"_s));

    // What a screen reader is given for the friends panel's row.
    if (!seenWindow) {
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(list);
        QVERIFY(table && table->tableInterface());
        // Accessibility shows the tree as a table; row 1, column 0 is "Anna". The name must stay
        // the bare name, with the rules only in the description, so that a reader does not hear
        // them as belonging to it.
        QAccessibleInterface* cell = table->tableInterface()->cellAt(1, 0);
        QVERIFY(cell);
        QCOMPARE(cell->text(QAccessible::Name), u"Anna"_s);
        QCOMPARE(cell->text(QAccessible::Description),
                 before[1] + u"; muted; tells you even when quiet"_s);
    }
}

// Menus, focus and windows need a full QApplication, so this test cannot do without a window
// system as the one for quiet does.
QTEST_MAIN(TestRules)
#include "tst_rules.moc"

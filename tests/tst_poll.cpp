// The poll cycle end to end: a real HTTP server on 127.0.0.1, the window's texts, states,
// chime and arrival mails.
#include "notify/quiet.h"
#include "presence/pagefetcher.h"
#include "presence/presencematch.h"
#include "support/httpserver.h"
#include "support/readonlyfolder.h"
#include "support/smtpsink.h"
#include "support/tavikfixture.h"
#include "support/tempdir.h"
#include "ui/fittext.h"
#include "ui/frame/tframe1.h"
#include "ui/summarylabel.h"

#include <QAccessible>
#include <QBackingStore>
#include <QFontInfo>
#include <QGlyphRun>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPushButton>
#include <QRawFont>
#include <QTest>
#include <QTextDocument>
#include <QTextFormat>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

const QString Page = u"/chat/index.html"_s;

// A started window polling the test server, with "friends.txt" holding the given names.
struct Session {
    explicit Session(const QByteArray& friends, const QString& login = u"anna"_s) {
        temp.write(u"friends.txt"_s, friends);
        tavik = std::make_unique<TavikCore>(
            testServices(observed, temp.dir(), server.url(Page), login));
        window = tavik->window();
    }

    // Starts the window; its first poll runs against the current answer.
    void start(const QByteArray& presenceLine) {
        server.setPresence(Page, presenceLine);
        tavik->start();
        QVERIFY(waitForPoll(1));
    }

    // Clicks "update" and waits until the server saw the request and the window handled it.
    bool poll(const QByteArray& presenceLine) {
        server.setPresence(Page, presenceLine);
        return pollAgain();
    }
    bool pollAgain() {
        const qsizetype before = server.requests().size();
        window->Button1->click();
        return waitForPoll(before + 1);
    }
    bool waitForPoll(qsizetype requests) {
        return QTest::qWaitFor(
            [&] { return server.requests().size() >= requests && !tavik->polling(); }, 10000);
    }

    QStringList states() const {
        QStringList result;
        for (qsizetype i = 0; i < tavik->presence().roster().count(); ++i)
            result.append(tavik->presence().roster().state(i));
        return result;
    }
    // The whole status message; the line itself shortens a long one.
    QString status() const { return window->Label5->accessibleName(); }
    QColor statusColour() const { return window->Label5->palette().color(QPalette::WindowText); }

    Observed observed;
    TempDir temp;
    HttpServer server;
    std::unique_ptr<TavikCore> tavik;
    TTavik* window = nullptr;
};

const QColor Green{0, 254, 0};
const QColor Red = TTavik::ErrorColour;

} // namespace

class TestPoll : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void successfulPollWritesTexts();
    void pollRepaintsOnlyWhatChanged_data();
    void pollRepaintsOnlyWhatChanged();
    void arrivalsChimeOncePerPoll();
    void ownerMailsEachArrivalInRosterOrder_data();
    void ownerMailsEachArrivalInRosterOrder();
    void owedMailsKeepStatesTrue();
    void owedMailOutlivesTheVisitAndCarriesItsTime();
    void permanentRefusalIsGivenUp();
    void failedPollsKeepLastGoodState_data();
    void failedPollsKeepLastGoodState();
    void pageWithoutPresenceLineCausesNoArrival();
    void stalledServerTimesOutThenRecovers();
    void tricklingServerMeetsDeadlineThenRecovers();
    void endlessBodyStaysWithinBoundedBuffers();
    void controlCharactersNeverReachTheWindow();
    void friendsListKeepsWholeLines();
    void bigRoomIsReadAndFitted();
    void sideEffectsFailAlone_data();
    void sideEffectsFailAlone();
    void noticeAsksForSilenceOnlyWhenTheChimeSounded();
    void quietHoldsBackChimeAndNoticeButNotMail();
    void historyThatCannotBeKeptStopsNothing_data();
    void historyThatCannotBeKeptStopsNothing();
    void actionErrorSurvivesAWaitingPoll();
    void longStatusIsCutAtAWordWithTheWholeInItsTip();
    void outsideTextIsPlainText_data();
    void outsideTextIsPlainText();
    void aNameKeepsItsScriptToItself();
    void stampInTwoPiecesLooksAsOne_data();
    void stampInTwoPiecesLooksAsOne();
    void hugeEntryIsBounded();
    void waitingPollIsShownAndClicksAnswered();
    void failedPollDimsTheTexts();
    void pollSaysWhoItIs();
    void refusedConnectionIsShown();
    void overlappingPollIsSkipped();
    void redirectIsFollowed();
    void timerPolls();
};

void TestPoll::successfulPollWritesTexts() {
    Session s("anna\r\nbob\r\n");
    s.start("Online now: 3 | Anna | bob_7 | chris");

    const QString stamp = Presence::timeStamp(QDateTime(QDate(2003, 12, 9), QTime(21, 4, 17)));
    QCOMPARE(s.window->Label1->text(),
             u"Online now:  3 people\n\nanna | bob_7 | chris\n\n"_s + stamp);
    QCOMPARE(s.window->Label1->font().pointSize(), 6);
    QCOMPARE(s.window->Label2->text(), u"anna\nbob_7\n"_s);
    QCOMPARE(s.states(), (QStringList{u"on"_s, u"on"_s}));
    QCOMPARE(s.status(), u"Status: OK"_s);
    QCOMPARE(s.statusColour(), Green);
    QCOMPARE(s.server.requests(), QList<QByteArray>{"/chat/index.html"});
}

namespace {

// What a label was told and painted: its paint events' regions, and its tool tip and
// accessible texts as they were set.
struct LabelWatch : QObject {
    explicit LabelWatch(QWidget* label) { label->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent*>(event)->region();
            ++paints;
        }
        tipsSet += event->type() == QEvent::ToolTipChange;
        return false;
    }
    QRegion painted;
    int paints = 0;
    int tipsSet = 0;
};

// Whether the system had the whole window painted again: an expose, as Wine sends now and then
// well after a window is mapped, or the window gaining or losing the focus, which repaints each
// control whose colours differ in an inactive window. Under Wine without a window manager the
// focus comes back to a new window a moment late.
struct SystemWatch : QObject {
    explicit SystemWatch(QWidget* window) {
        window->installEventFilter(this);
        window->windowHandle()->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
            ++repaints;
            break;
        case QEvent::Expose:
        case QEvent::Paint:
            repaints += watched->isWindowType();
            break;
        default:
            break;
        }
        return false;
    }
    int repaints = 0;
};

// What the window's backing store holds: what was painted, not what a paint would give now. A
// grab of the screen would not do: under Wine it does not read a translucent window's pixels.
QImage windowPixels(QWidget& window) {
    QPaintDevice* device = window.backingStore()->paintDevice();
    if (device == nullptr || device->devType() != QInternal::Image)
        return {};
    return static_cast<const QImage*>(device)->copy();
}

// The stamp as the summary shows it, from one piece or two.
QString stampShown(const SummaryLabel& label) {
    const QTextLayout* rest = label.rest();
    return label.part(SummaryLabel::Stamp).text() + (rest ? rest->text() : QString());
}

// The rows the summary's part lies on, in the label.
QRect rowsOf(const SummaryLabel& label, SummaryLabel::Part part) {
    const QTextLayout& layout = label.part(part);
    const QRect room = label.contentsRect();
    const int rowHeight = FitText::rowHeight(label.font());
    return {room.left(), room.top() + qRound(layout.lineAt(0).position().y()), room.width(),
            layout.lineCount() * rowHeight};
}

} // namespace

void TestPoll::pollRepaintsOnlyWhatChanged_data() {
    QTest::addColumn<QByteArray>("presenceLine");
    // Polls made a second apart before, with the same date, which is then kept.
    QTest::addColumn<int>("pollsBefore");
    QTest::addColumn<int>("seconds");
    // Which rows of each label are painted again: none, the stamp's, or a friend's row.
    QTest::addColumn<bool>("stampPainted");
    QTest::addColumn<bool>("summaryWhole");
    QTest::addColumn<QList<int>>("friendRows");
    const QByteArray room = "Online now: 3 | anna | bob | chris";
    QTest::newRow("same page, same second: nothing")
        << room << 0 << 0 << false << false << QList<int>{};
    QTest::newRow("same page, a new second: the stamp's rows only")
        << room << 0 << 1 << true << false << QList<int>{};
    QTest::newRow("same page, a new second, the date kept: the stamp's rows only")
        << room << 2 << 1 << true << false << QList<int>{};
    QTest::newRow("same page, a new day: the stamp's rows only")
        << room << 0 << 86400 << true << false << QList<int>{};
    QTest::newRow("same page, a new day after a kept date: the stamp's rows only")
        << room << 2 << 86400 << true << false << QList<int>{};
    QTest::newRow("a friend leaves: his row and the summary")
        << QByteArray("Online now: 2 | anna | chris") << 0 << 60 << true << true << QList<int>{1};
}

void TestPoll::pollRepaintsOnlyWhatChanged() {
    QFETCH(QByteArray, presenceLine);
    QFETCH(int, pollsBefore);
    QFETCH(int, seconds);
    QFETCH(bool, stampPainted);
    QFETCH(bool, summaryWhole);
    QFETCH(QList<int>, friendRows);
    // A try that the system painted whole in the meantime tells nothing of what the poll
    // repaints, so it is made again, twice at most.
    for (int attempt = 1;; ++attempt) {
        Session s("anna\r\nbob\r\n");
        s.start("Online now: 3 | anna | bob | chris");
        for (int poll = 0; poll < pollsBefore; ++poll) {
            s.observed.now = s.observed.now.addSecs(1);
            QVERIFY(s.pollAgain());
        }
        QVERIFY(QTest::qWaitForWindowExposed(s.window));
        s.window->activateWindow();
        (void)QTest::qWaitForWindowActive(s.window, 2000);
        QTest::qWait(50);
        SummaryLabel& summary = *s.window->Label1;
        const QRect stampBefore = rowsOf(summary, SummaryLabel::Stamp);
        const QString summaryBefore = summary.accessibleName();
        SystemWatch systemWatch(s.window);
        LabelWatch summaryWatch(&summary);
        LabelWatch friendsWatch(s.window->Label2);
        LabelWatch statusWatch(s.window->Label5);

        s.observed.now = s.observed.now.addSecs(seconds);
        QVERIFY(s.poll(presenceLine));
        if (stampPainted)
            QTRY_VERIFY(summaryWatch.paints > 0);
        if (!friendRows.isEmpty())
            QTRY_VERIFY(friendsWatch.paints > 0);
        // Whatever else would be painted is painted by now.
        QTest::qWait(100);
        QCoreApplication::processEvents();
        if (systemWatch.repaints > 0 && attempt < 3) {
            qWarning("try %d: the system had the window painted again (%d times); trying again",
                     attempt, systemWatch.repaints);
            continue;
        }

        if (!stampPainted) {
            QCOMPARE(summaryWatch.paints, 0);
            QCOMPARE(summary.accessibleName(), summaryBefore);
        } else if (!summaryWhole) {
            QCOMPARE(rowsOf(summary, SummaryLabel::Stamp), stampBefore);
            // Only the columns where the stamp's glyphs differ, and the window looks as after a
            // whole new paint of the label.
            const QRect painted = summaryWatch.painted.boundingRect();
            QVERIFY(!painted.isEmpty());
            QCOMPARE(stampBefore.united(painted), stampBefore);
            QCOMPARE_LT(painted.width(), stampBefore.width() / 2);
            const QImage partly = windowPixels(*s.window);
            QVERIFY(!partly.isNull());
            summary.repaint();
            QCOMPARE(windowPixels(*s.window), partly);
            QVERIFY(summary.text().endsWith(stampShown(summary)));
            QVERIFY(summary.accessibleName() != summaryBefore);
        } else {
            QVERIFY(summaryWatch.painted.contains(rowsOf(summary, SummaryLabel::List)));
            QVERIFY(summary.accessibleName().contains(u"\n\nanna | chris\n\n"_s));
        }
        QRegion rows;
        for (int row : friendRows) {
            const QRect room = s.window->Label2->contentsRect();
            const int height = FitText::rowHeight(s.window->Label2->font());
            rows += QRect(room.left(), room.top() + row * height, room.width(), height);
        }
        QCOMPARE(friendsWatch.painted, rows);
        QCOMPARE(friendsWatch.tipsSet, 0);
        // The status line says "OK" as before: not set, not painted.
        QCOMPARE(statusWatch.paints, 0);
        QCOMPARE(statusWatch.tipsSet, 0);
        return;
    }
}

void TestPoll::arrivalsChimeOncePerPoll() {
    Session s("anna\r\nbob\r\n");
    s.start("Online now: 2 | anna | bob");
    QCOMPARE(s.observed.chimes, 1); // two arrivals, one chime

    QVERIFY(s.poll("Online now: 2 | anna | bob"));
    QCOMPARE(s.observed.chimes, 1); // still there: no arrival

    QVERIFY(s.poll("Online now: 1 | bob"));
    QCOMPARE(s.states(), (QStringList{u"off"_s, u"on"_s}));
    QCOMPARE(s.window->Label2->text(), u"bob\n"_s);
    QCOMPARE(s.observed.chimes, 1);

    QVERIFY(s.poll("Online now: 2 | bob | anna"));
    QCOMPARE(s.observed.chimes, 2); // anna came back

    QVERIFY(s.poll("Online now: 0"));
    QCOMPARE(s.states(), (QStringList{u"off"_s, u"off"_s}));
    QCOMPARE(s.window->Label2->text(), u""_s);
    QVERIFY(s.window->Label1->text().startsWith(u"Online now:  0 people\n\n\n\n"_s));
}

void TestPoll::ownerMailsEachArrivalInRosterOrder_data() {
    QTest::addColumn<QString>("login");
    QTest::addColumn<QStringList>("mails");
    QTest::newRow("owner") << u"Tavik"_s
                           << QStringList{u"bob in chat now!"_s, u"anna in chat now!"_s};
    QTest::newRow("lower-case tavik") << u"tavik"_s << QStringList{};
    QTest::newRow("other user") << u"Tav"_s << QStringList{};
}

void TestPoll::ownerMailsEachArrivalInRosterOrder() {
    QFETCH(QString, login);
    QFETCH(QStringList, mails);
    Session s("bob\r\nanna\r\n", login);
    s.start("Online now: 2 | anna | bob");
    QTRY_COMPARE(s.observed.mailedTo, mails);
    QCOMPARE(s.observed.chimes, 1);
    QVERIFY(s.poll("Online now: 2 | anna | bob"));
    QCOMPARE(s.observed.mailedTo, mails); // no new arrival, no new mail
}

void TestPoll::owedMailsKeepStatesTrue() {
    Session s("anna\r\nbob\r\n", u"Tavik"_s);
    s.start("Online now: 1 | chris");

    // The relay is down: the arrivals are announced at once, the friends show "on" as they are,
    // and the reason follows once the mail has failed.
    s.observed.mailFailure = u"Cannot send the arrival mail: relay down"_s;
    QVERIFY(s.poll("Online now: 2 | anna | bob"));
    QCOMPARE(s.observed.chimes, 1);
    QCOMPARE(s.observed.notices, QStringList{u"anna, bob"_s});
    QCOMPARE(s.states(), (QStringList{u"on"_s, u"on"_s}));
    QTRY_COMPARE(s.status(), u"Status: Cannot send the arrival mail: relay down"_s);
    QCOMPARE(s.statusColour(), Red);
    // The queue rests after a failure instead of knocking again at once.
    QCOMPARE(s.observed.mailAttempts, 1);

    // Back at the next poll: both mails, in roster order, and no second announcement.
    s.observed.mailFailure.clear();
    QVERIFY(s.pollAgain());
    QTRY_COMPARE(s.observed.mailedTo,
                 (QStringList{u"anna in chat now!"_s, u"bob in chat now!"_s}));
    QCOMPARE(s.observed.chimes, 1);
    QCOMPARE(s.observed.notices.size(), 1);
    QCOMPARE(s.status(), u"Status: OK"_s);
}

void TestPoll::owedMailOutlivesTheVisitAndCarriesItsTime() {
    Session s("anna\r\n", u"Tavik"_s);
    s.start("Online now: 0");
    s.observed.mailFailure = u"Cannot send the arrival mail: relay down"_s;
    s.observed.now = QDateTime(QDate(2003, 12, 9), QTime(10, 0, 0));
    QVERIFY(s.poll("Online now: 1 | anna"));
    s.observed.now = QDateTime(QDate(2003, 12, 9), QTime(10, 1, 0));
    QVERIFY(s.poll("Online now: 0"));
    // She comes again while the first mail is owed: announced again, but one mail only.
    s.observed.now = QDateTime(QDate(2003, 12, 9), QTime(10, 2, 0));
    QVERIFY(s.poll("Online now: 1 | anna"));
    QCOMPARE(s.observed.chimes, 2);
    QTRY_VERIFY(!s.tavik->dispatcher()->mailUnderWay());

    s.observed.mailFailure.clear();
    s.observed.now = QDateTime(QDate(2003, 12, 9), QTime(10, 5, 0));
    QVERIFY(s.poll("Online now: 0"));
    QTRY_COMPARE(s.observed.mailedTo, QStringList{u"anna in chat now!"_s});
    // The mail tells when she came, not when it went out.
    QVERIFY2(s.observed.mailBodies.constFirst().contains(u"09.12.2003"_s) &&
                 s.observed.mailBodies.constFirst().contains(
                     Presence::timeStamp(QDateTime(QDate(2003, 12, 9), QTime(10, 0, 0)))),
             qPrintable(s.observed.mailBodies.constFirst()));
    QVERIFY(s.pollAgain());
    QCOMPARE(s.observed.mailedTo.size(), 1);
}

void TestPoll::permanentRefusalIsGivenUp() {
    Session s("anna\r\n", u"Tavik"_s);
    s.start("Online now: 0");
    s.observed.mailFailure = u"Cannot send the arrival mail: 550 no such mailbox"_s;
    s.observed.mailFailsForGood = true;
    QVERIFY(s.poll("Online now: 1 | anna"));
    QTRY_VERIFY2(s.status().startsWith(u"Status: Cannot send the arrival mail: 550 no such"_s),
                 qPrintable(s.status()));
    QVERIFY(s.window->Label5->toolTip().contains(u"not sent again"_s) ||
            s.status().contains(u"not sent again"_s));
    QVERIFY(s.pollAgain());
    QVERIFY(s.pollAgain());
    QCOMPARE(s.observed.mailAttempts, 1);
    QCOMPARE(s.status(), u"Status: OK"_s);
    QCOMPARE(s.tavik->dispatcher()->mailsOwed(), 0);
}

void TestPoll::failedPollsKeepLastGoodState_data() {
    QTest::addColumn<HttpAnswer>("answer");
    QTest::addColumn<QString>("status");

    HttpAnswer notFound;
    notFound.status = 404;
    notFound.reason = "Not Found";
    QTest::newRow("404") << notFound << u"Status: The chat page answered 404 Not Found"_s;
    HttpAnswer serverError;
    serverError.status = 500;
    serverError.reason = "Internal Server Error";
    serverError.body = chatPage("Online now: 0");
    QTest::newRow("500 with a page")
        << serverError << u"Status: The chat page answered 500 Internal Server Error"_s;
    HttpAnswer login;
    login.body = "<html><body>Please log in</body></html>";
    QTest::newRow("no presence line") << login << u"Status: No presence line on the chat page"_s;
    HttpAnswer huge;
    huge.body = QByteArray(9 * 1024 * 1024, 'x');
    QTest::newRow("page over 8 MiB") << huge << u"Status: The chat page is larger than 8 MiB"_s;
    HttpAnswer bomb;
    bomb.headers = {{"Content-Encoding", "deflate"}};
    bomb.body = qCompress(QByteArray(64 * 1024 * 1024, '\0'), 9).mid(4);
    const QString unpackError = u"Status: Cannot fetch the chat page: Decompression failed: the "
                                u"compressed page is damaged or unpacks to an unsafe size"_s;
    QTest::newRow("deflate bomb") << bomb << unpackError;
    HttpAnswer damaged;
    damaged.headers = {{"Content-Encoding", "deflate"}};
    damaged.body = "this is not deflate data at all";
    QTest::newRow("damaged compression") << damaged << unpackError;
}

void TestPoll::failedPollsKeepLastGoodState() {
    QFETCH(HttpAnswer, answer);
    QFETCH(QString, status);
    Session s("anna\r\nbob\r\n");
    s.start("Online now: 1 | anna");
    const QString summary = s.window->Label1->text();

    s.server.setAnswer(Page, answer);
    QVERIFY(s.pollAgain());
    QCOMPARE(s.status(), status);
    QCOMPARE(s.statusColour(), Red);
    QCOMPARE(s.states(), (QStringList{u"on"_s, u"off"_s}));
    QCOMPARE(s.window->Label1->text(), summary);
    QCOMPARE(s.window->Label2->text(), u"anna\n"_s);

    QVERIFY(s.poll("Online now: 1 | anna"));
    QCOMPARE(s.status(), u"Status: OK"_s);
    QCOMPARE(s.statusColour(), Green);
}

void TestPoll::pageWithoutPresenceLineCausesNoArrival() {
    Session s("anna\r\n", u"Tavik"_s);
    s.start("Online now: 1 | anna");
    QCOMPARE(s.observed.chimes, 1);
    HttpAnswer maintenance;
    maintenance.body = "<html><body><font>Down for maintenance | back soon</font></body></html>";
    s.server.setAnswer(Page, maintenance);
    QVERIFY(s.pollAgain());
    QVERIFY(s.poll("Online now: 1 | anna"));
    QCOMPARE(s.observed.chimes, 1);
    QCOMPARE(s.observed.mailedTo.size(), 1);
}

void TestPoll::stalledServerTimesOutThenRecovers() {
    Session s("anna\r\n");
    s.tavik->poll()->fetcher()->setStallTimeout(std::chrono::milliseconds(300));
    HttpAnswer silent;
    silent.stall = true;
    s.server.setAnswer(Page, silent);
    s.tavik->start();
    QTRY_COMPARE_WITH_TIMEOUT(s.status(), u"Status: The chat page did not answer within 1 s"_s,
                              5000);
    QCOMPARE(s.statusColour(), Red);

    QVERIFY(s.poll("Online now: 1 | anna"));
    QCOMPARE(s.status(), u"Status: OK"_s);
    QCOMPARE(s.states(), QStringList{u"on"_s});
}

void TestPoll::tricklingServerMeetsDeadlineThenRecovers() {
    Session s("anna\r\n");
    s.tavik->poll()->fetcher()->setDeadline(std::chrono::milliseconds(800));
    HttpAnswer trickle;
    trickle.body = chatPage("Online now: 1 | anna");
    trickle.dripMs = 40;
    s.server.setAnswer(Page, trickle);
    s.tavik->start();
    QTRY_COMPARE_WITH_TIMEOUT(s.status(), u"Status: The chat page did not finish within 1 s"_s,
                              10000);
    QCOMPARE(s.statusColour(), Red);
    QVERIFY(!s.tavik->polling());

    QVERIFY(s.poll("Online now: 1 | anna"));
    QCOMPARE(s.status(), u"Status: OK"_s);
    QCOMPARE(s.states(), QStringList{u"on"_s});
}

void TestPoll::endlessBodyStaysWithinBoundedBuffers() {
    Session s("anna\r\n");
    HttpAnswer endless;
    endless.endless = true;
    s.server.setAnswer(Page, endless);
    s.tavik->start();
    QTRY_COMPARE_WITH_TIMEOUT(s.status(), u"Status: The chat page is larger than 8 MiB"_s, 60000);
    // What Qt held for us at once, not what the server sent, bounds the memory.
    QVERIFY2(s.tavik->poll()->fetcher()->peakBufferedBytes() <= 4 * PageFetcher::ReadBufferBytes,
             QByteArray::number(s.tavik->poll()->fetcher()->peakBufferedBytes()));

    QVERIFY(s.poll("Online now: 1 | anna"));
    QCOMPARE(s.status(), u"Status: OK"_s);
}

void TestPoll::controlCharactersNeverReachTheWindow() {
    Session s(QByteArray("an\0na\r\nbob\r\n", 12));
    s.start(QByteArray("Online now: 2 | an\0na | b\x01ob\x1B", 29));
    QCOMPARE(s.window->Label2->text(), u"anna\n"_s);
    const QString summary = s.window->Label1->text();
    QVERIFY2(summary.contains(u"anna | bob\n\n21:04:17"_s), qPrintable(summary));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(s.window->Label1);
    QVERIFY(accessible);
    QVERIFY(accessible->text(QAccessible::Name).endsWith(u"09.12.2003"_s));
    s.window->SpeedButton2->click();
    auto* list = s.window->findChild<QTreeWidget*>(u"ListView1"_s);
    QCOMPARE(list->topLevelItem(0)->text(0), u"anna"_s);
}

void TestPoll::friendsListKeepsWholeLines() {
    QStringList names;
    for (int i = 0; i < 20; ++i)
        names.append(u"friend%1"_s.arg(i, 2, 10, QChar(u'0')));
    Session s((names.join(u"\r\n"_s) + u"\r\n"_s).toUtf8());
    s.start("Online now: 2 | friend00 | friend01");
    QLabel* list = s.window->Label2;
    QCOMPARE(list->text(), u"friend00\nfriend01\n"_s);
    QVERIFY(list->toolTip().isEmpty());
    // The first line lies below the skin's frame line at y = 106.
    QVERIFY(list->y() + list->contentsRect().top() > 106);

    QVERIFY(s.poll(("Online now: 20 | " + names.join(u" | "_s).toUtf8())));
    const QStringList shown = list->text().split(u'\n', Qt::SkipEmptyParts);
    const int rows = list->contentsRect().height() / FitText::rowHeight(list->font());
    // The text's final line break starts no drawn line.
    QVERIFY(list->fontMetrics()
                .boundingRect(list->contentsRect(), 0, list->text().chopped(1))
                .height() <= list->contentsRect().height());
    QCOMPARE(shown.size(), rows);
    QCOMPARE(shown.mid(0, rows - 1), names.mid(0, rows - 1));
    QCOMPARE(shown.last(), u"+%1 more"_s.arg(20 - (rows - 1)));
    QCOMPARE(list->toolTip(), names.join(u'\n'));
    QCOMPARE(list->accessibleDescription(), names.join(u'\n'));
    for (const QString& line : shown)
        QVERIFY(list->fontMetrics().horizontalAdvance(line) <= list->contentsRect().width());
}

// Big enough to be read off the window's thread; the labels still show what fits.
void TestPoll::bigRoomIsReadAndFitted() {
    Session s("anna\r\nuser29999\r\nzoe\r\n");
    QByteArray line = "Online now: 30002 | ";
    for (int i = 0; i < 30000; ++i)
        line += "user" + QByteArray::number(i) + " | ";
    line += "Anna | x";
    QVERIFY(line.size() > PollCycle::InlineReadBytes);
    s.start(line);

    QCOMPARE(s.status(), u"Status: OK"_s);
    QCOMPARE(s.states(), (QStringList{u"on"_s, u"on"_s, u"off"_s}));
    QCOMPARE(s.window->Label2->text(), u"anna\nuser29999\n"_s);
    QLabel* summary = s.window->Label1;
    const QString shown = summary->text();
    QVERIFY2(shown.startsWith(u"Online now:  30002 people\n\nuser0 | user1 | "_s),
             qPrintable(shown));
    QVERIFY2(shown.endsWith(u" …\n\n21:04:17 09.12.2003"_s), qPrintable(shown.right(40)));
    const QRect room = summary->contentsRect();
    const int height = summary->fontMetrics().boundingRect(room, Qt::TextWordWrap, shown).height();
    QVERIFY2(height <= room.height(), QByteArray::number(height));
    // A screen reader and the tool tip get as much as they can take, and the time stamp.
    const QString whole = summary->accessibleName();
    QVERIFY(whole.startsWith(u"Online now:  30002 people\n\nuser0 | user1 | "_s));
    QVERIFY2(whole.endsWith(u" …\n\n21:04:17 09.12.2003"_s), qPrintable(whole.right(40)));
    QVERIFY(whole.size() < 20000);
    QVERIFY(summary->toolTip().contains(u"Online now:  30002 people"_s));

    // The same room a second later: only the stamp is new, in the tool tip and the name too.
    s.observed.now = s.observed.now.addSecs(1);
    QVERIFY(s.poll(line));
    QVERIFY(summary->accessibleName().endsWith(u" …\n\n21:04:18 09.12.2003"_s));
    QVERIFY(summary->toolTip().contains(u"21:04:18 09.12.2003"_s));
    QCOMPARE(summary->accessibleName().size(), whole.size());
}

void TestPoll::sideEffectsFailAlone_data() {
    QTest::addColumn<QString>("chimeFailure");
    QTest::addColumn<QString>("mailFailure");
    QTest::addColumn<QString>("status");
    QTest::newRow("chime fails") << u"Cannot play the chime: no module"_s << QString()
                                 << u"Status: Cannot play the chime: no module"_s;
    QTest::newRow("mail fails") << QString() << u"Cannot send the arrival mail: 454"_s
                                << u"Status: Cannot send the arrival mail: 454"_s;
    QTest::newRow("both fail, both said")
        << u"Cannot play the chime: no module"_s << u"Cannot send the arrival mail: 454"_s
        << u"Status: Cannot play the chime: no module; Cannot send the arrival mail: 454"_s;
}

void TestPoll::sideEffectsFailAlone() {
    QFETCH(QString, chimeFailure);
    QFETCH(QString, mailFailure);
    QFETCH(QString, status);
    Session s("anna\r\nbob\r\n", u"Tavik"_s);
    s.start("Online now: 1 | chris");
    s.observed.chimeFailure = chimeFailure;
    s.observed.mailFailure = mailFailure;
    QVERIFY(s.poll("Online now: 2 | anna | bob"));

    // Whatever failed, the texts are the page's, the states true and the notification comes.
    QTRY_COMPARE(s.status(), status);
    QCOMPARE(s.statusColour(), Red);
    QCOMPARE(s.window->Label2->text(), u"anna\nbob\n"_s);
    QVERIFY(s.window->Label1->text().startsWith(u"Online now:  2 people\n\nanna | bob"_s));
    QCOMPARE(s.observed.notices, QStringList{u"anna, bob"_s});
    QCOMPARE(s.observed.chimes, chimeFailure.isEmpty() ? 1 : 0);
    QCOMPARE(s.states(), (QStringList{u"on"_s, u"on"_s}));
    QTRY_COMPARE(s.observed.mailedTo.size(), mailFailure.isEmpty() ? 2 : 0);
}

void TestPoll::noticeAsksForSilenceOnlyWhenTheChimeSounded() {
    Session s("anna\r\nbob\r\n");
    s.start("Online now: 1 | anna");
    s.observed.chimeSounds = false; // no audio device
    QVERIFY(s.poll("Online now: 2 | anna | bob"));
    QCOMPARE(s.observed.noticesOwnSound, (QList<bool>{true, false}));
}

void TestPoll::quietHoldsBackChimeAndNoticeButNotMail() {
    Session s("anna\r\nbob\r\n", u"Tavik"_s);
    s.start("Online now: 0");
    QVERIFY(s.tavik->quiet());
    s.tavik->quiet()->quietFor(std::chrono::hours(1));
    QVERIFY(s.poll("Online now: 1 | anna"));
    QCOMPARE(s.observed.chimes, 0);
    QCOMPARE(s.observed.notices, QStringList{});
    QTRY_COMPARE(s.observed.mailedTo, QStringList{u"anna in chat now!"_s});
    QCOMPARE(s.window->Label2->text(), u"anna\n"_s);

    // An hour later it is over by itself.
    s.observed.now = s.observed.now.addSecs(3601);
    s.observed.uptime += std::chrono::seconds(3601);
    QVERIFY(s.poll("Online now: 2 | anna | bob"));
    QCOMPARE(s.observed.chimes, 1);
    QCOMPARE(s.observed.notices, QStringList{u"bob"_s});
    QTRY_COMPARE(s.observed.mailedTo.size(), 2);
}

void TestPoll::historyThatCannotBeKeptStopsNothing_data() {
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("damaged file") << false;
    if (ReadOnlyFolder::Supported)
        QTest::newRow("read-only folder") << true;
}

void TestPoll::historyThatCannotBeKeptStopsNothing() {
    QFETCH(bool, readOnly);
    Session s("anna\r\n", u"Tavik"_s);
    if (!readOnly)
        s.temp.write(u"history.sqlite"_s, QByteArray("not a database, not at all ").repeated(200));
    std::unique_ptr<ReadOnlyFolder> locked;
    if (readOnly)
        locked = std::make_unique<ReadOnlyFolder>(s.temp.dir().path());
    s.start("Online now: 1 | anna");
    // The status line says why, whether the poll ended before or after the file failed.
    QTRY_VERIFY2(s.status().contains(u"history.sqlite"_s), qPrintable(s.status()));
    QCOMPARE(s.statusColour(), Red);
    // The poll, the chime, the notice and the mail are as ever.
    QVERIFY(s.pollAgain());
    QCOMPARE(s.window->Label2->text(), u"anna\n"_s);
    QCOMPARE(s.observed.chimes, 1);
    QCOMPARE(s.observed.notices, QStringList{u"anna"_s});
    QTRY_COMPARE(s.observed.mailedTo, QStringList{u"anna in chat now!"_s});
    // Said, not repeated at every poll.
    QVERIFY(s.pollAgain());
    QCOMPARE(s.status(), u"Status: OK"_s);
    if (!readOnly)
        QVERIFY(!s.temp.entries().filter(u"history.sqlite.corrupt-"_s).isEmpty());
}

void TestPoll::actionErrorSurvivesAWaitingPoll() {
    Session s("anna\r\n");
    s.start("Online now: 1 | anna");
    HttpAnswer silent;
    silent.stall = true;
    s.server.setAnswer(Page, silent);
    s.tavik->poll()->fetcher()->setStallTimeout(std::chrono::seconds(3));
    s.window->Button1->click();
    QTRY_VERIFY(s.tavik->polling());
    // A user name that cannot name a file: the settings panel's save fails.
    s.window->SpeedButton1->click();
    s.window->TFrame11->Edit1->setText(u"a/b"_s);
    s.window->TFrame11->Edit3->setText(u"http://other.example/"_s);
    s.window->TFrame11->Button1->click();
    QVERIFY2(s.status().startsWith(u"Status: Invalid user name"_s), qPrintable(s.status()));
    QTest::qWait(2200);
    QVERIFY2(s.status().startsWith(u"Status: Invalid user name"_s), qPrintable(s.status()));
}

void TestPoll::longStatusIsCutAtAWordWithTheWholeInItsTip() {
    Session s("anna\r\n");
    s.start("Online now: 1 | anna");
    const QString reason = u"The certificate is self-signed and the relay at mail.example.org "
                           u"refused the connection after a long wait for its greeting, which "
                           u"never came"_s;
    s.observed.chimeFailure = reason;
    QVERIFY(s.poll("Online now: 0"));
    QVERIFY(s.poll("Online now: 1 | anna"));
    const QString shown = s.window->Label5->text();
    QVERIFY2(shown.endsWith(u'…'), qPrintable(shown));
    // Cut between words, never inside one.
    const QString kept = shown.chopped(1).trimmed();
    const QString whole = u"Status: "_s + reason;
    QVERIFY2(whole.startsWith(kept) && whole.at(kept.size()) == u' ', qPrintable(shown));
    QCOMPARE(s.window->Label5->toolTip(), u"Status: "_s + reason);
}

void TestPoll::outsideTextIsPlainText_data() {
    QTest::addColumn<QByteArray>("friends");
    QTest::addColumn<HttpAnswer>("answer");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("shown");

    // More friends online than the list has rows, so the list's tool tip names them all.
    QByteArray markedUp = "Online now: 20";
    for (int i = 0; i < 20; ++i)
        markedUp += " | <font size=7 color=red>anna" + QByteArray::number(i);
    HttpAnswer friendsPage;
    friendsPage.body = chatPage(markedUp);
    QTest::newRow("friends list") << QByteArray("anna\r\n") << friendsPage << u"Label2"_s
                                  << u"<font size=7 color=red>anna0\n<font"_s;
    HttpAnswer reason;
    reason.status = 500;
    reason.reason = "<b>Broken</b> <img src=\"file:///etc/hostname\">";
    QTest::newRow("status line") << QByteArray("anna\r\n") << reason << u"Label5"_s
                                 << u"Status: The chat page answered 500 <b>Broken</b>"_s;
}

void TestPoll::outsideTextIsPlainText() {
    QFETCH(QByteArray, friends);
    QFETCH(HttpAnswer, answer);
    QFETCH(QString, label);
    QFETCH(QString, shown);
    Session s(friends);
    s.server.setAnswer(Page, answer);
    s.tavik->start();
    QVERIFY(s.waitForPoll(1));
    const QString tip = s.window->findChild<QLabel*>(label)->toolTip();
    QVERIFY(!tip.isEmpty());
    // What the tool tip shows is the text as it is, markup and all: it loads no picture and
    // changes no font.
    QTextDocument shownTip;
    if (Qt::mightBeRichText(tip))
        shownTip.setHtml(tip);
    else
        shownTip.setPlainText(tip);
    const QString plain = shownTip.toPlainText().replace(QChar::LineSeparator, u'\n');
    QVERIFY2(plain.contains(shown), qPrintable(plain.left(200)));
    QVERIFY(shownTip.allFormats().size() <= 3);
    for (const QTextFormat& format : shownTip.allFormats())
        QVERIFY(!format.isImageFormat());
}

void TestPoll::aNameKeepsItsScriptToItself() {
    // A name in a script the window's font lacks, last on the page: the time stamp after it is
    // drawn in the font of the count line, not in that name's fallback.
    Session s("zed\r\n");
    s.start("Online now: 2 | anna | \xE0\xA4\xA6\xE0\xA5\x87\xE0\xA4\xB5");
    const auto familiesOf = [&](SummaryLabel::Part part) {
        QStringList families;
        for (const QGlyphRun& run : s.window->Label1->part(part).glyphRuns())
            families.append(run.rawFont().familyName());
        families.removeDuplicates();
        return families;
    };
    QVERIFY(s.window->Label1->part(SummaryLabel::List).text().endsWith(u"\u0926\u0947\u0935"_s));
    QCOMPARE(stampShown(*s.window->Label1), u"21:04:17 09.12.2003"_s);
    QCOMPARE(familiesOf(SummaryLabel::Stamp), familiesOf(SummaryLabel::Count));
}

void TestPoll::stampInTwoPiecesLooksAsOne_data() {
    QTest::addColumn<QFont>("font");
    // Shown in turn by one label; the last is compared with a label that shows only it.
    QTest::addColumn<QStringList>("stamps");
    // Whether the last is shown in two pieces, in the DejaVu font asked for.
    QTest::addColumn<bool>("split");
    const auto fontOf = [](const QStringList& families, int pixels, bool italic) {
        QFont font;
        font.setFamilies(families);
        font.setPixelSize(pixels);
        font.setItalic(italic);
        return font;
    };
    const QFont window = fontOf({u"DejaVu Sans"_s, u"MS Sans Serif"_s, u"Sans Serif"_s}, 8, false);
    const QStringList seconds{u"21:04:17 09.12.2003"_s, u"21:04:18 09.12.2003"_s,
                              u"21:04:19 09.12.2003"_s, u"21:04:20 09.12.2003"_s};
    const QStringList afternoon{u"9:04:17 PM 09.12.2003"_s, u"9:04:18 PM 09.12.2003"_s,
                                u"9:04:19 PM 09.12.2003"_s};
    QTest::newRow("the window's font, the seconds") << window << seconds << true;
    QTest::newRow("the window's font, the seconds' tens")
        << window << QStringList{seconds[0], seconds[1], u"21:04:59 09.12.2003"_s} << true;
    QTest::newRow("the window's font, a new minute")
        << window << QStringList{seconds[0], seconds[1], u"21:05:00 09.12.2003"_s} << true;
    QTest::newRow("the window's font, afternoon") << window << afternoon << true;
    QTest::newRow("the window's font, the next day")
        << window << QStringList{seconds[0], seconds[1], seconds[2], u"21:04:20 10.12.2003"_s}
        << false;
    QTest::newRow("larger") << fontOf({u"DejaVu Sans"_s}, 15, false) << seconds << true;
    // Its italic capital M is kerned with the space after it: shown whole.
    QTest::newRow("serif, italic, afternoon")
        << fontOf({u"DejaVu Serif"_s}, 13, true) << afternoon << false;
    QTest::newRow("serif, italic, the seconds")
        << fontOf({u"DejaVu Serif"_s}, 13, true) << seconds << true;
}

void TestPoll::stampInTwoPiecesLooksAsOne() {
    // Poll after poll, the stamp is shown as its time laid out alone and the date kept from the
    // polls before: it must look as the same stamp laid out whole, pixel for pixel.
    QFETCH(QFont, font);
    QFETCH(QStringList, stamps);
    QFETCH(bool, split);
    const auto label = [&font] {
        auto made = std::make_unique<SummaryLabel>();
        made->setFont(font);
        made->setWordWrap(true);
        made->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        made->resize(233, 177);
        return made;
    };
    const auto kept = label();
    for (const QString& stamp : stamps)
        kept->showSummary(2, u"anna | bob"_s, true, stamp);
    const auto fresh = label();
    fresh->showSummary(2, u"anna | bob"_s, true, stamps.last());
    QVERIFY(!fresh->rest());
    QCOMPARE(stampShown(*kept), stamps.last());
    // Other fonts kern elsewhere.
    if (QFontInfo(font).family() == font.families().first())
        QCOMPARE(kept->rest() != nullptr, split);
    QCOMPARE(kept->grab().toImage(), fresh->grab().toImage());
}

void TestPoll::hugeEntryIsBounded() {
    // Two million characters in one name, a friend's: what is laid out and handed to tool tips
    // and screen readers is bounded by what the room can show.
    Session s("anna\r\n");
    s.start("Online now: 2 | anna" + QByteArray(2000000, 'a') + " | bob");
    QCOMPARE(s.status(), u"Status: OK"_s);
    QCOMPARE(s.states(), QStringList{u"on"_s});
    const QString line = s.window->Label2->text();
    QVERIFY2(line.size() < 300 && line.startsWith(u"annaaaa"_s) && line.endsWith(u"…\n"_s),
             qPrintable(line));
    QVERIFY(s.window->Label2->toolTip().size() < 20000);
    QVERIFY(s.window->Label1->text().size() < 10000);
    QVERIFY(s.window->Label1->part(SummaryLabel::List).text().size() < 10000);
    QVERIFY(s.window->Label1->toolTip().size() < 40000);
    QVERIFY(s.window->Label1->accessibleName().size() < 20000);
}

void TestPoll::waitingPollIsShownAndClicksAnswered() {
    Session s("anna\r\n");
    s.start("Online now: 1 | anna");
    HttpAnswer silent;
    silent.stall = true;
    s.server.setAnswer(Page, silent);
    s.tavik->poll()->fetcher()->setStallTimeout(std::chrono::seconds(4));
    s.window->Button1->click();
    QTRY_VERIFY(s.tavik->polling());
    // Once the poll has waited a while, the status line says so, with the seconds.
    QTRY_COMPARE_WITH_TIMEOUT(s.status(), u"Status: checking the chat… 1 s"_s, 3000);
    QTRY_COMPARE_WITH_TIMEOUT(s.status(), u"Status: checking the chat… 2 s"_s, 3000);
    // A click meanwhile is answered at once and starts no second request.
    s.window->Label5->setText(u"Status: OK"_s);
    s.window->Button1->click();
    QVERIFY(s.status().startsWith(u"Status: checking the chat…"_s));
    QTRY_COMPARE_WITH_TIMEOUT(s.status(), u"Status: The chat page did not answer within 4 s"_s,
                              10000);
    QCOMPARE(s.server.requests().size(), 2);
}

void TestPoll::failedPollDimsTheTexts() {
    Session s("anna\r\n");
    s.start("Online now: 1 | anna");
    const auto colourOf = [](QWidget* label) {
        return label->palette().color(QPalette::WindowText);
    };
    QCOMPARE(colourOf(s.window->Label1), TTavik::WindowColour);
    QCOMPARE(colourOf(s.window->Label2), TTavik::FriendsColour);
    HttpAnswer broken;
    broken.status = 503;
    s.server.setAnswer(Page, broken);
    QVERIFY(s.pollAgain());
    QCOMPARE(colourOf(s.window->Label1), TTavik::StaleColour);
    QCOMPARE(colourOf(s.window->Label2), TTavik::StaleFriendsColour);
    QVERIFY(s.poll("Online now: 1 | anna"));
    QCOMPARE(colourOf(s.window->Label1), TTavik::WindowColour);
    QCOMPARE(colourOf(s.window->Label2), TTavik::FriendsColour);
}

void TestPoll::pollSaysWhoItIs() {
    Session s("anna\r\n");
    s.start("Online now: 1 | anna");
    const QByteArray head = s.server.heads().constFirst();
    QVERIFY2(head.contains("\r\nUser-Agent: tavik/1.10 (+"), head.constData());
}

void TestPoll::refusedConnectionIsShown() {
    Observed observed;
    TempDir temp;
    const ClosedPort closed;
    QVERIFY(closed.port() != 0);
    const QUrl nowhere(u"http://127.0.0.1:%1/chat/index.html"_s.arg(closed.port()));
    TavikCore tavik(testServices(observed, temp.dir(), nowhere));
    TTavik& window = *tavik.window();
    tavik.start();
    QTRY_COMPARE(window.Label5->text(),
                 u"Status: Cannot fetch the chat page: Connection refused"_s);
    QCOMPARE(window.Label5->palette().color(QPalette::WindowText), Red);
    QCOMPARE(tavik.presence().roster().names(), (QStringList{u"tavik"_s, u"morlo"_s}));
}

void TestPoll::overlappingPollIsSkipped() {
    Session s("anna\r\n");
    HttpAnswer silent;
    silent.stall = true;
    s.server.setAnswer(Page, silent);
    s.tavik->poll()->fetcher()->setStallTimeout(std::chrono::milliseconds(500));
    s.tavik->start();
    QTRY_COMPARE(s.server.requests().size(), 1);
    s.window->Button1->click();
    s.window->Button1->click();
    QTRY_VERIFY(!s.tavik->polling());
    QCOMPARE(s.server.requests().size(), 1);
}

void TestPoll::redirectIsFollowed() {
    Session s("anna\r\n");
    HttpAnswer moved;
    moved.status = 302;
    moved.reason = "Found";
    moved.headers = {{"Location", "/chat/new.html"}};
    s.server.setAnswer(Page, moved);
    s.server.setPresence(u"/chat/new.html"_s, "Online now: 1 | anna");
    s.tavik->start();
    QTRY_COMPARE(s.status(), u"Status: OK"_s);
    QCOMPARE(s.server.requests(), (QList<QByteArray>{"/chat/index.html", "/chat/new.html"}));
    QCOMPARE(s.states(), QStringList{u"on"_s});
}

void TestPoll::timerPolls() {
    Session s("anna\r\n");
    s.start("Online now: 0");
    s.window->Timer1->setInterval(50);
    s.server.setPresence(Page, "Online now: 1 | anna");
    QTRY_COMPARE(s.states(), QStringList{u"on"_s});
    QVERIFY(s.server.requests().size() >= 2);
}

QTEST_MAIN(TestPoll)
#include "tst_poll.moc"

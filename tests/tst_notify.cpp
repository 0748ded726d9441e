// Arrivals as desktop notifications, against a stand-in Notifications service on a private
// session bus of the test's own (the test runs under dbus-run-session with tests/dbus/).
#include "notify/desktopnotifier.h"
#include "notify/donotdisturb.h"
#include "notify/quiet.h"
#include "notify/reachnotices.h"
#include "roster/rulesfile.h"
#include "support/httpserver.h"
#include "support/standindonotdisturb.h"
#include "support/tavikfixture.h"
#include "support/tempdir.h"
#include "support/urlcatcher.h"
#include "ui/trayicon.h"
#include "ui/traypresence.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString Service = u"org.freedesktop.Notifications"_s;
const QString Path = u"/org/freedesktop/Notifications"_s;
const QString Page = u"/chat/index.html"_s;

struct Shown {
    quint32 replaces;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
};

// The desktop's notification service, as far as tavik uses it: on the test's own connection, or
// on one of its own, as another program.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // Alone: the name is free, and the service lets a later one take it (as daemons started with
    // --replace do). TakingOver: it takes the name from the service that has it.
    enum class Joins { Alone, TakingOver };

    explicit FakeNotifications(QStringList capabilities = {u"body"_s, u"actions"_s},
                               QDBusConnection bus = QDBusConnection::sessionBus(),
                               Joins joins = Joins::Alone)
        : capabilities_(std::move(capabilities))
        , bus_(std::move(bus)) {
        const auto queue = joins == Joins::Alone ? QDBusConnectionInterface::DontQueueService
                                                 : QDBusConnectionInterface::ReplaceExistingService;
        registered_ =
            bus_.registerObject(Path, this, QDBusConnection::ExportAllSlots) &&
            bus_.interface()
                    ->registerService(Service, queue, QDBusConnectionInterface::AllowReplacement)
                    .value() == QDBusConnectionInterface::ServiceRegistered;
    }
    ~FakeNotifications() override { leave(); }
    bool registered() const { return registered_; }

    // A connection of its own, as another program's.
    static QDBusConnection ownConnection() {
        static int made = 0;
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                             u"notifications-%1"_s.arg(++made));
    }

    // The service ends, and its connection with it.
    void leave() {
        if (!bus_.isConnected())
            return;
        bus_.unregisterService(Service);
        bus_.unregisterObject(Path);
        if (bus_.name() != QDBusConnection::sessionBus().name())
            QDBusConnection::disconnectFromBus(bus_.name());
        bus_ = QDBusConnection(QString());
    }

    // What the user's click on a notice makes the service say, to the program that sent it, as
    // services do.
    void invoke(quint32 id, const QString& action) { tell(u"ActionInvoked"_s, id, action); }
    // The token a service hands over before the action that shows a window.
    void handOverToken(quint32 id, const QString& token) { tell(u"ActivationToken"_s, id, token); }
    // Returns once the bus has passed on what this service said so far.
    void flush() { bus_.interface()->isServiceRegistered(Service); }

    QList<Shown> shown;

public Q_SLOTS:
    QStringList GetCapabilities() { return capabilities_; }

    quint32 Notify(const QString& appName, quint32 replacesId, const QString& appIcon,
                   const QString& summary, const QString& body, const QStringList& actions,
                   const QVariantMap& hints, int expireTimeout) {
        Q_UNUSED(appName);
        Q_UNUSED(appIcon);
        Q_UNUSED(expireTimeout);
        shown.append({replacesId, summary, body, actions, hints});
        return replacesId ? replacesId : 41 + static_cast<quint32>(shown.size());
    }

private:
    void tell(const QString& member, quint32 id, const QString& text) {
        QDBusMessage signal = QDBusMessage::createTargetedSignal(
            QDBusConnection::sessionBus().baseService(), Path, Service, member);
        signal << id << text;
        bus_.send(signal);
    }

    QStringList capabilities_;
    QDBusConnection bus_;
    bool registered_ = false;
};

// A window polling the test page, notifying through the session bus; the links it opens are
// caught.
struct NotifySession {
    explicit NotifySession(const QByteArray& friends, const QByteArray& rules = {}) {
        temp.write(u"friends.txt"_s, friends);
        if (!rules.isEmpty())
            temp.write(QString::fromUtf16(RulesFile::FileName), rules);
        TavikServices services = testServices(observed, temp.dir(), server.url(Page));
        services.doNotDisturb = [this] { return std::make_unique<StandInDoNotDisturb>(dnd); };
        auto desktop = std::make_unique<DesktopNotifier>();
        notifier = desktop.get();
        QObject::connect(notifier, &DesktopNotifier::answered, [this] { ++answers; });
        services.notifier = std::move(desktop);
        tavik = std::make_unique<TavikCore>(std::move(services));
        window = tavik->window();
    }
    bool poll(const QByteArray& line) {
        server.setPresence(Page, line);
        return pollAndWait(*tavik, server);
    }

    Observed observed;
    bool dnd = false;
    TempDir temp;
    HttpServer server;
    DesktopNotifier* notifier = nullptr;
    // The service's answers the notifier has taken. Each brings a notice's id; Qt may hand on a
    // click the service sent after its answer before the answer itself, so a test clicks only on
    // notices whose answers were taken.
    int answers = 0;
    UrlCatcher links;
    std::unique_ptr<TavikCore> tavik;
    TTavik* window = nullptr;
};

} // namespace

class TestNotify : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void summaryNamesEveryArrival_data();
    void summaryNamesEveryArrival();
    void eachPollsArrivalsGetANoticeThatStays();
    void bodyIsMarkupOnlyWhereTheServiceSaysSo_data();
    void bodyIsMarkupOnlyWhereTheServiceSaysSo();
    void actionsOpenTheChatAndShowTheWindow();
    void aServiceThatTakesOverIsAskedAgainAndTheOldNoticesAreNotOurs_data();
    void aServiceThatTakesOverIsAskedAgainAndTheOldNoticesAreNotOurs();
    void noServiceNoHarm();
    void serviceStartedOnDemandShowsTheNotice();

    void letThroughFriendsComeAsCriticalNotices_data();
    void letThroughFriendsComeAsCriticalNotices();
    void outOfReachIsToldOnceAndItsEnd_data();
    void outOfReachIsToldOnceAndItsEnd();
    void outOfReachNoticesOpenTheWindow();
    void trayBalloonClickFollowsItsNotice();
};

namespace {

enum class QuietFrom { None, Tray, Desktop };

} // namespace

Q_DECLARE_METATYPE(QuietFrom)

void TestNotify::initTestCase() {
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
}

void TestNotify::summaryNamesEveryArrival_data() {
    QTest::addColumn<QStringList>("friends");
    QTest::addColumn<QString>("summary");
    QTest::newRow("one") << QStringList{u"anna"_s} << u"anna is in the chat"_s;
    QTest::newRow("two") << QStringList{u"anna"_s, u"bob"_s} << u"anna and bob are in the chat"_s;
    QTest::newRow("three") << QStringList{u"anna"_s, u"bob"_s, u"carl"_s}
                           << u"anna, bob and carl are in the chat"_s;
}

void TestNotify::summaryNamesEveryArrival() {
    QFETCH(QStringList, friends);
    QFETCH(QString, summary);
    QCOMPARE(arrivalSummary(friends), summary);
}

void TestNotify::eachPollsArrivalsGetANoticeThatStays() {
    FakeNotifications fake;
    QVERIFY(fake.registered());
    NotifySession s("anna\r\nbob\r\ncarl\r\n");

    QVERIFY(s.poll("Online now: 3 | anna | bob | zoe"));
    QTRY_COMPARE(fake.shown.size(), 1);
    QCOMPARE(fake.shown[0].summary, u"anna and bob are in the chat"_s);
    QCOMPARE(fake.shown[0].body, u"Seen in the chat at 21:04:17 09.12.2003"_s);
    QCOMPARE(fake.shown[0].replaces, 0u);
    // The desktop groups it with the menu entry, knows what it is about, and stays silent,
    // since the program chimed.
    QCOMPARE(fake.shown[0].hints.value(u"desktop-entry"_s).toString(), u"org.tavik.tavik"_s);
    QCOMPARE(fake.shown[0].hints.value(u"category"_s).toString(), u"presence.online"_s);
    QCOMPARE(fake.shown[0].hints.value(u"suppress-sound"_s).toBool(), true);
    QCOMPARE(fake.shown[0].actions,
             (QStringList{u"default"_s, u"Open the chat"_s, u"show"_s, u"Show tavik"_s}));

    // Nobody new: nothing is shown. The bus keeps the order of calls, so the next notice being
    // carl's proves this poll sent none.
    QVERIFY(s.poll("Online now: 2 | anna | bob"));
    QVERIFY(s.poll("Online now: 3 | anna | bob | carl"));
    QTRY_COMPARE(fake.shown.size(), 2);
    QCOMPARE(fake.shown[1].summary, u"carl is in the chat"_s);
    // A second later anna's notice is still there to read: carl's does not replace it.
    QCOMPARE(fake.shown[1].replaces, 0u);
    QCOMPARE(s.window->Label5->text(), u"Status: OK"_s);
}

void TestNotify::bodyIsMarkupOnlyWhereTheServiceSaysSo_data() {
    QTest::addColumn<QStringList>("capabilities");
    QTest::addColumn<QString>("body");
    QTest::newRow("plain body") << QStringList{u"body"_s}
                                << u"Seen in the chat at <b>21:04</b> & later"_s;
    QTest::newRow("markup body") << QStringList{u"body"_s, u"body-markup"_s}
                                 << u"Seen in the chat at &lt;b&gt;21:04&lt;/b&gt; &amp; later"_s;
}

void TestNotify::bodyIsMarkupOnlyWhereTheServiceSaysSo() {
    QFETCH(QStringList, capabilities);
    QFETCH(QString, body);
    FakeNotifications fake(capabilities);
    QVERIFY(fake.registered());
    DesktopNotifier notifier;
    notifier.notify({u"<i>anna</i>"_s}, u"<b>21:04</b> & later"_s, false,
                    ArrivalNotifier::Urgency::Normal);
    QTRY_COMPARE(fake.shown.size(), 1);
    QCOMPARE(fake.shown[0].body, body);
    // Notification services show the summary as plain text, whatever the body may hold.
    QCOMPARE(fake.shown[0].summary, u"<i>anna</i> is in the chat"_s);
    QVERIFY(!fake.shown[0].hints.contains(u"suppress-sound"_s));
}

void TestNotify::actionsOpenTheChatAndShowTheWindow() {
    FakeNotifications fake;
    QVERIFY(fake.registered());
    NotifySession s("anna\r\n");
    QVERIFY(s.poll("Online now: 1 | anna"));
    QTRY_COMPARE(s.answers, 1);
    QCOMPARE(fake.shown.size(), 1);
    QTRY_VERIFY(s.window->isVisible());

    // Another notice's action is not ours.
    fake.invoke(7, u"default"_s);
    fake.invoke(42, u"default"_s);
    QTRY_COMPARE(s.links.opened.size(), 1);
    QCOMPARE(s.links.opened[0], s.server.url(Page));

    s.window->hide();
    fake.invoke(42, u"show"_s);
    QTRY_VERIFY(s.window->isVisible());
    QCOMPARE(s.links.opened.size(), 1);
}

void TestNotify::aServiceThatTakesOverIsAskedAgainAndTheOldNoticesAreNotOurs_data() {
    QTest::addColumn<bool>("handedOver");
    QTest::addColumn<QStringList>("oldCapabilities");
    QTest::addColumn<QStringList>("newCapabilities");
    QTest::addColumn<QString>("oldBody");
    QTest::addColumn<QString>("newBody");
    const QStringList plain{u"body"_s, u"actions"_s};
    const QStringList markup{u"body"_s, u"body-markup"_s, u"actions"_s};
    const QString asGiven = u"Seen in the chat at <b>21:04</b>"_s;
    const QString escaped = u"Seen in the chat at &lt;b&gt;21:04&lt;/b&gt;"_s;
    QTest::newRow("restarted, now with markup") << false << plain << markup << asGiven << escaped;
    QTest::newRow("restarted, now without markup")
        << false << markup << plain << escaped << asGiven;
    QTest::newRow("handed over directly, now with markup")
        << true << plain << markup << asGiven << escaped;
    QTest::newRow("handed over directly, now without markup")
        << true << markup << plain << escaped << asGiven;
}

void TestNotify::aServiceThatTakesOverIsAskedAgainAndTheOldNoticesAreNotOurs() {
    QFETCH(bool, handedOver);
    QFETCH(QStringList, oldCapabilities);
    QFETCH(QStringList, newCapabilities);
    QFETCH(QString, oldBody);
    QFETCH(QString, newBody);
    int chatsOpened = 0;
    QList<QByteArray> windowTokens;
    DesktopNotifier notifier;
    notifier.setActions(
        {[&] { ++chatsOpened; }, [&](const QByteArray& token) { windowTokens.append(token); }});
    QSignalSpy answered(&notifier, &DesktopNotifier::answered);

    FakeNotifications old(oldCapabilities, FakeNotifications::ownConnection());
    QVERIFY(old.registered());
    notifier.notify({u"anna"_s}, u"<b>21:04</b>"_s, false, ArrivalNotifier::Urgency::Normal);
    QTRY_COMPARE(answered.size(), 1);
    QCOMPARE(old.shown.size(), 1);
    QCOMPARE(old.shown[0].body, oldBody);
    // The old service's notice 42 is asked to show the window, and hands a token for it.
    old.handOverToken(42, u"old-token"_s);
    old.flush();

    std::unique_ptr<FakeNotifications> fresh;
    if (handedOver) {
        fresh =
            std::make_unique<FakeNotifications>(newCapabilities, FakeNotifications::ownConnection(),
                                                FakeNotifications::Joins::TakingOver);
    } else {
        old.leave();
        fresh = std::make_unique<FakeNotifications>(newCapabilities,
                                                    FakeNotifications::ownConnection());
    }
    QVERIFY(fresh->registered());
    // The new service hands out 42 for a notice of its own; a click there is not on ours.
    fresh->invoke(42, u"default"_s);
    if (handedOver) {
        // Nor is a click that the old service, still running, reports after it lost the name.
        old.invoke(42, u"default"_s);
        old.flush();
    }
    // In the program the change reached the notifier long before the next poll's arrivals.
    QDBusConnection::sessionBus().interface()->isServiceRegistered(Service);
    QCoreApplication::processEvents();

    notifier.notify({u"bob"_s}, u"<b>21:04</b>"_s, false, ArrivalNotifier::Urgency::Normal);
    QTRY_COMPARE(answered.size(), 2);
    QCOMPARE(answered[1][0].toBool(), true);
    QCOMPARE(fresh->shown.size(), 1);
    QCOMPARE(fresh->shown[0].summary, u"bob is in the chat"_s);
    QCOMPARE(fresh->shown[0].body, newBody);
    QCOMPARE(old.shown.size(), 1);

    // Its own notice 42 is ours; the bus brings this click after the ones above, so its coming
    // proves they were dropped. The old service's token is not handed on.
    fresh->invoke(42, u"show"_s);
    QTRY_COMPARE(windowTokens.size(), 1);
    QCOMPARE(windowTokens[0], QByteArray());
    QCOMPARE(chatsOpened, 0);
}

void TestNotify::noServiceNoHarm() {
    QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(Service));
    NotifySession s("anna\r\n");
    QSignalSpy answered(s.notifier, &DesktopNotifier::answered);
    QVERIFY(s.poll("Online now: 1 | anna"));
    QCOMPARE(s.window->Label5->text(), u"Status: OK"_s);
    QCOMPARE(s.observed.chimes, 1);
    // Once the bus has said there is no one to show it, the status line still says OK.
    QTRY_COMPARE(answered.size(), 1);
    QCOMPARE(answered[0][0].toBool(), false);
    QCOMPARE(s.window->Label5->text(), u"Status: OK"_s);
}

void TestNotify::serviceStartedOnDemandShowsTheNotice() {
    // Run a second time on a bus that knows a service it can start (tests/CMakeLists.txt).
    const QString log = qEnvironmentVariable("TAVIK_TEST_ACTIVATION_LOG");
    if (log.isEmpty())
        QSKIP("needs a bus with an activatable notification service");
    QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(Service));
    QFile::remove(log);
    NotifySession s("anna\r\n");
    QSignalSpy answered(s.notifier, &DesktopNotifier::answered);
    QVERIFY(s.poll("Online now: 1 | anna"));
    QTRY_COMPARE_WITH_TIMEOUT(answered.size(), 1, 20000);
    QCOMPARE(answered[0][0].toBool(), true);
    QFile shown(log);
    QVERIFY(shown.open(QIODevice::ReadOnly));
    QCOMPARE(shown.readAll(), QByteArray("anna is in the chat\n"));
}

void TestNotify::letThroughFriendsComeAsCriticalNotices_data() {
    QTest::addColumn<QByteArray>("rules");
    QTest::addColumn<QuietFrom>("quiet");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<bool>("critical");
    const QByteArray letBobThrough = "tell-when-quiet bob\r\nmute carl\r\n";
    QTest::newRow("quiet from the tray")
        << letBobThrough << QuietFrom::Tray << u"bob is in the chat"_s << true;
    QTest::newRow("the desktop's do-not-disturb")
        << letBobThrough << QuietFrom::Desktop << u"bob is in the chat"_s << true;
    QTest::newRow("not quiet") << letBobThrough << QuietFrom::None
                               << u"anna and bob are in the chat"_s << true;
    QTest::newRow("nobody let through") << QByteArray("mute carl\r\n") << QuietFrom::None
                                        << u"anna and bob are in the chat"_s << false;
}

void TestNotify::letThroughFriendsComeAsCriticalNotices() {
    QFETCH(QByteArray, rules);
    QFETCH(QuietFrom, quiet);
    QFETCH(QString, summary);
    QFETCH(bool, critical);
    FakeNotifications fake;
    QVERIFY(fake.registered());
    NotifySession s("anna\r\nbob\r\ncarl\r\n", rules);
    QVERIFY(s.poll("Online now: 0"));
    if (quiet == QuietFrom::Tray)
        s.tavik->quiet()->quietFor(1h);
    s.dnd = quiet == QuietFrom::Desktop;

    QVERIFY(s.poll("Online now: 3 | anna | bob | carl"));
    QTRY_COMPARE(fake.shown.size(), 1);
    QCOMPARE(fake.shown[0].summary, summary);
    QCOMPARE(s.observed.chimes, 1);
    const QVariant urgency = fake.shown[0].hints.value(u"urgency"_s);
    if (critical) {
        // Sent as a byte: some services ignore the hint in another type.
        QCOMPARE(urgency.metaType(), QMetaType::fromType<uchar>());
        QCOMPARE(urgency.toInt(), 2);
    } else {
        QVERIFY(!urgency.isValid());
    }
}

void TestNotify::outOfReachIsToldOnceAndItsEnd_data() {
    // One step each: a poll failing with 503 (f) or 500 (e), a good one (g), or a good one where
    // anna, told of even while quiet, comes (a), each a minute after the one before, the first
    // at 21:05; quiet from the tray on and off (Q, q); the desktop's do-not-disturb on and off
    // (D, d).
    QTest::addColumn<QString>("steps");
    // Each notice's summary and body, joined with " | "; an arrival's summary alone.
    QTest::addColumn<QStringList>("notices");
    const QString out = u"Cannot reach the chat since 21:05 | "_s
                        u"The chat page answered 503 Service Unavailable"_s;
    const QString outLater = u"Cannot reach the chat since 21:05 | "_s
                             u"The chat page answered 500 Internal Server Error"_s;
    const QString anna = u"anna is in the chat"_s;
    QTest::newRow("two failures: nothing") << u"ff g"_s << QStringList{};
    QTest::newRow("three failures: told once, and its end")
        << u"fff g"_s << QStringList{out, u"The chat is back | Out of reach from 21:05 to 21:08"_s};
    QTest::newRow("ten failures: told once, and its end")
        << u"fffeeeeeee g"_s
        << QStringList{out, u"The chat is back | Out of reach from 21:05 to 21:15"_s};
    QTest::newRow("two outages of two: nothing") << u"ff g ff g"_s << QStringList{};
    QTest::newRow("quiet through the whole outage: nothing") << u"Q fff g q g"_s << QStringList{};
    QTest::newRow("quiet ends while it goes on: told at the next failed poll")
        << u"Q fff q e g"_s
        << QStringList{outLater, u"The chat is back | Out of reach from 21:05 to 21:09"_s};
    QTest::newRow("back while quiet: told at the next good poll after it")
        << u"fff Q a q g"_s
        << QStringList{out, anna, u"The chat is back | Out of reach from 21:05 to 21:08"_s};
    QTest::newRow("the desktop's do-not-disturb holds them back as well")
        << u"D fff d e D a d g"_s
        << QStringList{outLater, anna, u"The chat is back | Out of reach from 21:05 to 21:09"_s};
}

void TestNotify::outOfReachIsToldOnceAndItsEnd() {
    QFETCH(QString, steps);
    QFETCH(QStringList, notices);
    FakeNotifications fake;
    QVERIFY(fake.registered());
    NotifySession s("anna\r\n", "tell-when-quiet anna\r\n");
    QVERIFY(s.poll("Online now: 0"));
    HttpAnswer unavailable;
    unavailable.status = 503;
    unavailable.reason = "Service Unavailable";
    HttpAnswer broken;
    broken.status = 500;
    broken.reason = "Internal Server Error";
    for (const QChar step : steps) {
        if (step == u'Q')
            s.tavik->quiet()->quietFor(1h);
        else if (step == u'q')
            s.tavik->quiet()->end();
        else if (step == u'D' || step == u'd')
            s.dnd = step == u'D';
        if (!QStringView(u"feag").contains(step))
            continue;
        s.observed.now = s.observed.now.addSecs(60);
        if (step == u'f' || step == u'e') {
            s.server.setAnswer(Page, step == u'f' ? unavailable : broken);
            QVERIFY(pollAndWait(*s.tavik, s.server));
        } else {
            QVERIFY(s.poll(step == u'a' ? "Online now: 1 | anna" : "Online now: 0"));
        }
    }
    // The bus keeps the order of calls: once anna's arrival is shown, every notice before it is.
    s.observed.now = s.observed.now.addSecs(60);
    QVERIFY(s.poll("Online now: 1 | anna"));
    QTRY_VERIFY(fake.shown.size() > notices.size() &&
                fake.shown.last().summary == u"anna is in the chat"_s);
    QStringList shown;
    for (const Shown& notice : fake.shown.first(fake.shown.size() - 1))
        shown.append(notice.hints.value(u"category"_s) == u"presence.online"_s
                         ? notice.summary
                         : notice.summary + u" | "_s + notice.body);
    QCOMPARE(shown, notices);
}

void TestNotify::outOfReachNoticesOpenTheWindow() {
    FakeNotifications fake;
    QVERIFY(fake.registered());
    NotifySession s("anna\r\n");
    QVERIFY(s.poll("Online now: 0"));
    HttpAnswer unavailable;
    unavailable.status = 503;
    for (int poll = 0; poll < 3; ++poll) {
        s.server.setAnswer(Page, unavailable);
        QVERIFY(pollAndWait(*s.tavik, s.server));
    }
    QVERIFY(s.poll("Online now: 0"));
    QTRY_COMPARE(s.answers, 2);
    QCOMPARE(fake.shown.size(), 2);
    // The program's own news: no sound of its own to silence, no arrival to call critical, and
    // a click shows the window rather than the chat.
    const QStringList categories{u"network.error"_s, u"network.connected"_s};
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(fake.shown[i].actions, (QStringList{u"default"_s, u"Show tavik"_s}));
        QCOMPARE(fake.shown[i].hints.value(u"category"_s).toString(), categories[i]);
        QVERIFY(!fake.shown[i].hints.contains(u"suppress-sound"_s));
        QVERIFY(!fake.shown[i].hints.contains(u"urgency"_s));
    }
    QTRY_VERIFY(s.window->isVisible());
    for (quint32 id : {42u, 43u}) {
        s.window->hide();
        fake.invoke(id, u"default"_s);
        QTRY_VERIFY(s.window->isVisible());
    }
    QCOMPARE(s.links.opened, QList<QUrl>{});
}

void TestNotify::trayBalloonClickFollowsItsNotice() {
    // Where the tray stands in for a notification service (Windows), its balloon is the notice.
    TrayIcon tray;
    QStringList clicks;
    tray.setActions({[&] { clicks.append(u"chat"_s); },
                     [&](const QByteArray&) { clicks.append(u"window"_s); }});
    tray.notify({u"anna"_s}, u"21:04"_s, true, ArrivalNotifier::Urgency::Critical);
    Q_EMIT tray.presence()->messageClicked();
    ArrivalNotifier::Notice outage;
    outage.summary = ReachNotices::outageSummary(QDateTime(QDate(2003, 12, 9), QTime(21, 5)));
    outage.click = ArrivalNotifier::Click::ShowWindow;
    tray.show(outage);
    Q_EMIT tray.presence()->messageClicked();
    QCOMPARE(clicks, (QStringList{u"chat"_s, u"window"_s}));
}

QTEST_MAIN(TestNotify)
#include "tst_notify.moc"

// Arrivals as desktop notifications, against a stand-in Notifications service on a private
// session bus (the test runs under dbus-run-session).
#include "notify/desktopnotifier.h"
#include "support/httpserver.h"
#include "support/tavikfixture.h"
#include "support/tempdir.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString Service = u"org.freedesktop.Notifications"_s;
const QString Page = u"/chat/index.html"_s;

struct Shown {
    quint32 replaces;
    QString summary;
    QString body;
};

// The desktop's notification service, as far as tavik uses it.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QList<Shown> shown;

public Q_SLOTS:
    quint32 Notify(const QString& appName, quint32 replacesId, const QString& appIcon,
                   const QString& summary, const QString& body, const QStringList& actions,
                   const QVariantMap& hints, int expireTimeout) {
        Q_UNUSED(appName);
        Q_UNUSED(appIcon);
        Q_UNUSED(actions);
        Q_UNUSED(hints);
        Q_UNUSED(expireTimeout);
        shown.append({replacesId, summary, body});
        return replacesId ? replacesId : 41 + static_cast<quint32>(shown.size());
    }
};

} // namespace

class TestNotify : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void summaryNamesEveryArrival_data();
    void summaryNamesEveryArrival();
    void pollWithArrivalsNotifiesOnceAndReplaces();
    void noServiceNoHarm();
};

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

void TestNotify::pollWithArrivalsNotifiesOnceAndReplaces() {
    FakeNotifications fake;
    QDBusConnection bus = QDBusConnection::sessionBus();
    QVERIFY(bus.registerObject(u"/org/freedesktop/Notifications"_s, &fake,
                               QDBusConnection::ExportAllSlots));
    QVERIFY(bus.registerService(Service));

    Observed observed;
    TempDir temp;
    temp.write(u"friends.txt"_s, "anna\r\nbob\r\ncarl\r\n");
    HttpServer server;
    TavikServices services = testServices(observed, temp.dir(), server.url(Page));
    services.notifier = std::make_unique<DesktopNotifier>();
    TTavik window(std::move(services));
    const auto poll = [&](const QByteArray& line) {
        server.setPresence(Page, line);
        const qsizetype before = server.requests().size();
        if (before == 0)
            window.start();
        else
            window.Button1->click();
        return QTest::qWaitFor(
            [&] { return server.requests().size() > before && !window.polling(); }, 10000);
    };

    QVERIFY(poll("Online now: 3 | anna | bob | zoe"));
    QTRY_COMPARE(fake.shown.size(), 1);
    QCOMPARE(fake.shown[0].summary, u"anna and bob are in the chat"_s);
    QCOMPARE(fake.shown[0].body, u"Seen in the chat at 21:04:17 09.12.2003"_s);
    QCOMPARE(fake.shown[0].replaces, 0u);

    // Nobody new: nothing is shown. The bus keeps the order of calls, so the next notice being
    // carl's proves this poll sent none.
    QVERIFY(poll("Online now: 2 | anna | bob"));
    QVERIFY(poll("Online now: 3 | anna | bob | carl"));
    QTRY_COMPARE(fake.shown.size(), 2);
    QCOMPARE(fake.shown[1].summary, u"carl is in the chat"_s);
    QCOMPARE(fake.shown[1].replaces, 42u);
    QCOMPARE(window.Label5->text(), u"Status: OK"_s);

    bus.unregisterService(Service);
    bus.unregisterObject(u"/org/freedesktop/Notifications"_s);
}

void TestNotify::noServiceNoHarm() {
    QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(Service));
    Observed observed;
    TempDir temp;
    temp.write(u"friends.txt"_s, "anna\r\n");
    HttpServer server;
    server.setPresence(Page, "Online now: 1 | anna");
    TavikServices services = testServices(observed, temp.dir(), server.url(Page));
    services.notifier = std::make_unique<DesktopNotifier>();
    TTavik window(std::move(services));
    window.start();
    QTRY_COMPARE(window.Label5->text(), u"Status: OK"_s);
    QCOMPARE(observed.chimes, 1);
    QTest::qWait(200);
    QCOMPARE(window.Label5->text(), u"Status: OK"_s);
}

QTEST_MAIN(TestNotify)
#include "tst_notify.moc"

// The desktop's session bus going away while the program runs: a bus of the test's own
// (dbus-run-session with tests/dbus/), killed under the running window, with its tray icon
// (under Xvfb), its notification service and its do-not-disturb on it. Once killed, the bus stays
// gone for the rest of the process: the functions run in the order below.
#include "desktop/sessionbuswatch.h"
#include "notify/desktopnotifier.h"
#include "notify/donotdisturb.h"
#include "support/httpserver.h"
#include "support/tavikfixture.h"
#include "support/tempdir.h"
#include "ui/trayicon.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QLabel>
#include <QMutex>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

const QString Page = u"/chat/index.html"_s;
const QString Notifications = u"org.freedesktop.Notifications"_s;
const QString NotificationsPath = u"/org/freedesktop/Notifications"_s;

// The panel's tray host. It answers on a thread of its own: Qt asks it with calls that block.
class FakeWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
public:
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    qsizetype items() const {
        QMutexLocker lock(&mutex_);
        return items_.size();
    }
    bool join() {
        QDBusConnection bus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"tray-host"_s);
        return bus.registerObject(u"/StatusNotifierWatcher"_s, this,
                                  QDBusConnection::ExportAllSlots |
                                      QDBusConnection::ExportAllProperties) &&
               bus.registerService(u"org.kde.StatusNotifierWatcher"_s);
    }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString& service) {
        QMutexLocker lock(&mutex_);
        items_.append(service);
    }

private:
    mutable QMutex mutex_;
    QStringList items_;
};

// Plasma's notification service, with its do-not-disturb: on a connection of its own.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
    Q_PROPERTY(bool Inhibited READ inhibited)
public:
    bool join() {
        bus_ = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"notifications"_s);
        return bus_.registerObject(NotificationsPath, this,
                                   QDBusConnection::ExportAllSlots |
                                       QDBusConnection::ExportAllProperties) &&
               bus_.registerService(Notifications);
    }
    bool inhibited() const { return inhibited_; }
    void setInhibited(bool inhibited) {
        inhibited_ = inhibited;
        QDBusMessage signal = QDBusMessage::createSignal(
            NotificationsPath, u"org.freedesktop.DBus.Properties"_s, u"PropertiesChanged"_s);
        signal << Notifications << QVariantMap{{u"Inhibited"_s, inhibited}} << QStringList();
        bus_.send(signal);
    }

    QStringList shown;

public Q_SLOTS:
    QStringList GetCapabilities() { return {u"body"_s, u"actions"_s}; }
    quint32 Notify(const QString&, quint32, const QString&, const QString& summary, const QString&,
                   const QStringList&, const QVariantMap&, int) {
        shown.append(summary);
        return static_cast<quint32>(shown.size());
    }

private:
    QDBusConnection bus_{QString()};
    bool inhibited_ = false;
};

} // namespace

class TestBusGone : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void nothingIsLostWhileTheBusIsThere();
    void everythingButTheDesktopsPartGoesOnWhenTheBusGoes();
    void aWatchMadeAfterwardsIsToldToo();
    void noSessionBusNothingLost();

private:
    bool noBus_ = false;
    QThread host_;
    FakeWatcher* watcher_ = nullptr;
    TempDir config_;
    std::unique_ptr<SessionBusWatch> watch_;
};

void TestBusGone::initTestCase() {
    // Run a second time (tests/CMakeLists.txt) without a session bus.
    noBus_ = qEnvironmentVariableIsSet("TAVIK_TEST_NO_SESSION_BUS");
    if (noBus_)
        return;
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
    // The tray's menu's start at login writes here, not into the user's own settings.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path(u"config"_s)));
    host_.start();
    watcher_ = new FakeWatcher;
    watcher_->moveToThread(&host_);
    bool joined = false;
    QMetaObject::invokeMethod(
        watcher_, [&] { joined = watcher_->join(); }, Qt::BlockingQueuedConnection);
    QVERIFY(joined);
    watch_ = std::make_unique<SessionBusWatch>();
}

void TestBusGone::cleanupTestCase() {
    if (watcher_)
        watcher_->deleteLater();
    host_.quit();
    host_.wait();
}

void TestBusGone::nothingIsLostWhileTheBusIsThere() {
    if (noBus_)
        QSKIP("needs the test's bus");
    QSignalSpy lost(watch_.get(), &SessionBusWatch::lost);
    // Whatever the bus had to say to the program has come by the time it answers this.
    QDBusConnection::sessionBus().interface()->isServiceRegistered(Notifications);
    QTest::qWait(100);
    QVERIFY(!watch_->isLost());
    QCOMPARE(lost.size(), 0);
}

void TestBusGone::everythingButTheDesktopsPartGoesOnWhenTheBusGoes() {
    if (noBus_)
        QSKIP("needs the test's bus");
    FakeNotifications service;
    QVERIFY(service.join());
    QSignalSpy lost(watch_.get(), &SessionBusWatch::lost);

    // The owner's window, which mails arrivals, with the desktop's notices, do-not-disturb and
    // tray.
    Observed observed;
    TempDir temp;
    temp.write(u"friends.txt"_s, "anna\r\nbob\r\ncarl\r\n");
    HttpServer server;
    TavikServices services = testServices(observed, temp.dir(), server.url(Page), u"Tavik"_s);
    auto notifier = std::make_unique<DesktopNotifier>();
    QSignalSpy answered(notifier.get(), &DesktopNotifier::answered);
    services.notifier = std::move(notifier);
    services.doNotDisturb = makeDoNotDisturb;
    TavikCore tavik(std::move(services));
    const TTavik& window = *tavik.window();
    const auto poll = [&](const QByteArray& line) {
        server.setPresence(Page, line);
        return pollAndWait(tavik, server) &&
               QTest::qWaitFor([&] { return !tavik.dispatcher()->mailUnderWay(); }, 30000);
    };

    QVERIFY(poll("Online now: 1 | anna"));
    QTRY_COMPARE(service.shown, QStringList{u"anna is in the chat"_s});
    QCOMPARE(observed.chimes, 1);
    QCOMPARE(observed.mailedTo.size(), 1);
    QTRY_VERIFY(tavik.tray());
    QTRY_COMPARE(watcher_->items(), 1);
    // The desktop asks for quiet: bob's arrival is mailed, not chimed.
    service.setInhibited(true);
    QTest::qWait(200);
    QVERIFY(poll("Online now: 2 | anna | bob"));
    QCOMPARE(observed.chimes, 1);
    QCOMPARE(observed.mailedTo.size(), 2);
    QTRY_COMPARE(answered.size(), 1);

    // The session's bus is killed, as a crashed session's is.
    const uint daemon =
        QDBusConnection::sessionBus().interface()->servicePid(u"org.freedesktop.DBus"_s);
    QVERIFY(daemon > 0);
    QCOMPARE(::kill(pid_t(daemon), SIGKILL), 0);
    QTRY_VERIFY(!QDBusConnection::sessionBus().isConnected());
    QTRY_COMPARE(lost.size(), 1);
    QVERIFY(watch_->isLost());
    // The status line says so, and once more with the next poll.
    const QString gone = u"Status: "_s + SessionBusWatch::lostMessage();
    QTRY_COMPARE(window.Label5->accessibleName(), gone);

    // Polls, chimes and mails go on, and the desktop's do-not-disturb went with its bus. The
    // notice cannot be shown, and says so once.
    QVERIFY(poll("Online now: 3 | anna | bob | carl"));
    QCOMPARE(window.Label5->accessibleName(), gone);
    QCOMPARE(observed.chimes, 2);
    QCOMPARE(observed.mailedTo.size(), 3);
    QTRY_COMPARE(answered.size(), 2);
    QCOMPARE(answered[1][0].toBool(), false);
    QVERIFY(poll("Online now: 0"));
    QCOMPARE(window.Label5->text(), u"Status: OK"_s);
    QVERIFY(poll("Online now: 1 | anna"));
    QCOMPARE(observed.chimes, 3);
    QTRY_COMPARE(answered.size(), 3);
    QVERIFY(window.isVisible());
    QVERIFY(tavik.tray());
    QTest::qWait(200);
    QCOMPARE(answered.size(), 3);
    QCOMPARE(lost.size(), 1);
}

void TestBusGone::aWatchMadeAfterwardsIsToldToo() {
    if (noBus_)
        QSKIP("needs the test's bus");
    QVERIFY(!QDBusConnection::sessionBus().isConnected());
    SessionBusWatch late;
    QSignalSpy lost(&late, &SessionBusWatch::lost);
    QTRY_COMPARE(lost.size(), 1);
    QVERIFY(late.isLost());
    // Nor does a do-not-disturb made now keep anything quiet.
    QVERIFY(!makeDoNotDisturb()->isOn());
}

void TestBusGone::noSessionBusNothingLost() {
    if (!noBus_)
        QSKIP("needs a session bus that is not there");
    SessionBusWatch watch;
    QSignalSpy lost(&watch, &SessionBusWatch::lost);
    QTest::qWait(200);
    QVERIFY(!watch.isLost());
    QCOMPARE(lost.size(), 0);
}

QTEST_MAIN(TestBusGone)
#include "tst_busgone.moc"

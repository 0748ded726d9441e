// Polls asked for when the machine wakes or the network comes back: against a stand-in logind
// and a stand-in NetworkManager on a bus of the test's own that serves as the system bus (the
// test runs under dbus-run-session with tests/dbus/); and without a system bus.
#include "desktop/wakewatch.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QNetworkInformation>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {

const QString Login = u"org.freedesktop.login1"_s;
const QString NetworkManagerName = u"org.freedesktop.NetworkManager"_s;

// NetworkManager's states, as its State property and Qt's backend have them.
constexpr uint Disconnected = 20;
constexpr uint ConnectedLocal = 50;
constexpr uint ConnectedGlobal = 70;
// In a list of states: the test waits past the coalescing there.
constexpr uint Pause = 0;

// logind, as far as it tells of sleep: on a connection of its own, as another program.
class FakeLogind {
public:
    FakeLogind()
        : bus_(QDBusConnection::connectToBus(QDBusConnection::SystemBus, u"logind"_s)) {
        registered_ = bus_.registerService(Login);
    }
    ~FakeLogind() {
        bus_.unregisterService(Login);
        QDBusConnection::disconnectFromBus(bus_.name());
    }
    FakeLogind(const FakeLogind&) = delete;
    FakeLogind& operator=(const FakeLogind&) = delete;
    bool registered() const { return registered_; }

    void prepareForSleep(bool start) {
        QDBusMessage signal =
            QDBusMessage::createSignal(u"/org/freedesktop/login1"_s,
                                       u"org.freedesktop.login1.Manager"_s, u"PrepareForSleep"_s);
        signal << start;
        bus_.send(signal);
    }

private:
    QDBusConnection bus_;
    bool registered_ = false;
};

// NetworkManager, as far as Qt's network information asks it: its State property, told of with
// PropertiesChanged. It answers on a thread of its own: Qt asks it with calls that block.
class FakeNetworkManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.NetworkManager")
    Q_PROPERTY(uint State READ state)
    Q_PROPERTY(uint Connectivity READ connectivity)
public:
    uint state() const { return state_; }
    uint connectivity() const { return state_ == ConnectedGlobal ? 4 : 1; }

    bool join() {
        bus_ = QDBusConnection::connectToBus(QDBusConnection::SystemBus, u"networkmanager"_s);
        return bus_.registerObject(u"/org/freedesktop/NetworkManager"_s, this,
                                   QDBusConnection::ExportAllProperties) &&
               bus_.registerService(NetworkManagerName);
    }
    void setState(uint state) {
        state_ = state;
        QDBusMessage signal = QDBusMessage::createSignal(u"/org/freedesktop/NetworkManager"_s,
                                                         u"org.freedesktop.DBus.Properties"_s,
                                                         u"PropertiesChanged"_s);
        signal << NetworkManagerName
               << QVariantMap{{u"State"_s, state}, {u"Connectivity"_s, connectivity()}}
               << QStringList();
        bus_.send(signal);
    }
    void leave() { QDBusConnection::disconnectFromBus(bus_.name()); }

private:
    QDBusConnection bus_{QString()};
    std::atomic<uint> state_ = ConnectedGlobal;
};

QNetworkInformation::Reachability reachabilityOf(uint state) {
    switch (state) {
    case ConnectedGlobal:
        return QNetworkInformation::Reachability::Online;
    case ConnectedLocal:
        return QNetworkInformation::Reachability::Local;
    default:
        return QNetworkInformation::Reachability::Disconnected;
    }
}

// Long enough for a burst's one poll to have come.
void waitPastCoalescing() {
    QTest::qWait(WakeWatch::Coalesce.count() * 3 / 2);
}

// A watch that listens to the system bus by now.
std::unique_ptr<WakeWatch> listeningWatch() {
    std::unique_ptr<WakeWatch> watch = makeWakeWatch();
    if (!QTest::qWaitFor([&] { return watch->watchingSleep(); }, 10000))
        return nullptr;
    // The bus has the watch's rule once it answers a later question on the same connection.
    QDBusConnection::systemBus().interface()->isServiceRegistered(Login);
    return watch;
}

} // namespace

class TestWake : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void wakingUpAsksForOnePoll_data();
    void wakingUpAsksForOnePoll();
    void wakeUpsApartAskEachTime();
    void withoutNetworkManagerNothingIsLoaded();
    void networkComingBackAsksForOnePoll_data();
    void networkComingBackAsksForOnePoll();
    void noSystemBusNoHarm();

private:
    void setNetworkState(uint state);

    bool noSystemBus_ = false;
    QThread networkThread_;
    FakeNetworkManager* networkManager_ = nullptr;
};

void TestWake::initTestCase() {
    // Run a second time (tests/CMakeLists.txt) with a system bus that is not there.
    noSystemBus_ = qEnvironmentVariableIsSet("TAVIK_TEST_NO_SYSTEM_BUS");
    if (noSystemBus_)
        return;
    // The test's bus serves as the system bus too, and the system's own is never asked. Set
    // before any bus is used: libdbus reads the addresses once.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", qgetenv("DBUS_SESSION_BUS_ADDRESS"));
    QVERIFY2(QDBusConnection::systemBus().isConnected(), "run under dbus-run-session");
}

void TestWake::cleanupTestCase() {
    if (networkManager_) {
        QMetaObject::invokeMethod(
            networkManager_, [this] { networkManager_->leave(); }, Qt::BlockingQueuedConnection);
        networkManager_->deleteLater();
    }
    networkThread_.quit();
    networkThread_.wait();
}

void TestWake::setNetworkState(uint state) {
    QMetaObject::invokeMethod(
        networkManager_, [this, state] { networkManager_->setState(state); },
        Qt::BlockingQueuedConnection);
}

void TestWake::wakingUpAsksForOnePoll_data() {
    QTest::addColumn<QList<bool>>("prepareForSleep");
    QTest::addColumn<int>("polls");
    QTest::newRow("going to sleep") << QList<bool>{true} << 0;
    QTest::newRow("woke up") << QList<bool>{false} << 1;
    QTest::newRow("slept and woke up") << QList<bool>{true, false} << 1;
    QTest::newRow("told thrice within a second") << QList<bool>{false, false, false} << 1;
}

void TestWake::wakingUpAsksForOnePoll() {
    QFETCH(QList<bool>, prepareForSleep);
    QFETCH(int, polls);
    if (noSystemBus_)
        QSKIP("needs the test's bus");
    FakeLogind logind;
    QVERIFY(logind.registered());
    const std::unique_ptr<WakeWatch> watch = listeningWatch();
    QVERIFY(watch);
    QSignalSpy pollNow(watch.get(), &WakeWatch::pollNow);
    for (bool start : prepareForSleep)
        logind.prepareForSleep(start);
    QTRY_COMPARE(pollNow.size(), polls);
    // Nothing more comes once the burst is over.
    waitPastCoalescing();
    QCOMPARE(pollNow.size(), polls);
}

void TestWake::wakeUpsApartAskEachTime() {
    if (noSystemBus_)
        QSKIP("needs the test's bus");
    FakeLogind logind;
    QVERIFY(logind.registered());
    const std::unique_ptr<WakeWatch> watch = listeningWatch();
    QVERIFY(watch);
    QSignalSpy pollNow(watch.get(), &WakeWatch::pollNow);
    logind.prepareForSleep(false);
    QTRY_COMPARE(pollNow.size(), 1);
    logind.prepareForSleep(true);
    logind.prepareForSleep(false);
    QTRY_COMPARE(pollNow.size(), 2);
}

void TestWake::withoutNetworkManagerNothingIsLoaded() {
    if (noSystemBus_)
        QSKIP("needs the test's bus");
    // Before any NetworkManager comes: Qt's network information, once loaded, stays as it is.
    QVERIFY(!QDBusConnection::systemBus().interface()->isServiceRegistered(NetworkManagerName));
    const std::unique_ptr<WakeWatch> watch = listeningWatch();
    QVERIFY(watch);
    watch->watchNetwork();
    // The bus has answered the watch's question once it answers a later one.
    QDBusConnection::systemBus().interface()->isServiceRegistered(NetworkManagerName);
    QTest::qWait(200);
    QVERIFY(!watch->watchingNetwork());
    QVERIFY(!QNetworkInformation::instance());
}

void TestWake::networkComingBackAsksForOnePoll_data() {
    QTest::addColumn<uint>("atLoad");
    QTest::addColumn<QList<uint>>("states");
    QTest::addColumn<int>("polls");
    QTest::newRow("online when loaded") << ConnectedGlobal << QList<uint>{} << 0;
    QTest::newRow("offline when loaded") << Disconnected << QList<uint>{} << 0;
    QTest::newRow("comes back") << Disconnected << QList<uint>{ConnectedGlobal} << 1;
    QTest::newRow("goes away") << ConnectedGlobal << QList<uint>{Disconnected} << 0;
    QTest::newRow("only the local network comes")
        << Disconnected << QList<uint>{ConnectedLocal} << 0;
    QTest::newRow("comes and goes within a second")
        << Disconnected
        << QList<uint>{ConnectedGlobal, Disconnected, ConnectedGlobal, Disconnected,
                       ConnectedGlobal}
        << 1;
    QTest::newRow("comes back twice, a while apart")
        << Disconnected << QList<uint>{ConnectedGlobal, Pause, Disconnected, Pause, ConnectedGlobal}
        << 2;
}

void TestWake::networkComingBackAsksForOnePoll() {
    QFETCH(uint, atLoad);
    QFETCH(QList<uint>, states);
    QFETCH(int, polls);
    if (noSystemBus_)
        QSKIP("needs the test's bus");
    if (!networkManager_) {
        networkThread_.start();
        networkManager_ = new FakeNetworkManager;
        networkManager_->moveToThread(&networkThread_);
        bool joined = false;
        QMetaObject::invokeMethod(
            networkManager_, [&] { joined = networkManager_->join(); },
            Qt::BlockingQueuedConnection);
        QVERIFY(joined);
    }
    setNetworkState(atLoad);
    if (const QNetworkInformation* loaded = QNetworkInformation::instance())
        QTRY_COMPARE(loaded->reachability(), reachabilityOf(atLoad));

    const std::unique_ptr<WakeWatch> watch = listeningWatch();
    QVERIFY(watch);
    QSignalSpy pollNow(watch.get(), &WakeWatch::pollNow);
    watch->watchNetwork();
    QTRY_VERIFY(watch->watchingNetwork());
    const QNetworkInformation* network = QNetworkInformation::instance();
    QCOMPARE(network->backendName(), u"networkmanager"_s);
    QCOMPARE(network->reachability(), reachabilityOf(atLoad));

    for (uint state : states) {
        if (state == Pause) {
            waitPastCoalescing();
            continue;
        }
        setNetworkState(state);
    }
    if (!states.isEmpty())
        QTRY_COMPARE(network->reachability(), reachabilityOf(states.last()));
    QTRY_COMPARE(pollNow.size(), polls);
    waitPastCoalescing();
    QCOMPARE(pollNow.size(), polls);
}

void TestWake::noSystemBusNoHarm() {
    if (!noSystemBus_)
        QSKIP("needs a system bus that is not there");
    const std::unique_ptr<WakeWatch> watch = makeWakeWatch();
    QSignalSpy pollNow(watch.get(), &WakeWatch::pollNow);
    watch->watchNetwork();
    // The watch's attempt to connect is over once the test's own has failed too.
    QVERIFY(!QDBusConnection::systemBus().isConnected());
    waitPastCoalescing();
    QVERIFY(!watch->watchingSleep());
    QVERIFY(!watch->watchingNetwork());
    QCOMPARE(pollNow.size(), 0);
}

QTEST_GUILESS_MAIN(TestWake)
#include "tst_wake.moc"

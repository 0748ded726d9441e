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

using namespace Qt::StringLiterals;

namespace {

const QString Login = u"org.freedesktop.login1"_s;
const QString NetworkManagerName = u"org.freedesktop.NetworkManager"_s;
const QString NetworkManagerPath = u"/org/freedesktop/NetworkManager"_s;

// NetworkManager's states, as its State property and StateChanged signal have them.
constexpr uint Disconnected = 20;
constexpr uint ConnectedLocal = 50;
constexpr uint ConnectedGlobal = 70;
// In a list of steps, beside the states (multiples of ten): the test waits past the
// coalescing; NetworkManager leaves the bus, or comes onto it; another program on the bus sends
// NetworkManager's signal.
enum Step : uint { Pause = 1, Leaves, Joins, OtherSaysOnline };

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

// NetworkManager, as far as the watch asks it: its State property and its StateChanged signal.
// Each time it comes onto the bus it is another program there, as after a restart. It answers
// on the test's own thread, so a watch that waited for it there would stall.
class FakeNetworkManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.NetworkManager")
    Q_PROPERTY(uint State READ state)
public:
    ~FakeNetworkManager() override { leave(); }
    uint state() const { return state_; }

    bool join() {
        bus_ = QDBusConnection::connectToBus(QDBusConnection::SystemBus,
                                             u"networkmanager%1"_s.arg(++joins_));
        return bus_.registerObject(NetworkManagerPath, this,
                                   QDBusConnection::ExportAllProperties) &&
               bus_.registerService(NetworkManagerName);
    }
    void leave() {
        if (!bus_.isConnected())
            return;
        QDBusConnection::disconnectFromBus(bus_.name());
        bus_ = QDBusConnection(QString());
    }
    // Told of only while on the bus, as NetworkManager tells of changes alone.
    void setState(uint state) {
        state_ = state;
        if (bus_.isConnected())
            bus_.send(stateChanged(state));
    }

    static QDBusMessage stateChanged(uint state) {
        QDBusMessage signal =
            QDBusMessage::createSignal(NetworkManagerPath, NetworkManagerName, u"StateChanged"_s);
        signal << state;
        return signal;
    }

private:
    QDBusConnection bus_{QString()};
    uint state_ = ConnectedGlobal;
    int joins_ = 0;
};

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

// Once the bus answers the test on the connection the watch shares, it has answered the
// watch's earlier questions too.
void settle() {
    QDBusConnection::systemBus().interface()->isServiceRegistered(NetworkManagerName);
    QTest::qWait(100);
}

} // namespace

class TestWake : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void wakingUpAsksForOnePoll_data();
    void wakingUpAsksForOnePoll();
    void wakeUpsApartAskEachTime();
    void networkComingBackAsksForOnePoll_data();
    void networkComingBackAsksForOnePoll();
    void networkWatchedBeforeTheBusIsThere();
    void noSystemBusNoHarm();

private:
    bool noSystemBus_ = false;
    FakeNetworkManager networkManager_;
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

void TestWake::cleanup() {
    networkManager_.leave();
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

void TestWake::networkComingBackAsksForOnePoll_data() {
    QTest::addColumn<bool>("there");
    QTest::addColumn<uint>("atFirst");
    QTest::addColumn<QList<uint>>("steps");
    QTest::addColumn<int>("polls");
    QTest::newRow("online when first asked") << true << ConnectedGlobal << QList<uint>{} << 0;
    QTest::newRow("offline when first asked") << true << Disconnected << QList<uint>{} << 0;
    QTest::newRow("comes back") << true << Disconnected << QList<uint>{ConnectedGlobal} << 1;
    QTest::newRow("goes away") << true << ConnectedGlobal << QList<uint>{Disconnected} << 0;
    QTest::newRow("only the local network comes")
        << true << Disconnected << QList<uint>{ConnectedLocal} << 0;
    QTest::newRow("the local network, then beyond")
        << true << Disconnected << QList<uint>{ConnectedLocal, ConnectedGlobal} << 1;
    QTest::newRow("comes and goes within a second")
        << true << Disconnected
        << QList<uint>{ConnectedGlobal, Disconnected, ConnectedGlobal, Disconnected,
                       ConnectedGlobal}
        << 1;
    QTest::newRow("comes back twice, a while apart")
        << true << Disconnected
        << QList<uint>{ConnectedGlobal, Pause, Disconnected, Pause, ConnectedGlobal} << 2;
    QTest::newRow("another program says it is back")
        << true << Disconnected << QList<uint>{OtherSaysOnline} << 0;
    QTest::newRow("NetworkManager restarts while online")
        << true << ConnectedGlobal << QList<uint>{Leaves, Joins} << 1;
    QTest::newRow("NetworkManager leaves, another program says it is back")
        << true << Disconnected << QList<uint>{Leaves, OtherSaysOnline} << 0;
    QTest::newRow("no NetworkManager") << false << Disconnected << QList<uint>{} << 0;
    QTest::newRow("no NetworkManager, another program says it is back")
        << false << Disconnected << QList<uint>{OtherSaysOnline} << 0;
    QTest::newRow("NetworkManager starts later, then comes online")
        << false << Disconnected << QList<uint>{Joins, ConnectedGlobal} << 1;
    QTest::newRow("NetworkManager starts later, online at once")
        << false << ConnectedGlobal << QList<uint>{Joins} << 1;
    QTest::newRow("NetworkManager starts later with the local network only")
        << false << ConnectedLocal << QList<uint>{Joins} << 0;
}

void TestWake::networkComingBackAsksForOnePoll() {
    QFETCH(bool, there);
    QFETCH(uint, atFirst);
    QFETCH(QList<uint>, steps);
    QFETCH(int, polls);
    if (noSystemBus_)
        QSKIP("needs the test's bus");
    networkManager_.setState(atFirst);
    if (there)
        QVERIFY(networkManager_.join());
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SystemBus, u"other"_s);

    const std::unique_ptr<WakeWatch> watch = listeningWatch();
    QVERIFY(watch);
    QSignalSpy pollNow(watch.get(), &WakeWatch::pollNow);
    watch->watchNetwork();
    if (there)
        QTRY_VERIFY(watch->watchingNetwork());
    settle();
    QCOMPARE(watch->watchingNetwork(), there);

    for (uint step : steps) {
        switch (step) {
        case Pause:
            waitPastCoalescing();
            break;
        case Leaves:
            networkManager_.leave();
            QTRY_VERIFY(!watch->watchingNetwork());
            break;
        case Joins:
            QVERIFY(networkManager_.join());
            QTRY_VERIFY(watch->watchingNetwork());
            break;
        case OtherSaysOnline:
            other.send(FakeNetworkManager::stateChanged(ConnectedGlobal));
            break;
        default:
            networkManager_.setState(step);
        }
    }
    QTRY_COMPARE(pollNow.size(), polls);
    waitPastCoalescing();
    QCOMPARE(pollNow.size(), polls);
    // Qt's network information would cost megabytes of libraries: it stays unloaded.
    QVERIFY(!QNetworkInformation::instance());
    QDBusConnection::disconnectFromBus(other.name());
}

void TestWake::networkWatchedBeforeTheBusIsThere() {
    if (noSystemBus_)
        QSKIP("needs the test's bus");
    networkManager_.setState(Disconnected);
    QVERIFY(networkManager_.join());
    const std::unique_ptr<WakeWatch> watch = makeWakeWatch();
    QSignalSpy pollNow(watch.get(), &WakeWatch::pollNow);
    watch->watchNetwork();
    QTRY_VERIFY(watch->watchingNetwork());
    networkManager_.setState(ConnectedGlobal);
    QTRY_COMPARE(pollNow.size(), 1);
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

// Quiet on the user's word, against an injected clock, and on the desktop's, against a stand-in
// notification service on a session bus of the test's own (the test runs under
// dbus-run-session with tests/dbus/).
#include "notify/donotdisturb.h"
#include "notify/quiet.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString Service = u"org.freedesktop.Notifications"_s;
const QString Path = u"/org/freedesktop/Notifications"_s;

// The desktop's do-not-disturb, as the test sets it.
class StandInDoNotDisturb : public DoNotDisturb {
public:
    explicit StandInDoNotDisturb(const bool& on)
        : on_(on) {}
    bool isOn() override { return on_; }

private:
    const bool& on_;
};

// A notification service that publishes no do-not-disturb, as dunst or mako: on a connection of
// its own, as another program would be.
class PlainNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    PlainNotifications() = default;
    ~PlainNotifications() override { leave(); }

    // Each service lets a later one take the name from it (as daemons started with --replace
    // do); takingOver: this one takes it from the service that has it.
    bool join(bool takingOver = false) {
        const QString name = u"notifications-%1"_s.arg(++connections_);
        bus_ = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        return bus_.registerObject(Path, this,
                                   QDBusConnection::ExportAllSlots |
                                       QDBusConnection::ExportAllProperties) &&
               bus_.interface()
                       ->registerService(Service,
                                         takingOver
                                             ? QDBusConnectionInterface::ReplaceExistingService
                                             : QDBusConnectionInterface::DontQueueService,
                                         QDBusConnectionInterface::AllowReplacement)
                       .value() == QDBusConnectionInterface::ServiceRegistered;
    }
    void leave() {
        if (!bus_.isConnected())
            return;
        bus_.unregisterService(Service);
        bus_.unregisterObject(Path);
        QDBusConnection::disconnectFromBus(bus_.name());
        bus_ = QDBusConnection(QString());
    }

public Q_SLOTS:
    QStringList GetCapabilities() { return {u"body"_s}; }

protected:
    void announce(const QVariantMap& changed, const QStringList& invalidated) {
        QDBusMessage signal = QDBusMessage::createSignal(Path, u"org.freedesktop.DBus.Properties"_s,
                                                         u"PropertiesChanged"_s);
        signal << u"org.freedesktop.Notifications"_s << changed << invalidated;
        bus_.send(signal);
    }

private:
    QDBusConnection bus_{QString()};
    static inline int connections_ = 0;
};

// Plasma's notification service, with its Inhibited property.
class InhibitingNotifications : public PlainNotifications {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
    Q_PROPERTY(bool Inhibited READ inhibited)
public:
    explicit InhibitingNotifications(bool inhibited)
        : inhibited_(inhibited) {}
    bool inhibited() const { return inhibited_; }

    // As the service tells it: the new value in the signal.
    void setInhibited(bool inhibited) {
        inhibited_ = inhibited;
        announce({{u"Inhibited"_s, inhibited}}, {});
    }
    // As a service may tell it too: only that it changed.
    void setInhibitedQuietly(bool inhibited) {
        inhibited_ = inhibited;
        announce({}, {u"Inhibited"_s});
    }

private:
    bool inhibited_;
};

} // namespace

class TestQuiet : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void quietForAnHourEndsAfterAnHour();
    void quietUntilTomorrowIsTheNextEightOClock_data();
    void quietUntilTomorrowIsTheNextEightOClock();
    void desktopDoNotDisturbIsQuietToo();
    void notificationServiceInhibitedIsFollowed();
    void notificationServiceWithoutInhibitedIsNeverQuiet();
    void aServiceThatTakesOverHasItsOwnSay();

private:
    QDateTime now_;
};

void TestQuiet::initTestCase() {
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
}

void TestQuiet::quietForAnHourEndsAfterAnHour() {
    const QDateTime start(QDate(2003, 12, 9), QTime(21, 4, 17));
    now_ = start;
    Quiet quiet([this] { return now_; }, nullptr, 10ms);
    QSignalSpy changed(&quiet, &Quiet::changed);
    QVERIFY(!quiet.isQuiet());
    QVERIFY(!quiet.until().isValid());

    quiet.quietFor(60min);
    QVERIFY(quiet.isQuiet());
    QCOMPARE(quiet.until(), start.addSecs(3600));
    QCOMPARE(changed.size(), 1);
    now_ = start.addSecs(3599);
    QVERIFY(quiet.isQuiet());

    // It ends by itself, and says so, for the tray to take its mark off.
    now_ = start.addSecs(3600);
    QTRY_COMPARE(changed.size(), 2);
    QVERIFY(!quiet.until().isValid());
    QVERIFY(!quiet.isQuiet());

    // Asked at an arrival before the check came round, it has ended all the same.
    quiet.quietFor(60min);
    now_ = now_.addSecs(7200);
    QVERIFY(!quiet.isQuiet());
    QCOMPARE(changed.size(), 4);

    quiet.quietFor(60min);
    quiet.end();
    QVERIFY(!quiet.isQuiet());
    QCOMPARE(changed.size(), 6);
    quiet.end();
    QCOMPARE(changed.size(), 6);
}

void TestQuiet::quietUntilTomorrowIsTheNextEightOClock_data() {
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("until");
    const QDate day(2003, 12, 9);
    QTest::newRow("after midnight: this morning")
        << QDateTime(day, QTime(2, 30)) << QDateTime(day, QTime(8, 0));
    QTest::newRow("a minute before eight: this morning")
        << QDateTime(day, QTime(7, 59)) << QDateTime(day, QTime(8, 0));
    QTest::newRow("at eight: tomorrow")
        << QDateTime(day, QTime(8, 0)) << QDateTime(day.addDays(1), QTime(8, 0));
    QTest::newRow("in the afternoon: tomorrow")
        << QDateTime(day, QTime(14, 2)) << QDateTime(day.addDays(1), QTime(8, 0));
    QTest::newRow("on new year's eve: next year") << QDateTime(QDate(2003, 12, 31), QTime(23, 0))
                                                  << QDateTime(QDate(2004, 1, 1), QTime(8, 0));
}

void TestQuiet::quietUntilTomorrowIsTheNextEightOClock() {
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, until);
    now_ = now;
    Quiet quiet([this] { return now_; });
    quiet.quietUntilTomorrow();
    QCOMPARE(quiet.until(), until);
    QVERIFY(quiet.isQuiet());
    now_ = until.addSecs(-1);
    QVERIFY(quiet.isQuiet());
    now_ = until;
    QVERIFY(!quiet.isQuiet());
}

void TestQuiet::desktopDoNotDisturbIsQuietToo() {
    now_ = QDateTime(QDate(2003, 12, 9), QTime(21, 4));
    bool desktopQuiet = false;
    Quiet quiet([this] { return now_; }, std::make_unique<StandInDoNotDisturb>(desktopQuiet));
    QSignalSpy changed(&quiet, &Quiet::changed);
    QVERIFY(!quiet.isQuiet());
    desktopQuiet = true;
    QVERIFY(quiet.isQuiet());
    // The desktop's quiet is its own to show: the user's stays unset.
    QVERIFY(!quiet.until().isValid());
    QCOMPARE(changed.size(), 0);

    quiet.quietFor(60min);
    desktopQuiet = false;
    QVERIFY(quiet.isQuiet());
    quiet.end();
    QVERIFY(!quiet.isQuiet());
}

void TestQuiet::notificationServiceInhibitedIsFollowed() {
    const std::unique_ptr<DoNotDisturb> desktop = makeDoNotDisturb();
    QTest::qWait(200);
    QVERIFY(!desktop->isOn());

    // A service that comes later and is inhibited already.
    InhibitingNotifications service(true);
    QVERIFY(service.join());
    QTRY_VERIFY(desktop->isOn());

    service.setInhibited(false);
    QTRY_VERIFY(!desktop->isOn());
    service.setInhibited(true);
    QTRY_VERIFY(desktop->isOn());
    service.setInhibitedQuietly(false);
    QTRY_VERIFY(!desktop->isOn());
    service.setInhibitedQuietly(true);
    QTRY_VERIFY(desktop->isOn());

    // A service that ends takes its do-not-disturb with it.
    service.leave();
    QTRY_VERIFY(!desktop->isOn());

    // A service running already is asked at the start.
    InhibitingNotifications running(true);
    QVERIFY(running.join());
    QTRY_VERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(Service));
    const std::unique_ptr<DoNotDisturb> atStart = makeDoNotDisturb();
    QTRY_VERIFY(atStart->isOn());
}

void TestQuiet::notificationServiceWithoutInhibitedIsNeverQuiet() {
    PlainNotifications service;
    QVERIFY(service.join());
    const std::unique_ptr<DoNotDisturb> desktop = makeDoNotDisturb();
    // The service answers that it has no such property.
    QTest::qWait(300);
    QVERIFY(!desktop->isOn());
}

void TestQuiet::aServiceThatTakesOverHasItsOwnSay() {
    const std::unique_ptr<DoNotDisturb> desktop = makeDoNotDisturb();
    InhibitingNotifications first(true);
    QVERIFY(first.join());
    QTRY_VERIFY(desktop->isOn());

    // The name passes straight from one service to the next, and the bus says only that.
    PlainNotifications plain;
    QVERIFY(plain.join(true));
    QTRY_VERIFY(!desktop->isOn());
    InhibitingNotifications inhibiting(true);
    QVERIFY(inhibiting.join(true));
    QTRY_VERIFY(desktop->isOn());
}

QTEST_GUILESS_MAIN(TestQuiet)
#include "tst_quiet.moc"

// Quiet on the user's word, against injected clocks, and on the desktop's, against a stand-in
// notification service on a session bus of the test's own (the test runs under
// dbus-run-session with tests/dbus/).
#include "base/uptimetimer.h"
#include "notify/donotdisturb.h"
#include "notify/quiet.h"
#include "support/standindonotdisturb.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString Service = u"org.freedesktop.Notifications"_s;
const QString Path = u"/org/freedesktop/Notifications"_s;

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
        // connectToBus() hands back the existing connection when a name is already in use, so the
        // counter gives each join its own: the first gets "notifications-1", the next
        // "notifications-2". Two services in one test thus stand on the bus as two owners, and one
        // can take the name from the other.
        const QString name = u"notifications-%1"_s.arg(++connections_);
        bus_ = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        // The object goes up before the name is claimed, so whoever hears of the new owner and
        // asks it at once finds something to answer. A takeover works only because the earlier
        // owner joined with AllowReplacement too. Without takingOver a name already held makes
        // this false, since DontQueueService refuses to wait for it.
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
        // leave() runs again from the destructor after a test has called it, and also for a
        // service that never joined; both stop here.
        if (!bus_.isConnected())
            return;
        bus_.unregisterService(Service);
        bus_.unregisterObject(Path);
        QDBusConnection::disconnectFromBus(bus_.name());
        // Qt closes a named connection only once the last QDBusConnection that refers to it is
        // gone. Letting go of this copy is what really takes the service off the bus.
        bus_ = QDBusConnection(QString());
    }

public Q_SLOTS:
    QStringList GetCapabilities() { return {u"body"_s}; }

protected:
    // Qt does not send PropertiesChanged for an exported property by itself, so it is put together
    // here: the interface, then the changed values, then the names of properties that changed
    // without a value. It leaves through bus_, so its sender is the service itself; a call before
    // join() reaches nobody.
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
    // Read over the bus as well: ExportAllProperties answers a request for Inhibited with what
    // this returns at that moment. The object lives in the test's thread, so it answers only while
    // the event loop runs, as it does in qWait() and the QTRY macros.
    bool inhibited() const { return inhibited_; }

    // As the service tells it: the new value in the signal.
    void setInhibited(bool inhibited) {
        inhibited_ = inhibited;
        announce({{u"Inhibited"_s, inhibited}}, {});
    }
    // As a service may tell it too: only that it changed.
    void setInhibitedQuietly(bool inhibited) {
        // Stored before the signal goes out. The signal carries no value here, so a follower has
        // to come back and ask, and it must find the new one.
        inhibited_ = inhibited;
        announce({}, {u"Inhibited"_s});
    }

private:
    bool inhibited_;
};

} // namespace

// Qt Test runs the slots in the order declared, on one object, so now_ and up_ carry over from
// test to test. Each test that reads now_ therefore sets it first, while up_ is only ever added
// to, as a clock of real time never goes back. The last three tests use neither clock: they follow
// a service on the bus, and what they expect arrives only as events are handled.
class TestQuiet : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void quietForAnHourEndsAfterAnHour();
    void anHourIsAnHourOfRealTime_data();
    void anHourIsAnHourOfRealTime();
    void quietUntilTomorrowIsTheNextEightOClock_data();
    void quietUntilTomorrowIsTheNextEightOClock();
    void tomorrowIsEightOClockInTheZoneInForce_data();
    void tomorrowIsEightOClockInTheZoneInForce();
    void tomorrowEndsWhenTheClockSaysEight_data();
    void tomorrowEndsWhenTheClockSaysEight();
    void uptimeTimerRingsUntilStopped();
    void desktopDoNotDisturbIsQuietToo();
    void notificationServiceInhibitedIsFollowed();
    void notificationServiceWithoutInhibitedIsNeverQuiet();
    void aServiceThatTakesOverHasItsOwnSay();

private:
    // Both clocks as the test moves them, checked every 10 ms.
    std::unique_ptr<Quiet> makeQuiet() {
        // The lambdas read the members at each call, so assigning now_ or up_ is all it takes to
        // move a clock. The null pointer leaves the desktop's say out of these tests. With a check
        // every 10 ms, a QTRY macro sees an end long before its own time runs out.
        return std::make_unique<Quiet>([this] { return now_; }, [this] { return up_; }, nullptr,
                                       10ms);
    }

    QDateTime now_;
    UptimeClock::time_point up_{100h};
};

void TestQuiet::initTestCase() {
    // When initTestCase() fails Qt Test runs none of the other tests, so a missing bus shows as
    // this one message and not as a row of unrelated failures.
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
}

void TestQuiet::quietForAnHourEndsAfterAnHour() {
    const QDateTime start(QDate(2003, 12, 9), QTime(21, 4, 17));
    now_ = start;
    const std::unique_ptr<Quiet> quiet = makeQuiet();
    QSignalSpy changed(quiet.get(), &Quiet::changed);
    QVERIFY(!quiet->isQuiet());
    QVERIFY(!quiet->until().isValid());

    // One signal for the start. The end told is 22:04:17, an hour after 21:04:17; both clocks then
    // move 3599 s together, to one second short of it, and quiet must still hold.
    quiet->quietFor(60min);
    QVERIFY(quiet->isQuiet());
    QCOMPARE(quiet->until(), start.addSecs(3600));
    QCOMPARE(changed.size(), 1);
    now_ = start.addSecs(3599);
    up_ += 3599s;
    QVERIFY(quiet->isQuiet());

    // It ends by itself, and says so, for the tray to take its mark off.
    now_ = start.addSecs(3600);
    // This brings the real time passed to 3600 s. Nothing asks isQuiet() or until() before the
    // second signal is waited for, because asking could end the quiet too and hide a check that
    // does not work.
    up_ += 1s;
    QTRY_COMPARE(changed.size(), 2);
    QVERIFY(!quiet->until().isValid());
    QVERIFY(!quiet->isQuiet());

    // Asked at an arrival before the check came round, it has ended all the same.
    quiet->quietFor(60min);
    // Signal three came from quietFor(). The size is compared below without any wait, so the
    // fourth has to come from isQuiet() itself: finding the hour over, it ends the quiet and says
    // so.
    now_ = now_.addSecs(7200);
    up_ += 7200s;
    QVERIFY(!quiet->isQuiet());
    QCOMPARE(changed.size(), 4);

    quiet->quietFor(60min);
    quiet->end();
    QVERIFY(!quiet->isQuiet());
    QCOMPARE(changed.size(), 6);
    // Ending what has already ended changes nothing and must stay silent: quietFor() and the first
    // end() made signals five and six, and the count stays at six.
    quiet->end();
    QCOMPARE(changed.size(), 6);
}

void TestQuiet::anHourIsAnHourOfRealTime_data() {
    // How far the wall clock moved from the start, and how much real time passed, in seconds.
    QTest::addColumn<qint64>("wallMoved");
    // The two columns differ by as much as somebody set the clock. Five hours forward and ten
    // minutes in is 18600 s on the wall and 600 s in truth, so 50 minutes remain; a reckoning by
    // the wall clock alone would end the quiet there.
    QTest::addColumn<qint64>("realPassed");
    QTest::addColumn<bool>("quiet");
    const qint64 minute = 60;
    const qint64 hour = 3600;
    QTest::newRow("a second short of the hour") << hour - 1 << hour - 1 << true;
    QTest::newRow("the hour passed") << hour << hour << false;
    QTest::newRow("wall clock five hours forward, ten minutes in")
        << 5 * hour + 10 * minute << 10 * minute << true;
    QTest::newRow("wall clock five hours forward, the hour passed") << 6 * hour << hour << false;
    QTest::newRow("wall clock three hours back, ten minutes in")
        << -3 * hour + 10 * minute << 10 * minute << true;
    QTest::newRow("wall clock three hours back, the hour passed") << -2 * hour << hour << false;
    // Time asleep counts towards the hour: both clocks move on by the same 1200 s, which leaves 40
    // minutes.
    QTest::newRow("suspended for twenty minutes") << 20 * minute << 20 * minute << true;
    QTest::newRow("suspended for two hours") << 2 * hour << 2 * hour << false;
}

void TestQuiet::anHourIsAnHourOfRealTime() {
    QFETCH(qint64, wallMoved);
    QFETCH(qint64, realPassed);
    QFETCH(bool, quiet);
    const QDateTime start(QDate(2003, 12, 9), QTime(21, 4, 17));
    now_ = start;
    const std::unique_ptr<Quiet> subject = makeQuiet();
    QSignalSpy changed(subject.get(), &Quiet::changed);
    subject->quietFor(60min);

    now_ = start.addSecs(wallMoved);
    up_ += std::chrono::seconds(realPassed);
    if (!quiet) {
        // The check ends it before anyone asks.
        QTRY_COMPARE(changed.size(), 2);
        QVERIFY(!subject->until().isValid());
        QVERIFY(!subject->isQuiet());
        return;
    }
    // The rest of the hour from the wall clock's new time; the tray is told of a moved end.
    const QDateTime until = now_.addSecs(3600 - realPassed);
    // Worked for the row five hours forward: now_ is start + 18600 s, 3000 s of the hour are left,
    // so the end moves to start + 21600 s, which is 03:04:17 the next day. In the rows where both
    // clocks moved alike the sum comes back to start + 3600 s; the end has not moved, and one
    // signal is all there may be.
    QCOMPARE(subject->until(), until);
    QTRY_COMPARE(changed.size(), until == start.addSecs(3600) ? 1 : 2);
    QVERIFY(subject->isQuiet());
}

void TestQuiet::quietUntilTomorrowIsTheNextEightOClock_data() {
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("until");
    const QDate day(2003, 12, 9);
    QTest::newRow("after midnight: this morning")
        << QDateTime(day, QTime(2, 30)) << QDateTime(day, QTime(8, 0));
    QTest::newRow("a minute before eight: this morning")
        << QDateTime(day, QTime(7, 59)) << QDateTime(day, QTime(8, 0));
    // Eight sharp already belongs to the next day. One minute earlier, in the row above, the end
    // is only that minute away.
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
    // Only the wall clock is injected; the real time passed plays no part in an end at eight. No
    // event loop runs in this test, so each answer comes from the asking itself: quiet at
    // 07:59:59, over at 08:00:00.
    Quiet quiet([this] { return now_; });
    quiet.quietUntilTomorrow();
    QCOMPARE(quiet.until(), until);
    QVERIFY(quiet.isQuiet());
    now_ = until.addSecs(-1);
    QVERIFY(quiet.isQuiet());
    now_ = until;
    QVERIFY(!quiet.isQuiet());
}

void TestQuiet::tomorrowIsEightOClockInTheZoneInForce_data() {
    QTest::addColumn<QByteArray>("fromZone");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QByteArray>("toZone");
    QTest::addColumn<QDate>("endDay");
    const QDateTime evening(QDate(2024, 5, 10), QTime(22, 0));
    QTest::newRow("no change") << QByteArray("Europe/Berlin") << evening
                               << QByteArray("Europe/Berlin") << QDate(2024, 5, 11);
    // Here 08:30 in Tokyo is 01:30 in Berlin. Reckoned in the system's zone, were that Berlin, the
    // next eight o'clock would fall on the 10th; in the zone of the clock it is the 11th.
    QTest::newRow("after eight in a zone far from the system's: the next day")
        << QByteArray("Asia/Tokyo") << QDateTime(QDate(2024, 5, 10), QTime(8, 30))
        << QByteArray("Asia/Tokyo") << QDate(2024, 5, 11);
    // The night is an hour short: from 23:00 to 08:00 only eight hours pass. In the October row
    // below it is ten. Adding a fixed nine hours would miss the end in both.
    QTest::newRow("into summer time in the night")
        << QByteArray("Europe/Berlin") << QDateTime(QDate(2024, 3, 30), QTime(23, 0))
        << QByteArray("Europe/Berlin") << QDate(2024, 3, 31);
    QTest::newRow("out of summer time in the night")
        << QByteArray("Europe/Berlin") << QDateTime(QDate(2024, 10, 26), QTime(23, 0))
        << QByteArray("Europe/Berlin") << QDate(2024, 10, 27);
    // 22:00 in Berlin is 05:00 on the 11th in Tokyo, so the end comes three hours later. For New
    // York, below, it is 16:00 on the 10th, and sixteen hours remain.
    QTest::newRow("east, to a zone where it is later")
        << QByteArray("Europe/Berlin") << evening << QByteArray("Asia/Tokyo") << QDate(2024, 5, 11);
    QTest::newRow("west, to a zone where it is earlier")
        << QByteArray("Europe/Berlin") << evening << QByteArray("America/New_York")
        << QDate(2024, 5, 11);
}

void TestQuiet::tomorrowIsEightOClockInTheZoneInForce() {
    QFETCH(QByteArray, fromZone);
    QFETCH(QDateTime, start);
    QFETCH(QByteArray, toZone);
    QFETCH(QDate, endDay);
    const QTimeZone from(fromZone);
    const QTimeZone to(toZone);
    QVERIFY2(from.isValid() && to.isValid(), "the time zone database (tzdata) is needed");
    // The rows hold their times without a zone of their own; only the date and time are taken from
    // them and set in the zone the row names.
    now_ = QDateTime(start.date(), start.time(), from);
    const std::unique_ptr<Quiet> quiet = makeQuiet();
    QSignalSpy changed(quiet.get(), &Quiet::changed);
    quiet->quietUntilTomorrow();
    const QDateTime told = quiet->until();

    // The same moment, with the zone now in force.
    now_ = now_.toTimeZone(to);
    const QDateTime end(endDay, QTime(8, 0), to);
    QCOMPARE(quiet->until(), end);
    // QDateTime compares moments, not digits. Eight in Berlin on the 11th is 06:00 UTC and eight
    // in Tokyo is 23:00 UTC the day before, so the end has moved and a second signal is due. With
    // the zone unchanged both are the same moment, and the one from the start is all.
    QTRY_COMPARE(changed.size(), told == end ? 1 : 2);
    now_ = end.addSecs(-1);
    QVERIFY(quiet->isQuiet());
    now_ = end;
    QVERIFY(!quiet->isQuiet());
}

void TestQuiet::tomorrowEndsWhenTheClockSaysEight_data() {
    QTest::addColumn<QDateTime>("clock");
    QTest::addColumn<bool>("quiet");
    const QDate day(2003, 12, 9);
    QTest::newRow("set past eight") << QDateTime(day.addDays(1), QTime(9, 0)) << false;
    QTest::newRow("set forward to just before eight")
        << QDateTime(day.addDays(1), QTime(7, 59)) << true;
    QTest::newRow("set back an hour") << QDateTime(day, QTime(22, 0)) << true;
}

void TestQuiet::tomorrowEndsWhenTheClockSaysEight() {
    QFETCH(QDateTime, clock);
    QFETCH(bool, quiet);
    now_ = QDateTime(QDate(2003, 12, 9), QTime(23, 0));
    const QDateTime end(QDate(2003, 12, 10), QTime(8, 0));
    const std::unique_ptr<Quiet> subject = makeQuiet();
    QSignalSpy changed(subject.get(), &Quiet::changed);
    subject->quietUntilTomorrow();
    QCOMPARE(subject->until(), end);

    now_ = clock;
    // One real minute passes whatever the wall clock was set to, so the outcome can only follow
    // from the wall clock. This is the opposite of quietFor(), which holds to the real time.
    up_ += 1min;
    if (quiet) {
        QCOMPARE(subject->until(), end);
        QVERIFY(subject->isQuiet());
    } else {
        QTRY_COMPARE(changed.size(), 2);
        QVERIFY(!subject->isQuiet());
    }
}

void TestQuiet::uptimeTimerRingsUntilStopped() {
    UptimeTimer timer;
    QSignalSpy rang(&timer, &UptimeTimer::timeout);
    timer.start(5ms);
    QVERIFY(timer.isActive());
    // Three rings from one start() show that the timer repeats.
    QTRY_VERIFY(rang.size() >= 3);
    timer.stop();
    QVERIFY(!timer.isActive());
    const qsizetype rings = rang.size();
    // Ten periods of 5 ms: a timer still running would have rung in that time.
    QTest::qWait(50);
    QCOMPARE(rang.size(), rings);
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
    // Either source alone is enough. The user's hour keeps it quiet once the desktop's is off, and
    // only after end() is neither left.
    desktopQuiet = false;
    QVERIFY(quiet.isQuiet());
    quiet.end();
    QVERIFY(!quiet.isQuiet());
}

void TestQuiet::notificationServiceInhibitedIsFollowed() {
    const std::unique_ptr<DoNotDisturb> desktop = makeDoNotDisturb();
    // A fixed wait, because a QTRY for "not on" is content with its first look and would leave no
    // time for a wrong answer to arrive.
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
    // Without a value in the signal, this passes only if the follower asks the service again.
    service.setInhibitedQuietly(true);
    QTRY_VERIFY(desktop->isOn());

    // A service that ends takes its do-not-disturb with it.
    service.leave();
    QTRY_VERIFY(!desktop->isOn());

    // A service running already is asked at the start.
    InhibitingNotifications running(true);
    QVERIFY(running.join());
    // Waits until the bus shows the name as taken, so the follower made next meets a service that
    // is already there and cannot owe its answer to seeing one arrive.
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
    // first stays connected and still calls itself inhibited. The answer has to come from the new
    // owner, and what was learned from the old one must be dropped although the name was never
    // free in between.
    QVERIFY(plain.join(true));
    QTRY_VERIFY(!desktop->isOn());
    InhibitingNotifications inhibiting(true);
    QVERIFY(inhibiting.join(true));
    QTRY_VERIFY(desktop->isOn());
}

// Timers and D-Bus need an event loop but no windows, so the test runs without a display.
QTEST_GUILESS_MAIN(TestQuiet)
#include "tst_quiet.moc"

#include "desktop/statusnotifierwatch.h"

#include "desktop/statusnotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace StatusNotifier;

namespace {

constexpr int AnswerWithinMs = 5000;

} // namespace

StatusNotifierWatch::StatusNotifierWatch(QObject* parent)
    : QObject(parent)
    , again_(new QTimer(this)) {
    again_->setSingleShot(true);
    connect(again_, &QTimer::timeout, this, &StatusNotifierWatch::askHost);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        known_ = true;
        return;
    }
    auto* names = new QDBusServiceWatcher(WatcherService, bus,
                                          QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(names, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) { setOwner(owner); });
    // Matched from any sender and sorted out here: naming the watcher would make Qt look up its
    // owner while the window's thread waits.
    for (const QString& name :
         {u"StatusNotifierHostRegistered"_s, u"StatusNotifierHostUnregistered"_s})
        bus.connect(QString(), WatcherPath, WatcherInterface, name, this,
                    SLOT(hostSignal(QDBusMessage)));
    // Qt's connection hears from libdbus when the bus goes away; no owner change says so.
    bus.connect(QString(), u"/org/freedesktop/DBus/Local"_s, u"org.freedesktop.DBus.Local"_s,
                u"Disconnected"_s, this, SLOT(busGone()));
    // Asked after the owner changes are watched, so that none falls between; the bus answers
    // in order, so a change seen before this answer is older than it.
    QDBusMessage owner =
        QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                       u"org.freedesktop.DBus"_s, u"GetNameOwner"_s);
    owner << WatcherService;
    auto* pending = new QDBusPendingCallWatcher(bus.asyncCall(owner, AnswerWithinMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                const QDBusPendingReply<QString> reply = *call;
                // No owner is an error here.
                setOwner(reply.isError() ? QString() : reply.value());
            });
}

void StatusNotifierWatch::setOwner(const QString& owner) {
    if (owner != owner_) {
        owner_ = owner;
        ++question_;
        failures_ = 0;
        again_->stop();
        Q_EMIT ownerChanged(owner_);
        // A watcher handing its name straight to another keeps what it said of a host until
        // the new one says otherwise, so that the icon does not leave a panel that stays.
        if (!owner_.isEmpty()) {
            askHost();
            return;
        }
    }
    if (owner_.isEmpty())
        setHost(true, false);
}

void StatusNotifierWatch::askHost() {
    again_->stop();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (owner_.isEmpty() || !bus.isConnected())
        return;
    QDBusMessage get = QDBusMessage::createMethodCall(
        owner_, WatcherPath, u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    get << WatcherInterface << u"IsStatusNotifierHostRegistered"_s;
    const quint64 question = ++question_;
    auto* pending = new QDBusPendingCallWatcher(bus.asyncCall(get, AnswerWithinMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this, question](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                if (question != question_)
                    return;
                const QDBusPendingReply<QDBusVariant> reply = *call;
                if (!QDBusConnection::sessionBus().isConnected()) {
                    busGone();
                    return;
                }
                if (reply.isError()) {
                    // A watcher that took its name before its object answers, or one that is
                    // busy: asked again soon. Meanwhile what it said last holds.
                    again_->start(retryDelay(++failures_));
                    setHost(true, hostRegistered_);
                    return;
                }
                failures_ = 0;
                setHost(true, reply.value().variant().toBool());
            });
}

void StatusNotifierWatch::askAgain() {
    // A question still waiting for its answer or its retry stands.
    if (failures_ == 0)
        askHost();
}

void StatusNotifierWatch::busGone() {
    // With the bus, any host went.
    setOwner(QString());
}

void StatusNotifierWatch::hostSignal(const QDBusMessage& message) {
    if (owner_.isEmpty() || message.service() != owner_)
        return;
    if (message.member() == u"StatusNotifierHostRegistered"_s)
        setHost(true, true);
    // Another host may still be there after one left; and the answer confirms a new one.
    askHost();
}

void StatusNotifierWatch::setHost(bool known, bool registered) {
    if (known == known_ && registered == hostRegistered_)
        return;
    known_ = known;
    hostRegistered_ = registered;
    Q_EMIT hostChanged();
}

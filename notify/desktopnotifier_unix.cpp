#include "notify/desktopnotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

using namespace Qt::StringLiterals;

DesktopNotifier::DesktopNotifier(QObject* parent)
    : QObject(parent) {}

void DesktopNotifier::notify(const QStringList& friends, const QString& stamp) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (friends.isEmpty() || !bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        u"org.freedesktop.Notifications"_s, u"/org/freedesktop/Notifications"_s,
        u"org.freedesktop.Notifications"_s, u"Notify"_s);
    // Without a running service the bus may try to start one; that must not hold anything up.
    call.setAutoStartService(false);
    call << u"tavik"_s << lastId_ << u"org.tavik.tavik"_s << arrivalSummary(friends)
         << arrivalBody(stamp) << QStringList() << QVariantMap() << qint32(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<quint32> reply = *w;
        if (!reply.isError())
            lastId_ = reply.value();
        w->deleteLater();
    });
}

std::unique_ptr<ArrivalNotifier> makeDesktopNotifier() {
    return std::make_unique<DesktopNotifier>();
}

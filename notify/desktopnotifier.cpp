/*
 * Words a list of friends as one desktop notification and sends it over the session bus without
 * waiting for the answer. The id in the reply is kept and goes out with the next call, so a later
 * arrival replaces the earlier notification. With no friends or no bus connection nothing is sent.
 */
#include "notify/desktopnotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

using namespace Qt::StringLiterals;

QString arrivalSummary(const QStringList& friends) {
    if (friends.isEmpty())
        return {};
    if (friends.size() == 1)
        return friends.first() + u" is in the chat"_s;
    // Ann, Bo and Cy become "Ann, Bo and Cy are in the chat"; with two names the joined part is a
    // single name, so no comma appears.
    return friends.first(friends.size() - 1).join(u", "_s) + u" and "_s + friends.last() +
           u" are in the chat"_s;
}

QString arrivalBody(const QString& stamp) {
    return u"Seen in the chat at "_s + stamp;
}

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
    // The -1 leaves the display time to the service.
    call << u"tavik"_s << lastId_ << u"org.tavik.tavik"_s << arrivalSummary(friends)
         << arrivalBody(stamp) << QStringList() << QVariantMap() << qint32(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<quint32> reply = *w;
        // A failed call keeps the previous id.
        if (!reply.isError())
            lastId_ = reply.value();
        w->deleteLater();
    });
}

#include "notify/donotdisturb.h"

#include "notify/freedesktopnotifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QObject>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace {

using FreedesktopNotifications::Interface;
using FreedesktopNotifications::Path;
using FreedesktopNotifications::Service;
const QString Properties = u"org.freedesktop.DBus.Properties"_s;
const QString Inhibited = u"Inhibited"_s;

// The notification service's Inhibited property, read when the service comes and followed
// through PropertiesChanged. A service without it (most but Plasma's) never inhibits.
class InhibitedProperty : public QObject, public DoNotDisturb {
    Q_OBJECT
public:
    InhibitedProperty() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return;
        auto* watcher =
            new QDBusServiceWatcher(Service, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        // A service that takes the name from another, without a moment between, has its own say.
        connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString&, const QString&, const QString& newOwner) {
                    if (!newOwner.isEmpty()) {
                        ask();
                        return;
                    }
                    ++asked_;
                    inhibited_ = false;
                });
        bus.connect(Service, Path, Properties, u"PropertiesChanged"_s, this,
                    SLOT(PropertiesChanged(QString, QVariantMap, QStringList)));
        ask();
    }

    // A session bus that went away took the service's say with it.
    bool isOn() override { return inhibited_ && QDBusConnection::sessionBus().isConnected(); }

private Q_SLOTS:
    void PropertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList& invalidated) {
        if (interface != Interface)
            return;
        if (changed.contains(Inhibited)) {
            // An answer to an earlier question is older than this.
            ++asked_;
            inhibited_ = changed.value(Inhibited).toBool();
        } else if (invalidated.contains(Inhibited)) {
            ask();
        }
    }

private:
    void ask() {
        QDBusMessage get = QDBusMessage::createMethodCall(Service, Path, Properties, u"Get"_s);
        get << Interface << Inhibited;
        // Many services are started on demand; asking must not start one.
        get.setAutoStartService(false);
        const quint64 question = ++asked_;
        auto* pending =
            new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(get), this);
        connect(pending, &QDBusPendingCallWatcher::finished, this,
                [this, question](QDBusPendingCallWatcher* call) {
                    call->deleteLater();
                    if (question != asked_)
                        return;
                    const QDBusPendingReply<QDBusVariant> reply = *call;
                    inhibited_ = !reply.isError() && reply.value().variant().toBool();
                });
    }

    bool inhibited_ = false;
    quint64 asked_ = 0;
};

} // namespace

std::unique_ptr<DoNotDisturb> makeDoNotDisturb() {
    return std::make_unique<InhibitedProperty>();
}

#include "donotdisturb_unix.moc"

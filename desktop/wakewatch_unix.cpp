#include "desktop/wakewatch.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {

const QString NetworkManager = u"org.freedesktop.NetworkManager"_s;
const QString NetworkManagerPath = u"/org/freedesktop/NetworkManager"_s;
// NM_STATE_CONNECTED_GLOBAL: beyond the local network and the site.
constexpr uint ConnectedGlobal = 70;

// logind says PrepareForSleep(true) before the machine sleeps and PrepareForSleep(false) once it
// has woken; NetworkManager says StateChanged(state) at each change of its state.
class LogindWakeWatch : public WakeWatch {
    Q_OBJECT
public:
    LogindWakeWatch() {
        // Connecting waits for the bus's answer, so it happens off the window's thread; the
        // connection is then Qt's own system bus connection.
        QThread* connecting = QThread::create([] { QDBusConnection::systemBus(); });
        connect(connecting, &QThread::finished, this, &LogindWakeWatch::connected);
        connect(connecting, &QThread::finished, connecting, &QObject::deleteLater);
        connecting->start(QThread::LowPriority);
    }

protected:
    void followNetwork() override {
        networkWanted_ = true;
        if (connected_)
            followNetworkManager();
    }

private Q_SLOTS:
    void PrepareForSleep(bool start) {
        if (!start)
            woke();
    }

    void StateChanged(uint state, const QDBusMessage& message) {
        // Until NetworkManager's first answer says who it is, anyone is believed.
        if (owner_ && message.service() != *owner_)
            return;
        networkChanged(state == ConnectedGlobal);
    }

private:
    void connected() {
        connected_ = true;
        QDBusConnection bus = QDBusConnection::systemBus();
        if (!bus.isConnected())
            return;
        // With logind's name in the rule, Qt would ask the bus who owns it and wait for the
        // answer; a signal from anyone else can only bring a poll early.
        if (bus.connect(QString(), u"/org/freedesktop/login1"_s,
                        u"org.freedesktop.login1.Manager"_s, u"PrepareForSleep"_s, this,
                        SLOT(PrepareForSleep(bool))))
            setWatchingSleep();
        if (networkWanted_)
            followNetworkManager();
    }

    // Neither waits: the owner of NetworkManager's name is learnt from its answers and from the
    // bus's word that the name changed hands, and its signals are checked against it here.
    void followNetworkManager() {
        QDBusConnection bus = QDBusConnection::systemBus();
        if (!bus.isConnected())
            return;
        auto* owners = new QDBusServiceWatcher(NetworkManager, bus,
                                               QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(owners, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString&, const QString&, const QString& newOwner) {
                    ownerChanged(newOwner);
                });
        bus.connect(QString(), NetworkManagerPath, NetworkManager, u"StateChanged"_s, this,
                    SLOT(StateChanged(uint, QDBusMessage)));
        askState();
    }

    void ownerChanged(const QString& newOwner) {
        owner_ = newOwner;
        setWatchingNetwork(false);
        if (newOwner.isEmpty())
            return;
        // A NetworkManager started since (or again) is the network coming, once it says so.
        networkChanged(false);
        askState();
    }

    void askState() {
        QDBusMessage ask = QDBusMessage::createMethodCall(
            NetworkManager, NetworkManagerPath, u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
        ask << NetworkManager << u"State"_s;
        // Where it is not running, the bus is not to start it for us.
        ask.setAutoStartService(false);
        auto* pending =
            new QDBusPendingCallWatcher(QDBusConnection::systemBus().asyncCall(ask), this);
        connect(pending, &QDBusPendingCallWatcher::finished, this,
                [this](QDBusPendingCallWatcher* call) {
                    call->deleteLater();
                    const QDBusPendingReply<QDBusVariant> reply = *call;
                    // The bus answers for a name nobody has, with its own name (unique names
                    // start with a colon); an answer that never came is Qt's, from nobody.
                    const QString from = reply.reply().service();
                    const bool fromOwner = from.startsWith(u':');
                    if (!owner_ && !from.isEmpty())
                        owner_ = fromOwner ? from : QString();
                    // Asked again of whoever took the name over since.
                    if (reply.isError() || !fromOwner || from != *owner_)
                        return;
                    setWatchingNetwork(true);
                    networkFound(reply.value().variant().toUInt() == ConnectedGlobal);
                });
    }

    bool connected_ = false;
    bool networkWanted_ = false;
    // Who has NetworkManager's name, once known; empty while nobody has.
    std::optional<QString> owner_;
};

} // namespace

std::unique_ptr<WakeWatch> makeWakeWatch() {
    return std::make_unique<LogindWakeWatch>();
}

#include "wakewatch_unix.moc"

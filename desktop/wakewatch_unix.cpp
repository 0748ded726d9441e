#include "desktop/wakewatch.h"

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {

// logind says PrepareForSleep(true) before the machine sleeps and PrepareForSleep(false) once it
// has woken.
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
    void findNetworkInformation() override {
        networkWanted_ = true;
        if (connected_)
            askForNetworkManager();
    }

private Q_SLOTS:
    void PrepareForSleep(bool start) {
        if (!start)
            woke();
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
            askForNetworkManager();
    }

    // Qt's network information follows NetworkManager. Without it Qt falls back on GLib's
    // monitor of the kernel's routes, which never tells Qt of a change (it announces
    // "network-available", and Qt listens for "connectivity"): not worth its megabytes.
    void askForNetworkManager() {
        QDBusConnection bus = QDBusConnection::systemBus();
        if (!bus.isConnected())
            return;
        const QDBusMessage ask =
            QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                           u"org.freedesktop.DBus"_s, u"NameHasOwner"_s)
            << u"org.freedesktop.NetworkManager"_s;
        auto* pending = new QDBusPendingCallWatcher(bus.asyncCall(ask), this);
        connect(pending, &QDBusPendingCallWatcher::finished, this,
                [this](QDBusPendingCallWatcher* call) {
                    call->deleteLater();
                    const QDBusPendingReply<bool> reply = *call;
                    if (!reply.isError() && reply.value())
                        loadNetworkInformation();
                });
    }

    bool connected_ = false;
    bool networkWanted_ = false;
};

} // namespace

std::unique_ptr<WakeWatch> makeWakeWatch() {
    return std::make_unique<LogindWakeWatch>();
}

#include "wakewatch_unix.moc"

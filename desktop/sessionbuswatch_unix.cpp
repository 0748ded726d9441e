#include "desktop/sessionbuswatch.h"

#include <QDBusConnection>
#include <QTimer>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// libdbus hands its own Disconnected signal (on a path and interface of its own, from no
// sender) to the program once the bus has closed the connection, and Qt passes it on to a
// receiver connected to it like any other signal.
class Disconnection : public QObject {
    Q_OBJECT
public:
    Disconnection(std::function<void()> lost, QObject* parent)
        : QObject(parent)
        , lost_(std::move(lost)) {
        QDBusConnection::sessionBus().connect(QString(), u"/org/freedesktop/DBus/Local"_s,
                                              u"org.freedesktop.DBus.Local"_s, u"Disconnected"_s,
                                              this, SLOT(Disconnected()));
    }

private Q_SLOTS:
    void Disconnected() { lost_(); }

private:
    std::function<void()> lost_;
};

} // namespace

SessionBusWatch::SessionBusWatch(QObject* parent)
    : QObject(parent) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        new Disconnection([this] { markLost(); }, this);
    // A bus that was there and is gone already, perhaps before the watch listened: its unique
    // name outlives the connection.
    if (!bus.isConnected() && !bus.baseService().isEmpty())
        QTimer::singleShot(0, this, &SessionBusWatch::markLost);
}

#include "sessionbuswatch_unix.moc"

// A panel's StatusNotifierWatcher, with or without a host, as a bus client of its own that a test
// starts, stops and replaces: it takes the watcher's name as told (--queue: waits in line for it;
// --replace: takes it from the one holding it; --late-object MS: takes it that long before its
// object answers), and says on its standard output what happens ("queued", "owner", "item NAME",
// "lost").
// Lines on its standard input change it: "host on", "host off", "host off silently", "quit".
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

void say(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

} // namespace

class Watcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
public:
    QStringList items() const { return items_; }
    bool hostRegistered() const { return host_; }
    int protocolVersion() const { return 0; }

    // Only KDE's watcher says when a host leaves; `silently` is every other one.
    void setHost(bool host, bool silently = false) {
        if (host_ == host)
            return;
        host_ = host;
        if (host)
            Q_EMIT StatusNotifierHostRegistered();
        else if (!silently)
            Q_EMIT StatusNotifierHostUnregistered();
    }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message) {
        // A path stands for an item of the caller's at that path.
        const QString item = service.startsWith(u'/') ? message.service() + service : service;
        if (!items_.contains(item))
            items_.append(item);
        say(QStringLiteral("item ") + item);
        Q_EMIT StatusNotifierItemRegistered(item);
    }
    void RegisterStatusNotifierHost(const QString&) { setHost(true); }

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString& item);
    void StatusNotifierItemUnregistered(const QString& item);
    void StatusNotifierHostRegistered();
    void StatusNotifierHostUnregistered();

private:
    QStringList items_;
    bool host_ = false;
};

class Names : public QObject {
    Q_OBJECT
public Q_SLOTS:
    void NameAcquired(const QString& name) {
        if (name == QStringLiteral("org.kde.StatusNotifierWatcher"))
            say(QStringLiteral("owner"));
    }
    void NameLost(const QString& name) {
        // A panel that loses its watcher's name to another quits, as lxqt-panel --replace does.
        if (name == QStringLiteral("org.kde.StatusNotifierWatcher")) {
            say(QStringLiteral("lost"));
            QCoreApplication::quit();
        }
    }
};

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return 1;
    Watcher watcher;
    Names names;
    const QString dbus = QStringLiteral("org.freedesktop.DBus");
    const QString dbusPath = QStringLiteral("/org/freedesktop/DBus");
    bus.connect(dbus, dbusPath, dbus, QStringLiteral("NameAcquired"), &names,
                SLOT(NameAcquired(QString)));
    bus.connect(dbus, dbusPath, dbus, QStringLiteral("NameLost"), &names, SLOT(NameLost(QString)));

    const auto exportObject = [&] {
        return bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                                  QDBusConnection::ExportAllSlots |
                                      QDBusConnection::ExportAllSignals |
                                      QDBusConnection::ExportAllProperties);
    };
    const qsizetype late = arguments.indexOf(QStringLiteral("--late-object"));
    if (late < 0 && !exportObject())
        return 1;
    if (late >= 0)
        QTimer::singleShot(arguments.value(late + 1).toInt(), &app, [&] {
            if (!exportObject())
                QCoreApplication::exit(1);
        });
    if (arguments.contains(QStringLiteral("--host")))
        watcher.setHost(true);

    const auto queue = arguments.contains(QStringLiteral("--queue"))
                           ? QDBusConnectionInterface::QueueService
                       : arguments.contains(QStringLiteral("--replace"))
                           ? QDBusConnectionInterface::ReplaceExistingService
                           : QDBusConnectionInterface::DontQueueService;
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> taken =
        bus.interface()->registerService(QStringLiteral("org.kde.StatusNotifierWatcher"), queue,
                                         QDBusConnectionInterface::AllowReplacement);
    if (!taken.isValid() || taken.value() == QDBusConnectionInterface::ServiceNotRegistered)
        return 1;
    if (taken.value() == QDBusConnectionInterface::ServiceQueued)
        say(QStringLiteral("queued"));

    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        std::string line;
        if (!std::getline(std::cin, line) || line == "quit")
            QCoreApplication::quit();
        else if (line == "host on")
            watcher.setHost(true);
        else if (line == "host off")
            watcher.setHost(false);
        else if (line == "host off silently")
            watcher.setHost(false, true);
    });
    // Never outlives a test that forgot it.
    QTimer::singleShot(300000, &app, &QCoreApplication::quit);
    return QCoreApplication::exec();
}

#include "fake_sni_watcher.moc"

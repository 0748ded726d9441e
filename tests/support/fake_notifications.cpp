// A notification service that the bus starts on demand, as it starts dunst or mako: it writes
// the summary of each notice as a line to the file named by its argument, and quits soon after
// the first (the test's bus, and its output, end only once it has).
#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QTimer>

class Recorder : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit Recorder(QString path)
        : path_(std::move(path)) {}

public Q_SLOTS:
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }

    quint32 Notify(const QString&, quint32, const QString&, const QString& summary, const QString&,
                   const QStringList&, const QVariantMap&, int) {
        QFile file(path_);
        if (file.open(QIODevice::Append))
            file.write(summary.toUtf8() + '\n');
        QTimer::singleShot(500, qApp, &QCoreApplication::quit);
        return 1;
    }

private:
    QString path_;
};

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    Recorder recorder(QString::fromLocal8Bit(argv[1]));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &recorder,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.Notifications")))
        return 1;
    QTimer::singleShot(30000, &app, &QCoreApplication::quit);
    return QCoreApplication::exec();
}

#include "fake_notifications.moc"

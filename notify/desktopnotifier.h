// Arrivals as notifications of the freedesktop Notifications service over the session bus.
#pragma once

#include "notify/arrivalnotifier.h"

#include <QObject>
#include <QVariantMap>

class DesktopNotifier : public QObject, public ArrivalNotifier {
    Q_OBJECT
public:
    explicit DesktopNotifier(QObject* parent = nullptr);

    // Each poll's arrivals get a notice of their own, which stays as the service keeps it. The
    // bus starts the service where it is started on demand; nothing waits for it.
    void notify(const QStringList& friends, const QString& stamp, bool ownSound) override;

Q_SIGNALS:
    // The service took a notice (true) or could not be reached (false).
    void answered(bool shown);

private Q_SLOTS:
    void ActionInvoked(quint32 id, const QString& action);
    void ActivationToken(quint32 id, const QString& token);

private:
    struct Notice {
        QString summary;
        QString body;
        bool ownSound;
    };
    void askCapabilities();
    void send(const Notice& notice);

    static constexpr qsizetype KeptIds = 32;
    QList<quint32> ids_;
    // The service's capabilities are asked once, at the first notice; notices wait meanwhile.
    enum class Capabilities { Unknown, Asking, Known } capabilities_ = Capabilities::Unknown;
    bool bodyMarkup_ = false;
    QList<Notice> waiting_;
    QByteArray activationToken_;
};

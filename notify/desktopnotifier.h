// Arrivals as notifications of the freedesktop Notifications service over the session bus.
#pragma once

#include "notify/arrivalnotifier.h"

#include <QObject>

class DesktopNotifier : public QObject, public ArrivalNotifier {
    Q_OBJECT
public:
    explicit DesktopNotifier(QObject* parent = nullptr);

    // Each notification replaces the one before it, so arrivals do not pile up.
    void notify(const QStringList& friends, const QString& stamp) override;

private:
    quint32 lastId_ = 0;
};

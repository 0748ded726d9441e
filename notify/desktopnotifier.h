// Arrivals as notifications of the freedesktop Notifications service over the session bus.
#pragma once

#include "notify/arrivalnotifier.h"

#include <QObject>
#include <QVariantMap>

#include <optional>

class QDBusMessage;

class DesktopNotifier : public QObject, public ArrivalNotifier {
    Q_OBJECT
public:
    explicit DesktopNotifier(QObject* parent = nullptr);

    // Each notice is one of its own, which stays as the service keeps it: arrivals a second
    // apart must both be read. The bus starts the service where it is started on demand; nothing
    // waits for it. A service that takes over the name is asked its capabilities again, and the
    // notices of the one before are no longer ours to act on.
    void show(const Notice& notice) override;

Q_SIGNALS:
    // The service took a notice (true) or could not be reached (false).
    void answered(bool shown);

private Q_SLOTS:
    void ActionInvoked(quint32 id, const QString& action, const QDBusMessage& message);
    void ActivationToken(quint32 id, const QString& token, const QDBusMessage& message);

private:
    void watch();
    void ownerChanged(const QString& newOwner);
    void askCapabilities();
    void send(const Notice& notice);
    // Whether a signal came from the service that issued the ids kept.
    bool fromOwner(const QDBusMessage& message) const;
    // What a click on our notice of this id does; none for a notice not ours.
    std::optional<Click> clickOf(quint32 id) const;

    static constexpr qsizetype KeptIds = 32;
    bool watching_ = false;
    // The service's unique name on the bus whose capabilities are known and whose ids are kept.
    QString owner_;
    // Who owns the name now, as far as the bus has said since watching began.
    QString latestOwner_;
    bool ownerSeen_ = false;
    // Our notices' ids, with what a click on each does.
    QList<std::pair<quint32, Click>> ids_;
    // Asked at the first notice and again after the name changes hands; notices wait meanwhile.
    enum class Capabilities { Unknown, Asking, Known } capabilities_ = Capabilities::Unknown;
    bool bodyMarkup_ = false;
    QList<Notice> waiting_;
    QByteArray activationToken_;
};

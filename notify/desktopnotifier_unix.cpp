#include "notify/desktopnotifier.h"

#include "notify/freedesktopnotifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

using namespace Qt::StringLiterals;

namespace {

using FreedesktopNotifications::Interface;
using FreedesktopNotifications::Path;
using FreedesktopNotifications::Service;
// The menu entry's name: the desktop groups and themes the notices by it.
const QString DesktopEntry = u"org.tavik.tavik"_s;

} // namespace

DesktopNotifier::DesktopNotifier(QObject* parent)
    : QObject(parent) {}

void DesktopNotifier::show(const Notice& notice) {
    if (!QDBusConnection::sessionBus().isConnected()) {
        Q_EMIT answered(false);
        return;
    }
    waiting_.append(notice);
    if (capabilities_ == Capabilities::Unknown)
        askCapabilities();
    if (capabilities_ != Capabilities::Known)
        return;
    for (const Notice& waiting : std::exchange(waiting_, {}))
        send(waiting);
}

void DesktopNotifier::watch() {
    if (std::exchange(watching_, true))
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    auto* owners =
        new QDBusServiceWatcher(Service, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(owners, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                ownerChanged(newOwner);
            });
    // Connected without the service's name, Qt would ask the bus who owns it and wait for the
    // answer; the sender is checked here instead.
    bus.connect(QString(), Path, Interface, u"ActionInvoked"_s, this,
                SLOT(ActionInvoked(quint32, QString, QDBusMessage)));
    bus.connect(QString(), Path, Interface, u"ActivationToken"_s, this,
                SLOT(ActivationToken(quint32, QString, QDBusMessage)));
}

void DesktopNotifier::ownerChanged(const QString& newOwner) {
    ownerSeen_ = true;
    latestOwner_ = newOwner;
    if (newOwner == owner_)
        return;
    // Another service may hand out the same ids for notices of its own, and may differ in what
    // it can show.
    owner_.clear();
    ids_.clear();
    activationToken_.clear();
    if (capabilities_ == Capabilities::Known)
        capabilities_ = Capabilities::Unknown;
}

void DesktopNotifier::askCapabilities() {
    watch();
    capabilities_ = Capabilities::Asking;
    // The first call lets the bus start a service that is started on demand.
    const QDBusMessage call =
        QDBusMessage::createMethodCall(Service, Path, Interface, u"GetCapabilities"_s);
    auto* watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QStringList> reply = *w;
        if (reply.isError()) {
            // Asked again at the next notice: the service may have come since.
            capabilities_ = Capabilities::Unknown;
            waiting_.clear();
            Q_EMIT answered(false);
            return;
        }
        const QString from = reply.reply().service();
        if (ownerSeen_ && from != latestOwner_) {
            // The name changed hands while the question was on its way: ask whoever has it now.
            askCapabilities();
            return;
        }
        capabilities_ = Capabilities::Known;
        owner_ = from;
        bodyMarkup_ = reply.value().contains(u"body-markup"_s);
        for (const Notice& notice : std::exchange(waiting_, {}))
            send(notice);
    });
}

void DesktopNotifier::send(const Notice& notice) {
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, u"Notify"_s);
    QVariantMap hints{{u"desktop-entry"_s, DesktopEntry}};
    if (!notice.category.isEmpty())
        hints.insert(u"category"_s, notice.category);
    if (notice.ownSound)
        hints.insert(u"suppress-sound"_s, true);
    // Sent as a byte, the type notification services read it as; critical notices are the
    // ones desktops let through their do-not-disturb.
    if (notice.urgency == Urgency::Critical)
        hints.insert(u"urgency"_s, QVariant::fromValue(uchar(2)));
    // The summary is always plain text; the body is markup where the service says so, so it is
    // escaped there.
    const QString body = bodyMarkup_ ? notice.body.toHtmlEscaped() : notice.body;
    const QStringList actions =
        notice.click == Click::OpenChat
            ? QStringList{u"default"_s, u"Open the chat"_s, u"show"_s, u"Show tavik"_s}
            : QStringList{u"default"_s, u"Show tavik"_s};
    // A new notice never replaces an earlier one.
    call << u"tavik"_s << quint32(0) << DesktopEntry << notice.summary << body << actions << hints
         << qint32(-1);
    auto* watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, click = notice.click](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                const QDBusPendingReply<quint32> reply = *w;
                // Only our own notices' actions are ours to follow; a few are kept, while the
                // service that showed them has the name.
                if (!reply.isError() && !owner_.isEmpty() && reply.reply().service() == owner_) {
                    ids_.append({reply.value(), click});
                    if (ids_.size() > KeptIds)
                        ids_.removeFirst();
                }
                Q_EMIT answered(!reply.isError());
            });
}

bool DesktopNotifier::fromOwner(const QDBusMessage& message) const {
    return !owner_.isEmpty() && message.service() == owner_;
}

std::optional<ArrivalNotifier::Click> DesktopNotifier::clickOf(quint32 id) const {
    for (const auto& [kept, click] : ids_)
        if (kept == id)
            return click;
    return std::nullopt;
}

void DesktopNotifier::ActivationToken(quint32 id, const QString& token,
                                      const QDBusMessage& message) {
    if (fromOwner(message) && clickOf(id))
        activationToken_ = token.toUtf8();
}

void DesktopNotifier::ActionInvoked(quint32 id, const QString& action,
                                    const QDBusMessage& message) {
    if (id == 0 || !fromOwner(message))
        return;
    const std::optional<Click> click = clickOf(id);
    if (!click)
        return;
    const QByteArray token = std::exchange(activationToken_, {});
    if (action == u"default"_s)
        clicked(*click, token);
    else if (action == u"show"_s)
        clicked(Click::ShowWindow, token);
}

std::unique_ptr<ArrivalNotifier> makeDesktopNotifier() {
    return std::make_unique<DesktopNotifier>();
}

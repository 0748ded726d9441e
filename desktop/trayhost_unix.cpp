#include "desktop/trayhost.h"

#include <QAbstractNativeEventFilter>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QTimer>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <functional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString WatcherService = u"org.kde.StatusNotifierWatcher"_s;
const QString WatcherPath = u"/StatusNotifierWatcher"_s;
const QString WatcherInterface = u"org.kde.StatusNotifierWatcher"_s;

// A panel that offers both kinds (xfce4-panel) may register its StatusNotifierItem host a moment
// after it takes the XEmbed selection; the item is the richer icon, so it gets this long to come.
constexpr auto XEmbedWait = 2s;

// Qt asks the StatusNotifierWatcher's IsStatusNotifierHostRegistered once, at its first tray
// icon. This asks the same, without waiting, and again whenever the watcher comes to the bus
// or says a host registered.
class StatusNotifierHosts : public QObject {
    Q_OBJECT
public:
    StatusNotifierHosts(std::function<void()> found, QObject* parent)
        : QObject(parent)
        , found_(std::move(found)) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return;
        auto* watcher = new QDBusServiceWatcher(WatcherService, bus,
                                                QDBusServiceWatcher::WatchForRegistration, this);
        connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, &StatusNotifierHosts::ask);
        bus.connect(WatcherService, WatcherPath, WatcherInterface,
                    u"StatusNotifierHostRegistered"_s, this, SLOT(ask()));
        ask();
    }

private Q_SLOTS:
    void ask() {
        QDBusMessage get = QDBusMessage::createMethodCall(
            WatcherService, WatcherPath, u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
        get << WatcherInterface << u"IsStatusNotifierHostRegistered"_s;
        // The panel starts the watcher; a question from here must not.
        get.setAutoStartService(false);
        auto* pending =
            new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(get), this);
        connect(pending, &QDBusPendingCallWatcher::finished, this,
                [this](QDBusPendingCallWatcher* call) {
                    call->deleteLater();
                    const QDBusPendingReply<QDBusVariant> reply = *call;
                    if (!reply.isError() && reply.value().variant().toBool())
                        found_();
                });
    }

private:
    std::function<void()> found_;
};

// An XEmbed tray owns the selection _NET_SYSTEM_TRAY_S<screen>, and a tray that starts tells the
// root window with a MANAGER client message (freedesktop.org's System Tray protocol), which Qt
// selects on the root window for its own tray icons. Once Qt has made an XEmbed icon, it follows
// a tray that restarts on its own.
class XEmbedTray : public QObject, public QAbstractNativeEventFilter {
public:
    XEmbedTray(std::function<void()> found, QObject* parent)
        : QObject(parent)
        , found_(std::move(found)) {
        const auto* x11 =
            qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        // The offscreen platform answers as an X11 one, without a connection.
        if (!x11 || !x11->connection())
            return;
        connection_ = x11->connection();
        char* host = nullptr;
        int display = 0;
        int screen = 0;
        if (xcb_parse_display(nullptr, &host, &display, &screen))
            std::free(host);
        selection_ = atom("_NET_SYSTEM_TRAY_S" + QByteArray::number(screen));
        manager_ = atom("MANAGER");
        if (selection_ == XCB_NONE || manager_ == XCB_NONE)
            return;
        qApp->installNativeEventFilter(this);
        // A tray running already.
        QTimer::singleShot(0, this, &XEmbedTray::check);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto* client = static_cast<const xcb_client_message_event_t*>(message);
        if (client->type == manager_ && client->format == 32 &&
            client->data.data32[1] == selection_)
            check();
        return false;
    }

private:
    xcb_atom_t atom(const QByteArray& name) const {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, name.size(), name.constData()), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return atom;
    }

    bool owned() const {
        xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
            connection_, xcb_get_selection_owner(connection_, selection_), nullptr);
        const bool owner = reply && reply->owner != XCB_NONE;
        std::free(reply);
        return owner;
    }

    void check() {
        if (waiting_ || !owned())
            return;
        waiting_ = true;
        QTimer::singleShot(XEmbedWait, this, [this] {
            waiting_ = false;
            // A tray that went away meanwhile is waited for again.
            if (owned())
                found_();
        });
    }

    std::function<void()> found_;
    xcb_connection_t* connection_ = nullptr;
    xcb_atom_t selection_ = XCB_NONE;
    xcb_atom_t manager_ = XCB_NONE;
    bool waiting_ = false;
};

} // namespace

TrayHost::TrayHost(QObject* parent)
    : QObject(parent) {
    new StatusNotifierHosts([this] { settle(); }, this);
    new XEmbedTray([this] { settle(); }, this);
}

void TrayHost::settle() {
    if (available_)
        return;
    available_ = true;
    // The watches may be inside their own handlers now.
    for (QObject* watch : children())
        watch->deleteLater();
    Q_EMIT appeared();
}

#include "trayhost_unix.moc"

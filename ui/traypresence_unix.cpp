#include "ui/traypresence.h"

#include "desktop/statusnotifier.h"
#include "desktop/statusnotifieritem.h"
#include "desktop/statusnotifierwatch.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QMetaType>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Qt settles once per process, at its first tray icon or question about trays, whether its tray
// icons are StatusNotifierItems or XEmbed icons: items if a host is registered just then
// (isDBusTrayAvailable() in Qt's qgenericunixthemes.cpp keeps its first answer). The program's
// item is its own, so Qt's must be the XEmbed icon: Qt is asked only while no host is
// registered, and on a thread of its own, since it asks the watcher with calls that wait.
class QtTrayKind : public QObject {
    Q_OBJECT
public:
    enum class Kind { Unknown, Asking, XEmbed, StatusNotifierItem };

    // As Qt's answer, one for the process.
    static QtTrayKind* instance() {
        static QtTrayKind* const kind = new QtTrayKind;
        return kind;
    }

    Kind kind() const { return kind_; }

    // Puts Qt the question unless it was put already; changed() follows.
    void settle() {
        if (kind_ != Kind::Unknown)
            return;
        kind_ = Kind::Asking;
        auto answer = std::make_shared<Kind>(Kind::Unknown);
        QThread* asking = QThread::create([answer] {
            if (!noHostNow())
                return;
            // Asks Qt without making an icon.
            QSystemTrayIcon::supportsMessages();
            // A host that came in the blink between: Qt made its item to answer, which
            // registers these types with the bus.
            *answer = QMetaType::fromName("QXdgDBusImageStruct").isValid()
                          ? Kind::StatusNotifierItem
                          : Kind::XEmbed;
        });
        connect(asking, &QThread::finished, this, [this, asking, answer] {
            asking->deleteLater();
            if (*answer == Kind::Unknown) {
                // A host is there after all, or the watcher is stuck: asked again later, once
                // no host is known.
                QTimer::singleShot(5s, this, [this] {
                    kind_ = Kind::Unknown;
                    Q_EMIT changed();
                });
                return;
            }
            kind_ = *answer;
            if (kind_ == Kind::StatusNotifierItem)
                qWarning("tavik: Qt's tray icons are StatusNotifierItems in this run, so the "
                         "icon stays out of XEmbed trays");
            Q_EMIT changed();
        });
        asking->start();
    }

Q_SIGNALS:
    void changed();

private:
    // Asked with a call that waits, on the asking thread, just before Qt asks the same: false
    // where the watcher says a host is registered, or does not answer in time, as it would then
    // keep Qt's question waiting too.
    static bool noHostNow() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return true;
        QDBusMessage get = QDBusMessage::createMethodCall(
            StatusNotifier::WatcherService, StatusNotifier::WatcherPath,
            u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
        get << StatusNotifier::WatcherInterface << u"IsStatusNotifierHostRegistered"_s;
        get.setAutoStartService(false);
        const QDBusMessage reply = bus.call(get, QDBus::Block, 2000);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return !reply.arguments().value(0).value<QDBusVariant>().variant().toBool();
        return reply.errorName() != u"org.freedesktop.DBus.Error.NoReply"_s &&
               reply.errorName() != u"org.freedesktop.DBus.Error.Timeout"_s;
    }

    Kind kind_ = Kind::Unknown;
};

} // namespace

struct TrayPresence::Platform {
    Platform(TrayPresence* presence, QMenu* trayMenu)
        : q(presence)
        , menu(trayMenu) {}

    TrayPresence* q;
    QMenu* menu;
    StatusNotifierWatch* watch = nullptr;
    StatusNotifierItem* item = nullptr;
    // Made the first time an XEmbed tray is to be used.
    QSystemTrayIcon* xembed = nullptr;
    QIcon icon;
    QString tip;
    Kind kind = Kind::None;
    // XEmbed trays are X11's; Wayland has StatusNotifierItem hosts only.
    bool x11 = QGuiApplication::platformName() == u"xcb"_s;

    // Puts the icon where the desktop's tray is now.
    void follow() {
        if (watch->hostRegistered()) {
            hideXEmbed();
            setKind(Kind::StatusNotifierItem);
            return;
        }
        if (!x11 || !watch->known() || icon.isNull()) {
            hideXEmbed();
            setKind(Kind::None);
            return;
        }
        QtTrayKind* qt = QtTrayKind::instance();
        qt->settle();
        if (qt->kind() != QtTrayKind::Kind::XEmbed) {
            setKind(Kind::None);
            return;
        }
        if (!xembed) {
            xembed = new QSystemTrayIcon(icon, q);
            xembed->setToolTip(tip);
            xembed->setContextMenu(menu);
            connect(xembed, &QSystemTrayIcon::activated, q,
                    [this](QSystemTrayIcon::ActivationReason why) {
                        if (why == QSystemTrayIcon::Trigger)
                            Q_EMIT q->activated();
                    });
            connect(xembed, &QSystemTrayIcon::messageClicked, q, &TrayPresence::messageClicked);
        }
        // Qt docks it in the tray there is, and again in each tray that starts after.
        xembed->show();
        setKind(Kind::SystemTrayIcon);
    }

    void hideXEmbed() {
        if (xembed)
            xembed->hide();
    }

    void setKind(Kind now) {
        if (std::exchange(kind, now) != now)
            Q_EMIT q->kindChanged(now);
    }
};

TrayPresence::TrayPresence(QMenu* menu, QObject* parent)
    : QObject(parent)
    , platform_(std::make_unique<Platform>(this, menu)) {
    Platform& p = *platform_;
    p.watch = new StatusNotifierWatch(this);
    p.item = new StatusNotifierItem(u"tavik"_s, menu->actions(), this);
    connect(p.watch, &StatusNotifierWatch::ownerChanged, p.item, &StatusNotifierItem::registerWith);
    connect(p.watch, &StatusNotifierWatch::hostChanged, this, [this] { platform_->follow(); });
    connect(QtTrayKind::instance(), &QtTrayKind::changed, this, [this] { platform_->follow(); });
    connect(p.item, &StatusNotifierItem::activated, this, &TrayPresence::activated);
    connect(p.item, &StatusNotifierItem::contextMenuRequested, menu,
            [menu](const QPoint& at) { menu->popup(at); });
    p.follow();
}

TrayPresence::~TrayPresence() {
    // Before the state they report to goes.
    delete platform_->watch;
    delete platform_->item;
}

void TrayPresence::setIcon(const QIcon& icon) {
    platform_->icon = icon;
    platform_->item->setIcon(icon);
    if (platform_->xembed)
        platform_->xembed->setIcon(icon);
    platform_->follow();
}

void TrayPresence::setToolTip(const QString& tip) {
    platform_->tip = tip;
    platform_->item->setToolTip(tip);
    if (platform_->xembed)
        platform_->xembed->setToolTip(tip);
}

void TrayPresence::showMessage(const QString& title, const QString& body) {
    if (platform_->kind == Kind::SystemTrayIcon)
        platform_->xembed->showMessage(title, body, QSystemTrayIcon::Information);
}

void TrayPresence::lookAgain() {
    if (platform_->watch)
        platform_->watch->askAgain();
}

TrayPresence::Kind TrayPresence::kind() const {
    return platform_->kind;
}

QSystemTrayIcon* TrayPresence::systemTrayIcon() const {
    return platform_->xembed;
}

#include "traypresence_unix.moc"

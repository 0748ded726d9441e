/*
 * Serves the tray item over D-Bus by hand: handleMessage() answers the calls that reach the item's
 * path, and properties() builds what a host reads from the stored id, icon and tip. The setters
 * store a new value first and then send a bare change signal, upon which hosts read the property
 * again. Registration runs beside this: registerWith() takes a watcher's name, sendRegistration()
 * asks that watcher, and a failed answer starts the timer that asks again. Both signals and
 * registration do nothing unless the constructor managed to set exported_.
 */
#include "desktop/statusnotifieritem.h"

#include "desktop/dbusmenu.h"
#include "desktop/statusnotifier.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QImage>
#include <QTimer>
#include <QtEndian>

using namespace Qt::StringLiterals;
using namespace StatusNotifier;

namespace {

const QString PropertiesInterface = u"org.freedesktop.DBus.Properties"_s;
// A watcher silent for this long counts as failed, so the retry timer takes over instead of
// waiting on it for good.
constexpr int AnswerWithinMs = 5000;

// One size of the icon: ARGB32 pixels in network byte order, as the protocol has them.
struct SniPixmap {
    int width = 0;
    int height = 0;
    // Rows follow each other without padding, four bytes a pixel: an icon of 22 by 22 takes 22 *
    // 22 * 4 = 1936 bytes.
    QByteArray pixels;
};

// The tool tip: an icon (by name or as pixmaps), a title and a text.
struct SniToolTip {
    QString iconName;
    QList<SniPixmap> pixmaps;
    QString title;
    QString text;
};

// The order of the fields makes the D-Bus type (iiay), which must stay the one that the
// introspection text gives for the pixmap properties.
QDBusArgument& operator<<(QDBusArgument& argument, const SniPixmap& pixmap) {
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.pixels;
    argument.endStructure();
    return argument;
}

// Registering a type with Qt D-Bus takes a reader as well as a writer; it must take the fields in
// the order in which they were written.
const QDBusArgument& operator>>(const QDBusArgument& argument, SniPixmap& pixmap) {
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.pixels;
    argument.endStructure();
    return argument;
}

// Gives (sa(iiay)ss), the type declared for ToolTip; the nested list goes through the pixmap
// operator above.
QDBusArgument& operator<<(QDBusArgument& argument, const SniToolTip& tip) {
    argument.beginStructure();
    argument << tip.iconName << tip.pixmaps << tip.title << tip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SniToolTip& tip) {
    argument.beginStructure();
    argument >> tip.iconName >> tip.pixmaps >> tip.title >> tip.text;
    argument.endStructure();
    return argument;
}

// Qt can only marshal these types inside a QVariant once they are registered, the list as a type
// of its own. The static local makes later calls cost nothing.
void registerTypes() {
    static const bool registered = [] {
        qDBusRegisterMetaType<SniPixmap>();
        qDBusRegisterMetaType<QList<SniPixmap>>();
        qDBusRegisterMetaType<SniToolTip>();
        return true;
    }();
    Q_UNUSED(registered);
}

// One entry for each size the icon says it has, so a host can pick the best fit; an icon that
// lists no sizes gives an empty list.
QList<SniPixmap> pixmapsOf(const QIcon& icon) {
    QList<SniPixmap> pixmaps;
    for (const QSize& size : icon.availableSizes()) {
        // The ratio of 1.0 keeps a scaled screen from enlarging the pixmap beyond the size asked
        // for. The conversion gives plain, not premultiplied, ARGB, which the loop below can read
        // as QRgb.
        const QImage image =
            icon.pixmap(size, 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
        if (image.isNull())
            continue;
        SniPixmap pixmap{image.width(), image.height(), {}};
        // Widened before multiplying, so that the byte count is not computed in int.
        pixmap.pixels.resize(qsizetype(image.width()) * image.height() * 4);
        char* out = pixmap.pixels.data();
        // Each pixel goes out with its alpha first whatever the machine's byte order: 0xFF102030
        // becomes the bytes FF 10 20 30.
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x, out += 4)
                qToBigEndian<quint32>(line[x], out);
        }
        pixmaps.append(pixmap);
    }
    return pixmaps;
}

// Must agree with the rest by hand: the property types with the values in properties(), the method
// arguments with the signatures that handleMessage() compares.
const char* const Introspection = R"xml(  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <method name="ProvideXdgActivationToken"><arg name="token" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
)xml";

// The error counterpart of reply(): a caller that wants no answer gets no error either.
void fail(const QDBusConnection& connection, const QDBusMessage& message,
          QDBusError::ErrorType type, const QString& why) {
    if (message.isReplyRequired())
        connection.send(message.createErrorReply(type, why));
}

} // namespace

StatusNotifierItem::StatusNotifierItem(const QString& id, const QList<QAction*>& menu,
                                       QObject* parent)
    : QDBusVirtualObject(parent)
    , id_(id)
    , menu_(new DBusMenu(menu, this))
    , retry_(new QTimer(this)) {
    // Comes before the export, since a host may ask for the properties as soon as the path exists.
    registerTypes();
    retry_->setSingleShot(true);
    connect(retry_, &QTimer::timeout, this, &StatusNotifierItem::sendRegistration);
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a bus exported_ stays false, and the setters still store their values but send
    // nothing.
    if (!bus.isConnected())
        return;
    exported_ = bus.registerVirtualObject(ItemPath, this) && menu_->exportOn(bus, MenuPath);
    if (!exported_)
        qWarning("tavik: the tray icon could not be put on the session bus");
}

StatusNotifierItem::~StatusNotifierItem() {
    // The menu is a child object, deleted only after this body, so both paths are taken off the
    // bus while their objects still exist.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (exported_) {
        bus.unregisterObject(MenuPath);
        bus.unregisterObject(ItemPath);
    }
}

void StatusNotifierItem::setIcon(const QIcon& icon) {
    // Converted here once, so that reading the properties does not render the icon again.
    iconPixmaps_ = QVariant::fromValue(pixmapsOf(icon));
    signal(u"NewIcon"_s);
}

void StatusNotifierItem::setToolTip(const QString& tip) {
    toolTip_ = tip;
    signal(u"NewToolTip"_s);
}

// A virtual object's Qt signals are not relayed to the bus, so the message is built here. It
// carries no value, only the news that one changed.
void StatusNotifierItem::signal(const QString& name) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (exported_ && bus.isConnected())
        bus.send(QDBusMessage::createSignal(ItemPath, ItemInterface, name));
}

void StatusNotifierItem::registerWith(const QString& watcher) {
    watcher_ = watcher;
    failures_ = 0;
    // Makes the answer to a call still under way stale even when no new call follows, as with an
    // empty name; stopping the timer likewise drops a retry meant for the former watcher.
    ++attempt_;
    retry_->stop();
    if (!watcher_.isEmpty())
        sendRegistration();
}

// Also the timer's slot, so the conditions are checked anew at each try; when one fails, no
// further retry is armed.
void StatusNotifierItem::sendRegistration() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (watcher_.isEmpty() || !exported_ || !bus.isConnected())
        return;
    // Sent to the watcher that holds the name now: a later one gets a registration of its own.
    QDBusMessage registration = QDBusMessage::createMethodCall(
        watcher_, WatcherPath, WatcherInterface, u"RegisterStatusNotifierItem"_s);
    registration << bus.baseService();
    // The lambda keeps its own number to compare. From 0, a first registerWith() leads to attempt
    // 2 and a second one to attempt 4; a late error for 2 then no longer matches and starts no
    // retry.
    const quint64 attempt = ++attempt_;
    auto* pending = new QDBusPendingCallWatcher(bus.asyncCall(registration, AnswerWithinMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this, attempt](QDBusPendingCallWatcher* call) {
                // Ahead of the check for staleness, so that outdated calls are freed too.
                call->deleteLater();
                if (attempt != attempt_)
                    return;
                // A watcher that took its name before its object answers, or a busy one.
                if (call->isError())
                    retry_->start(retryDelay(++failures_));
            });
}

QVariantMap StatusNotifierItem::properties() const {
    // Empty but typed, because an invalid QVariant cannot be sent; it also stands in for the icon
    // until setIcon() is first called.
    const QVariant noPixmaps = QVariant::fromValue(QList<SniPixmap>());
    // The whole tip as the title, as Qt's own item has it: some hosts take the text under the
    // title as markup, which names from the chat page must never be.
    const SniToolTip tip{QString(), {}, toolTip_, QString()};
    return {
        {u"Category"_s, u"ApplicationStatus"_s},
        {u"Id"_s, id_},
        {u"Title"_s, id_},
        {u"Status"_s, u"Active"_s},
        {u"WindowId"_s, 0},
        {u"IconThemePath"_s, QString()},
        {u"IconName"_s, QString()},
        {u"IconPixmap"_s, iconPixmaps_.isValid() ? iconPixmaps_ : noPixmaps},
        {u"OverlayIconName"_s, QString()},
        {u"OverlayIconPixmap"_s, noPixmaps},
        {u"AttentionIconName"_s, QString()},
        {u"AttentionIconPixmap"_s, noPixmaps},
        {u"AttentionMovieName"_s, QString()},
        {u"ToolTip"_s, QVariant::fromValue(tip)},
        {u"ItemIsMenu"_s, false},
        {u"Menu"_s, QVariant::fromValue(QDBusObjectPath(MenuPath))},
    };
}

QString StatusNotifierItem::introspect(const QString&) const {
    return QString::fromLatin1(Introspection);
}

// True means that the message was dealt with here, be it by an error; false hands it back to Qt.
bool StatusNotifierItem::handleMessage(const QDBusMessage& message,
                                       const QDBusConnection& connection) {
    const QString interface = message.interface();
    const QString member = message.member();
    const QVariantList arguments = message.arguments();
    if (interface == PropertiesInterface) {
        // value() gives a default where an argument is missing, so reading before the signature is
        // checked cannot run past the list.
        const QString asked = arguments.value(0).toString();
        if (!asked.isEmpty() && asked != ItemInterface) {
            fail(connection, message, QDBusError::UnknownInterface,
                 u"No such interface: "_s + asked);
            return true;
        }
        const QVariantMap all = properties();
        if (member == u"GetAll"_s && message.signature() == u"s"_s) {
            reply(connection, message, {all});
        } else if (member == u"Get"_s && message.signature() == u"ss"_s) {
            const QString name = arguments.value(1).toString();
            // Get must return a variant, hence the QDBusVariant around the value; without it the
            // bare type would be sent.
            if (all.contains(name))
                reply(connection, message, {QVariant::fromValue(QDBusVariant(all.value(name)))});
            else
                fail(connection, message, QDBusError::UnknownProperty,
                     u"No such property: "_s + name);
        } else if (member == u"Set"_s) {
            fail(connection, message, QDBusError::PropertyReadOnly,
                 u"The item's properties are read-only"_s);
        } else {
            fail(connection, message, QDBusError::UnknownMethod, u"No such method: "_s + member);
        }
        return true;
    }
    // D-Bus lets a caller leave the interface out; such a call is taken as one on the item.
    if (!interface.isEmpty() && interface != ItemInterface)
        // Introspection and the like: Qt answers.
        return false;

    // The name and the argument types must both match. Activate without arguments would read as
    // the point (0, 0), but its signature is not "ii", so it ends in the error below.
    const QString signature = message.signature();
    const QPoint at(arguments.value(0).toInt(), arguments.value(1).toInt());
    if ((member == u"Activate"_s || member == u"ContextMenu"_s ||
         member == u"SecondaryActivate"_s) &&
        signature == u"ii"_s) {
        // Answered before the signal is emitted: directly connected slots run inside the emit, and
        // the host would otherwise wait until they are done. SecondaryActivate is acknowledged and
        // has no further effect.
        reply(connection, message);
        if (member == u"Activate"_s)
            Q_EMIT activated(at);
        else if (member == u"ContextMenu"_s)
            Q_EMIT contextMenuRequested(at);
    } else if ((member == u"Scroll"_s && signature == u"is"_s) ||
               (member == u"ProvideXdgActivationToken"_s && signature == u"s"_s)) {
        // Accepted without effect, so that a host which sends these gets no error.
        reply(connection, message);
    } else {
        fail(connection, message, QDBusError::UnknownMethod,
             u"No method %1 taking (%2)"_s.arg(member, signature));
    }
    return true;
}

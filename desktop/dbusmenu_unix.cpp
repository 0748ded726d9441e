/*
 * Serves a flat list of actions to D-Bus hosts as a menu. Calls arrive in handleMessage, which
 * picks a method by member name and argument signature and answers from propertiesOf, so replies
 * reflect the actions as they are at that moment. In the other direction an action's changed
 * signal leads to changed, which compares the new properties with those kept in told_ and signals
 * just the difference. Clicks are queued to the action instead of run inside the call. The structs
 * and stream operators give QtDBus the wire forms and must be registered before a value of theirs
 * is sent.
 */
#include "desktop/dbusmenu.h"

#include "desktop/statusnotifier.h"

#include <QAction>
#include <QActionGroup>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QGuiApplication>

using namespace Qt::StringLiterals;
using StatusNotifier::MenuInterface;
using StatusNotifier::reply;

namespace {

const QString PropertiesInterface = u"org.freedesktop.DBus.Properties"_s;
const QString UnknownId = u"com.canonical.dbusmenu.Error.UnknownId"_s;

// An item with its children: (ia{sv}av).
struct DBusMenuLayout {
    int id = 0;
    QVariantMap properties;
    QList<DBusMenuLayout> children;
};

// An item's properties that changed: (ia{sv}); or, with the names only, that went: (ias).
struct DBusMenuItem {
    int id = 0;
    QVariantMap properties;
};
struct DBusMenuItemKeys {
    int id = 0;
    QStringList names;
};

// Writes one item and, through the variants, its children: marshalling a child's variant comes
// back to this operator. The field order is the wire order, so it has to stay the same as in the
// reading operator.
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuLayout& item) {
    argument.beginStructure();
    argument << item.id << item.properties;
    // A D-Bus signature cannot refer to itself, so the children travel as variants ("av") instead
    // of as nested structures. Naming the element type here also gives an empty array its proper
    // signature.
    argument.beginArray(QMetaType::fromType<QDBusVariant>());
    for (const DBusMenuLayout& child : item.children)
        argument << QDBusVariant(QVariant::fromValue(child));
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuLayout& item) {
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.beginArray();
    // The target may already hold children from an earlier use; without this they would stay in
    // front of the ones read now.
    item.children.clear();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        // Each variant holds a still-marshalled structure, and the cast unpacks it by calling this
        // operator again, one level deeper.
        item.children.append(qdbus_cast<DBusMenuLayout>(child.variant()));
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItem& item) {
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItem& item) {
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemKeys& item) {
    argument.beginStructure();
    argument << item.id << item.names;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemKeys& item) {
    argument.beginStructure();
    argument >> item.id >> item.names;
    argument.endStructure();
    return argument;
}

// Runs the registration once per process, however many menus are made, because a function's static
// is initialised only once. QtDBus needs both stream operators of a type to register it, which is
// why the reading ones exist although the menu only sends these types.
void registerTypes() {
    static const bool registered = [] {
        qDBusRegisterMetaType<DBusMenuLayout>();
        qDBusRegisterMetaType<DBusMenuItem>();
        qDBusRegisterMetaType<QList<DBusMenuItem>>();
        qDBusRegisterMetaType<DBusMenuItemKeys>();
        qDBusRegisterMetaType<QList<DBusMenuItemKeys>>();
        return true;
    }();
    Q_UNUSED(registered);
}

// Qt marks a mnemonic with '&' ("&&" for the letter itself), dbusmenu with '_' ("__").
QString label(const QString& text) {
    // For example "&Save_all && quit" becomes "_Save__all & quit". The "&&" case steps i past the
    // second ampersand so that it isn't taken for a mnemonic of its own, and a lone ampersand at
    // the very end is dropped, having no letter to mark.
    QString label;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            if (i + 1 < text.size() && text[i + 1] == u'&')
                label += text[++i];
            else if (i + 1 < text.size())
                label += u'_';
        } else if (text[i] == u'_') {
            label += u"__"_s;
        } else {
            label += text[i];
        }
    }
    return label;
}

// Narrows the properties to the names a host asked for. An empty list means no narrowing, and
// names the item lacks are left out without an error.
QVariantMap only(const QVariantMap& properties, const QStringList& names) {
    if (names.isEmpty())
        return properties;
    QVariantMap some;
    for (const QString& name : names)
        if (properties.contains(name))
            some.insert(name, properties.value(name));
    return some;
}

// An "ai" argument reaches the handler still marshalled inside the variant, so it takes qdbus_cast
// to unpack it, unlike a string list, which QtDBus has already turned into a QStringList.
QList<int> intsOf(const QVariant& argument) {
    return qdbus_cast<QList<int>>(argument);
}

// What introspect returns for the menu. The argument types given here have to agree with the
// signatures handleMessage compares against and with the values it replies with, so a change to a
// method belongs in both places.
const char* const Introspection = R"xml(  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/>
      <arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/>
      <arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/>
      <arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/>
      <arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/>
      <arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg name="id" type="i" direction="in"/>
      <arg name="needUpdate" type="b" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="updatesNeeded" type="ai" direction="out"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg name="updatedProps" type="a(ia{sv})"/>
      <arg name="removedProps" type="a(ias)"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg name="revision" type="u"/>
      <arg name="parent" type="i"/>
    </signal>
    <signal name="ItemActivationRequested">
      <arg name="id" type="i"/>
      <arg name="timestamp" type="u"/>
    </signal>
  </interface>
)xml";

// Sends an error reply, unless the caller flagged the message as wanting no answer.
void fail(const QDBusConnection& connection, const QDBusMessage& message, const QString& name,
          const QString& why) {
    if (message.isReplyRequired())
        connection.send(message.createErrorReply(name, why));
}

} // namespace

DBusMenu::DBusMenu(const QList<QAction*>& actions, QObject* parent)
    : QDBusVirtualObject(parent) {
    registerTypes();
    for (QAction* action : actions) {
        actions_.append(action);
        // Taken after the append, so the first action gets id 1 and 0 stays free for the menu
        // itself. propertiesOf looks the action up at id - 1 and therefore needs it in the list
        // already. The lambda can keep the id because the list is neither reordered nor shortened
        // afterwards.
        const int id = int(actions_.size());
        connect(action, &QAction::changed, this, [this, id] { changed(id); });
        told_.append(propertiesOf(id));
    }
}

bool DBusMenu::exportOn(QDBusConnection bus, const QString& path) {
    // A non-empty path is also what lets changed send its signals; until then it only updates
    // told_.
    path_ = path;
    return bus.registerVirtualObject(path, this);
}

// Builds an item's properties afresh from its action. The set of keys varies with the kind of
// item: a separator has no label, and only a checkable action has the toggle keys. A deleted
// action is reported as invisible, so the ids after it keep their meaning.
QVariantMap DBusMenu::propertiesOf(int id) const {
    if (id == 0)
        return {{u"children-display"_s, u"submenu"_s}};
    const QAction* action = actions_.value(id - 1);
    if (!action)
        return {{u"visible"_s, false}};
    if (action->isSeparator())
        return {{u"type"_s, u"separator"_s}, {u"visible"_s, action->isVisible()}};
    QVariantMap properties{{u"label"_s, label(action->text())},
                           {u"enabled"_s, action->isEnabled()},
                           {u"visible"_s, action->isVisible()}};
    if (action->isCheckable()) {
        // Only an exclusive group makes radio items; a checkable action alone or in a
        // non-exclusive group shows a check mark.
        const bool radio = action->actionGroup() && action->actionGroup()->isExclusive();
        properties.insert(u"toggle-type"_s, radio ? u"radio"_s : u"checkmark"_s);
        properties.insert(u"toggle-state"_s, action->isChecked() ? 1 : 0);
    }
    return properties;
}

void DBusMenu::changed(int id) {
    const QVariantMap now = propertiesOf(id);
    // A reference, so that the assignment further down updates the stored copy.
    QVariantMap& told = told_[id - 1];
    QVariantMap updated;
    QStringList removed;
    // A key that wasn't there before compares as an invalid value and so counts as updated. If a
    // plain action turns into a separator, "type" lands in updated, while "label" and "enabled"
    // land in removed.
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (told.value(it.key()) != it.value())
            updated.insert(it.key(), it.value());
    for (auto it = told.cbegin(); it != told.cend(); ++it)
        if (!now.contains(it.key()))
            removed.append(it.key());
    // QAction::changed also fires for things the menu doesn't carry, such as a tool tip; those end
    // here without a signal.
    if (updated.isEmpty() && removed.isEmpty())
        return;
    // Recorded even when nothing can be sent below. A host that comes later reads the current
    // state with GetLayout, and the next difference is then taken from this state.
    told = now;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (path_.isEmpty() || !bus.isConnected())
        return;
    QDBusMessage signal =
        QDBusMessage::createSignal(path_, MenuInterface, u"ItemsPropertiesUpdated"_s);
    QList<DBusMenuItem> updates;
    if (!updated.isEmpty())
        updates.append({id, updated});
    QList<DBusMenuItemKeys> removals;
    if (!removed.isEmpty())
        removals.append({id, removed});
    // Both lists are sent even if one is empty, because the signal's signature has two arguments.
    signal << QVariant::fromValue(updates) << QVariant::fromValue(removals);
    bus.send(signal);
}

void DBusMenu::click(int id) {
    // An id past the end gives a null pointer, as a deleted action does, and both are ignored.
    // Should the action be deleted while the call is queued, Qt discards the call.
    QAction* action = id > 0 ? actions_.value(id - 1) : nullptr;
    // Triggered after the answer, outside the bus's call: the action may end the program.
    if (action && action->isEnabled() && !action->isSeparator())
        QMetaObject::invokeMethod(action, &QAction::trigger, Qt::QueuedConnection);
}

QString DBusMenu::introspect(const QString&) const {
    return QString::fromLatin1(Introspection);
}

// Returning true means the message was dealt with, even if the answer was an error; false leaves
// it to QtDBus. Signatures are compared before arguments are used, so the conversions below work
// on the expected types.
bool DBusMenu::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    const QString interface = message.interface();
    const QString member = message.member();
    const QString signature = message.signature();
    const QVariantList arguments = message.arguments();
    if (interface == PropertiesInterface) {
        // The value types matter: Version is declared as "u", hence the unsigned 3u.
        const QVariantMap all{
            {u"Version"_s, 3u},
            {u"TextDirection"_s,
             QGuiApplication::layoutDirection() == Qt::RightToLeft ? u"rtl"_s : u"ltr"_s},
            {u"Status"_s, u"normal"_s},
            {u"IconThemePath"_s, QStringList()}};
        // An empty interface name is accepted as meaning the menu's own. Set has no branch, so it
        // ends in the InvalidArgs error, as does Get for an unknown property.
        const QString asked = arguments.value(0).toString();
        if (!asked.isEmpty() && asked != MenuInterface)
            fail(connection, message, u"org.freedesktop.DBus.Error.UnknownInterface"_s,
                 u"No such interface: "_s + asked);
        else if (member == u"GetAll"_s && signature == u"s"_s)
            reply(connection, message, {all});
        else if (member == u"Get"_s && signature == u"ss"_s &&
                 all.contains(arguments.value(1).toString()))
            reply(connection, message,
                  {QVariant::fromValue(QDBusVariant(all.value(arguments.value(1).toString())))});
        else
            fail(connection, message, u"org.freedesktop.DBus.Error.InvalidArgs"_s,
                 u"No such property, or it cannot be set"_s);
        return true;
    }
    // D-Bus lets a caller leave the interface out, so an empty one is matched by the member name
    // alone.
    if (!interface.isEmpty() && interface != MenuInterface)
        return false;

    if (member == u"GetLayout"_s && signature == u"iias"_s) {
        const int parent = arguments.value(0).toInt();
        const int depth = arguments.value(1).toInt();
        const QStringList names = arguments.value(2).toStringList();
        if (!isItem(parent)) {
            fail(connection, message, UnknownId, u"No item %1"_s.arg(parent));
            return true;
        }
        DBusMenuLayout layout{parent, only(propertiesOf(parent), names), {}};
        // The menu has a single level, so every depth but 0 gives the same result, including -1
        // for no limit. Asking for an item other than 0 returns it without children.
        if (parent == 0 && depth != 0)
            for (int id = 1; id <= actions_.size(); ++id)
                layout.children.append({id, only(propertiesOf(id), names), {}});
        reply(connection, message, {Revision, QVariant::fromValue(layout)});
    } else if (member == u"GetGroupProperties"_s && signature == u"aias"_s) {
        QList<int> ids = intsOf(arguments.value(0));
        // None asked for: all of them.
        if (ids.isEmpty())
            for (int id = 0; id <= actions_.size(); ++id)
                ids.append(id);
        QList<DBusMenuItem> items;
        // Unknown ids are left out of the answer here, whereas GetProperty reports them as an
        // error.
        for (int id : ids)
            if (isItem(id))
                items.append({id, only(propertiesOf(id), arguments.value(1).toStringList())});
        reply(connection, message, {QVariant::fromValue(items)});
    } else if (member == u"GetProperty"_s && signature == u"is"_s) {
        const int id = arguments.value(0).toInt();
        const QVariantMap properties = isItem(id) ? propertiesOf(id) : QVariantMap();
        const QString name = arguments.value(1).toString();
        if (properties.contains(name))
            reply(connection, message, {QVariant::fromValue(QDBusVariant(properties.value(name)))});
        else
            fail(connection, message, UnknownId, u"No item %1 with %2"_s.arg(id).arg(name));
    } else if (member == u"Event"_s && signature == u"isvu"_s) {
        const int id = arguments.value(0).toInt();
        if (!isItem(id)) {
            fail(connection, message, UnknownId, u"No item %1"_s.arg(id));
            return true;
        }
        // Other events, such as hovering, are acknowledged too but have no effect.
        reply(connection, message);
        if (arguments.value(1).toString() == u"clicked"_s)
            click(id);
    } else if (member == u"EventGroup"_s && signature == u"a(isvu)"_s) {
        // Must be const: on a non-const QDBusArgument, beginStructure and endStructure would pick
        // the overloads that write instead of those that read.
        const QDBusArgument events = arguments.value(0).value<QDBusArgument>();
        QList<int> unknown;
        QList<int> clicked;
        events.beginArray();
        while (!events.atEnd()) {
            int id = 0;
            QString event;
            QDBusVariant data;
            uint timestamp = 0;
            events.beginStructure();
            // The data and timestamp aren't used, but reading them keeps the extraction in step
            // with the "isvu" structure.
            events >> id >> event >> data >> timestamp;
            events.endStructure();
            if (!isItem(id))
                unknown.append(id);
            else if (event == u"clicked"_s)
                clicked.append(id);
        }
        events.endArray();
        reply(connection, message, {QVariant::fromValue(unknown)});
        // An id clicked twice in the group is triggered twice, in the order the events came.
        for (int id : clicked)
            click(id);
    } else if (member == u"AboutToShow"_s && signature == u"i"_s) {
        // The hosts are told of every change as it happens.
        reply(connection, message, {false});
    } else if (member == u"AboutToShowGroup"_s && signature == u"ai"_s) {
        // The first list in the reply, items needing an update, stays empty for the same reason as
        // in AboutToShow; only ids that don't exist are collected.
        QList<int> unknown;
        for (int id : intsOf(arguments.value(0)))
            if (!isItem(id))
                unknown.append(id);
        reply(connection, message,
              {QVariant::fromValue(QList<int>()), QVariant::fromValue(unknown)});
    } else {
        // A known member with the wrong signature ends here as well, which is why the message
        // names both.
        fail(connection, message, u"org.freedesktop.DBus.Error.UnknownMethod"_s,
             u"No method %1 taking (%2)"_s.arg(member, signature));
    }
    return true;
}

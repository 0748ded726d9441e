// The tray icon as desktops see it, on a session bus and an X display of the test's own: a
// StatusNotifierItem with its menu, registered with stand-in watchers (fake_sni_watcher, a bus
// client of its own) that restart, hand their name straight over and answer late; a stand-in
// XEmbed tray that the icon docks in; and the icon moving between the two kinds of tray as
// panels come and go, also once the bus is gone. Qt settles which kind its own tray icons are
// once per process, so the first tray test here starts with a host, as ctest also runs it alone.
#include "desktop/statusnotifier.h"
#include "desktop/statusnotifieritem.h"
#include "support/httpserver.h"
#include "support/smtpsink.h"
#include "support/tavikfixture.h"
#include "support/tempdir.h"
#include "support/urlcatcher.h"
#include "ui/paintedicon.h"
#include "ui/trayicon.h"
#include "ui/traypresence.h"

#include <QAction>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTextDocument>

#include <xcb/xcb.h>

#include <sys/prctl.h>

#include <csignal>
#include <cstdlib>
#include <memory>

using namespace Qt::StringLiterals;
using StatusNotifier::ItemInterface;
using StatusNotifier::ItemPath;
using StatusNotifier::MenuInterface;
using Kind = TrayPresence::Kind;

namespace {

const QString Page = u"/chat/index.html"_s;
const QString PropertiesInterface = u"org.freedesktop.DBus.Properties"_s;
// A watcher that takes over from another has the item within this long.
constexpr int NewWatcherGetsTheItemWithinMs = 3000;

// The test's helpers end with it, even when it crashes.
void endWithTest(QProcess& process) {
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

// A panel's StatusNotifierWatcher, started, told and stopped as a panel is.
class Watcher {
public:
    explicit Watcher(const QStringList& arguments = {u"--host"_s}) {
        endWithTest(process_);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(TAVIK_FAKE_SNI_WATCHER), arguments);
    }
    ~Watcher() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

    QStringList said() {
        output_ += process_.readAllStandardOutput();
        return QString::fromUtf8(output_).split(u'\n', Qt::SkipEmptyParts);
    }
    bool waitFor(const QString& line) {
        return QTest::qWaitFor([&] { return said().contains(line); }, 10000);
    }
    bool waitForName() { return waitFor(u"owner"_s); }
    // The items registered with it, in order.
    QStringList items() {
        QStringList items;
        for (const QString& line : said())
            if (line.startsWith(u"item "_s))
                items.append(line.mid(5));
        return items;
    }
    void tell(const QByteArray& line) { process_.write(line + '\n'); }
    bool ended() { return process_.state() == QProcess::NotRunning; }
    // Ends as a panel does that quits.
    bool quit() {
        tell("quit");
        return QTest::qWaitFor([this] { return ended(); }, 10000);
    }

private:
    QProcess process_;
    QByteArray output_;
};

// An XEmbed tray as trayer or xfce4-panel is one: another client of the X server, owning the
// screen's tray selection while it lives, and taking the icons that ask it to dock them.
class FakeXEmbedTray {
public:
    FakeXEmbedTray() {
        int screen = 0;
        connection_ = xcb_connect(nullptr, &screen);
        if (xcb_connection_has_error(connection_))
            return;
        xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        for (int i = 0; i < screen; ++i)
            xcb_screen_next(&roots);
        const xcb_window_t window = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, roots.data->root, 0, 0, 1, 1,
                          0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_atom_t selection = atom("_NET_SYSTEM_TRAY_S" + QByteArray::number(screen));
        opcode_ = atom("_NET_SYSTEM_TRAY_OPCODE");
        xcb_set_selection_owner(connection_, window, selection, XCB_CURRENT_TIME);
        xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
            connection_, xcb_get_selection_owner(connection_, selection), nullptr);
        owned_ = owner && owner->owner == window;
        std::free(owner);
        // "I manage the tray now", to every client that listens on the root window.
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = roots.data->root;
        message.type = atom("MANAGER");
        message.data.data32[0] = XCB_CURRENT_TIME;
        message.data.data32[1] = selection;
        message.data.data32[2] = window;
        xcb_send_event(connection_, 0, roots.data->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(connection_);
    }
    ~FakeXEmbedTray() { xcb_disconnect(connection_); }
    FakeXEmbedTray(const FakeXEmbedTray&) = delete;
    FakeXEmbedTray& operator=(const FakeXEmbedTray&) = delete;
    bool owned() const { return owned_; }

    // The icon windows that asked to be docked here and still exist.
    QList<xcb_window_t> icons() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            const int type = event->response_type & 0x7f;
            const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
            // SYSTEM_TRAY_REQUEST_DOCK is opcode 0.
            if (type == XCB_CLIENT_MESSAGE && message->type == opcode_ &&
                message->data.data32[1] == 0)
                dock(message->data.data32[2]);
            else if (type == XCB_DESTROY_NOTIFY)
                icons_.removeAll(
                    reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
            std::free(event);
        }
        return icons_;
    }

private:
    xcb_atom_t atom(const QByteArray& name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, name.size(), name.constData()), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return atom;
    }

    // Told when the icon's window goes, as a tray that embeds it is.
    void dock(xcb_window_t icon) {
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_generic_error_t* gone = xcb_request_check(
            connection_,
            xcb_change_window_attributes_checked(connection_, icon, XCB_CW_EVENT_MASK, &mask));
        if (!gone && !icons_.contains(icon))
            icons_.append(icon);
        std::free(gone);
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_atom_t opcode_ = XCB_NONE;
    bool owned_ = false;
    QList<xcb_window_t> icons_;
};

// Another client of the bus, as a panel's host is: what the tests ask of the item goes through
// the bus, not through Qt's shortcut for calls within one connection.
QDBusConnection peer() {
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"peer"_s);
}

// The tray icon's item, as the watchers are told of it.
QString ownItem() {
    return QDBusConnection::sessionBus().baseService();
}

QDBusMessage call(const QString& path, const QString& interface, const QString& method,
                  const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(ownItem(), path, interface, method);
    call.setArguments(arguments);
    QDBusPendingCall pending = peer().asyncCall(call);
    if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 10000))
        return {};
    return pending.reply();
}

QVariant itemProperty(const QString& name) {
    const QDBusMessage reply = call(ItemPath, PropertiesInterface, u"Get"_s, {ItemInterface, name});
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

// The ToolTip property of a StatusNotifierItem: (icon name, icon pixmaps, title, text).
QString toolTipTitle() {
    const QDBusArgument tip = itemProperty(u"ToolTip"_s).value<QDBusArgument>();
    QString icon;
    QString title;
    QString text;
    tip.beginStructure();
    tip >> icon;
    tip.beginArray();
    while (!tip.atEnd()) {
        int width = 0;
        int height = 0;
        QByteArray pixels;
        tip.beginStructure();
        tip >> width >> height >> pixels;
        tip.endStructure();
    }
    tip.endArray();
    tip >> title >> text;
    tip.endStructure();
    return title;
}

// Counts what a StatusNotifierItem tells the hosts: each change of its tool tip or icon.
class ItemSignals : public QObject {
    Q_OBJECT
public:
    ItemSignals() {
        QDBusConnection bus = peer();
        bus.connect(ownItem(), ItemPath, ItemInterface, u"NewToolTip"_s, this, SLOT(toolTip()));
        bus.connect(ownItem(), ItemPath, ItemInterface, u"NewIcon"_s, this, SLOT(icon()));
        // The bus has taken the match rules once it answers a later question.
        call(ItemPath, PropertiesInterface, u"Get"_s, {ItemInterface, u"Id"_s});
    }
    int toolTips = 0;
    int icons = 0;

public Q_SLOTS:
    void toolTip() { ++toolTips; }
    void icon() { ++icons; }
};

// The menu the item points the hosts to, as com.canonical.dbusmenu has it.
struct MenuEntry {
    int id = 0;
    QVariantMap properties;
    // Its label, or "-" for a separator.
    QString text() const {
        return properties.value(u"type"_s) == u"separator"_s
                   ? u"-"_s
                   : properties.value(u"label"_s).toString();
    }
};

QString menuPath() {
    return itemProperty(u"Menu"_s).value<QDBusObjectPath>().path();
}

QList<MenuEntry> menu() {
    const QDBusMessage reply =
        call(menuPath(), MenuInterface, u"GetLayout"_s, {0, -1, QStringList()});
    QList<MenuEntry> entries;
    if (reply.type() != QDBusMessage::ReplyMessage)
        return entries;
    const QDBusArgument layout = reply.arguments().value(1).value<QDBusArgument>();
    MenuEntry root;
    layout.beginStructure();
    layout >> root.id >> root.properties;
    layout.beginArray();
    while (!layout.atEnd()) {
        QDBusVariant child;
        layout >> child;
        const QDBusArgument item = child.variant().value<QDBusArgument>();
        MenuEntry entry;
        item.beginStructure();
        item >> entry.id >> entry.properties;
        item.beginArray();
        while (!item.atEnd()) {
            QDBusVariant grandchild;
            item >> grandchild;
        }
        item.endArray();
        item.endStructure();
        entries.append(entry);
    }
    layout.endArray();
    layout.endStructure();
    return entries;
}

MenuEntry menuEntry(const QString& text) {
    for (const MenuEntry& entry : menu())
        if (entry.text() == text)
            return entry;
    return {};
}

QDBusMessage clickInMenu(int id) {
    return call(menuPath(), MenuInterface, u"Event"_s,
                {id, u"clicked"_s, QVariant::fromValue(QDBusVariant(0)), 0u});
}

// What the menu tells the hosts of its items' changes (ItemsPropertiesUpdated).
class MenuSignals : public QObject {
    Q_OBJECT
public:
    MenuSignals() {
        peer().connect(ownItem(), menuPath(), MenuInterface, u"ItemsPropertiesUpdated"_s, this,
                       SLOT(updated(QDBusMessage)));
        menu();
    }
    // Each update: the item's id and the properties that changed.
    QList<MenuEntry> updates;

public Q_SLOTS:
    void updated(const QDBusMessage& message) {
        const QDBusArgument items = message.arguments().value(0).value<QDBusArgument>();
        items.beginArray();
        while (!items.atEnd()) {
            MenuEntry entry;
            items.beginStructure();
            items >> entry.id >> entry.properties;
            items.endStructure();
            updates.append(entry);
        }
        items.endArray();
    }
};

QAction* actionNamed(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

} // namespace

class TestTray : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void toolTipTellsEachPart_data();
    void toolTipTellsEachPart();
    void toolTipStaysWithinWhatWindowsShows_data();
    void toolTipStaysWithinWhatWindowsShows();
    void paintedIconHandsOutItsPixmaps_data();
    void paintedIconHandsOutItsPixmaps();
    void iconLeavesAGoneHostForXEmbed_data();
    void iconLeavesAGoneHostForXEmbed();
    void iconFollowsTheTrayAcrossKinds();
    void itemComesBackToEachNewWatcher_data();
    void itemComesBackToEachNewWatcher();
    void menuClickTriggersTheAction_data();
    void menuClickTriggersTheAction();
    void menuFollowsTheActions();
    void hostWithoutMenusGetsTheMenuShown();
    void itemReadsAsHostsExpect();
    void trayShowsStateAndSendsOnlyChanges();
    void trayShowsFriendsAndActs();
    void trayIsThereWithoutTheChatAndSaysWhy();
    void xembedIconWithoutTheBus();
    void busGoingAwayLeavesTheXEmbedIcon();

private:
    TempDir config_;
    // The session bus, the test's own; the last test takes it away.
    QProcess bus_;
};

void TestTray::initTestCase() {
    // Start at login writes here, not into the user's own settings.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path(u"config"_s)));
    if (qEnvironmentVariable("TAVIK_TEST_BUS") == u"none"_s) {
        qputenv("DBUS_SESSION_BUS_ADDRESS",
                "unix:path=" + QFile::encodeName(config_.path(u"no-bus"_s)));
        QVERIFY(!QDBusConnection::sessionBus().isConnected());
        return;
    }
    endWithTest(bus_);
    bus_.start(u"dbus-daemon"_s, {QStringLiteral("--config-file=" TAVIK_TEST_BUS_CONFIG),
                                  u"--nofork"_s, u"--print-address=1"_s});
    QVERIFY(bus_.waitForReadyRead(10000));
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus_.readLine().trimmed());
    QVERIFY(QDBusConnection::sessionBus().isConnected());
}

void TestTray::cleanupTestCase() {
    bus_.kill();
    bus_.waitForFinished(5000);
}

void TestTray::toolTipTellsEachPart_data() {
    QTest::addColumn<QStringList>("online");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QDateTime>("quietUntil");
    QTest::addColumn<QStringList>("seenToday");
    QTest::addColumn<QString>("tip");
    const QDateTime notQuiet;
    const QString twenty = u"abcdefghijklmnopqrst"_s;
    QStringList twelve;
    for (int i = 1; i <= 12; ++i)
        twelve.append(u"f%1"_s.arg(i, 2, 10, QChar(u'0')));

    QTest::newRow("nobody") << QStringList{} << QString() << notQuiet << QStringList{}
                            << u"tavik: no friends online"_s;
    QTest::newRow("one friend") << QStringList{u"anna"_s} << QString() << notQuiet << QStringList{}
                                << u"tavik: 1 friend online\nanna"_s;
    QTest::newRow("ten named, the rest counted")
        << twelve << QString() << notQuiet << QStringList{}
        << u"tavik: 12 friends online\nf01\nf02\nf03\nf04\nf05\nf06\nf07\nf08\nf09\nf10"
           u"\n+2 more"_s;
    QTest::newRow("long names fill it, the rest counted")
        << QStringList(8, twenty) << QString() << notQuiet << QStringList{}
        << (u"tavik: 8 friends online"_s + QString(u"\n"_s + twenty).repeated(4) + u"\n+4 more"_s);
    QTest::newRow("a name too long is cut")
        << QStringList{QString(60, u'x')} << QString() << notQuiet << QStringList{}
        << u"tavik: 1 friend online\n"_s + QString(39, u'x') + u'\u2026';
    QTest::newRow("a cut never halves a character")
        << QStringList{QString(38, u'x') + u"\U0001F600yy"_s} << QString() << notQuiet
        << QStringList{} << u"tavik: 1 friend online\n"_s + QString(38, u'x') + u'\u2026';
    QTest::newRow("failed poll: the reason, not the friends")
        << QStringList{u"anna"_s} << u"Cannot reach chat.example.net"_s << notQuiet << QStringList{}
        << u"tavik: the last poll failed\nCannot reach chat.example.net"_s;
    QTest::newRow("failed poll with a long reason")
        << QStringList{} << QString(100, u'r') << notQuiet << QStringList{}
        << u"tavik: the last poll failed\n"_s + QString(79, u'r') + u'\u2026';
    QTest::newRow("quiet") << QStringList{u"anna"_s} << QString()
                           << QDateTime(QDate(2003, 12, 10), QTime(8, 0)) << QStringList{}
                           << u"tavik: 1 friend online\nanna\nQuiet until 08:00"_s;
    QTest::newRow("seen today, each name isolated")
        << QStringList{u"anna"_s} << QString() << notQuiet << QStringList{u"carl"_s, u"dora"_s}
        << u"tavik: 1 friend online\nanna\nSeen today: \u2068carl\u2069, \u2068dora\u2069"_s;
    QTest::newRow("seen today after a failed poll, and quiet")
        << QStringList{u"anna"_s} << u"Timed out"_s << QDateTime(QDate(2003, 12, 9), QTime(22, 4))
        << QStringList{u"carl"_s}
        << u"tavik: the last poll failed\nTimed out\nSeen today: \u2068carl\u2069\n"
           u"Quiet until 22:04"_s;
}

void TestTray::toolTipTellsEachPart() {
    QFETCH(QStringList, online);
    QFETCH(QString, failure);
    QFETCH(QDateTime, quietUntil);
    QFETCH(QStringList, seenToday);
    QFETCH(QString, tip);
    QCOMPARE(TrayIcon::toolTipFor({online, failure, quietUntil, seenToday}), tip);
}

void TestTray::toolTipStaysWithinWhatWindowsShows_data() {
    QTest::addColumn<int>("online");
    QTest::addColumn<int>("nameLength");
    QTest::addColumn<bool>("quiet");
    QTest::addColumn<int>("seen");
    QTest::newRow("many short names") << 200 << 3 << false << 0;
    QTest::newRow("a few long names") << 5 << 40 << false << 0;
    QTest::newRow("names, seen today and quiet") << 9 << 12 << true << 30;
    QTest::newRow("only seen today, long names") << 0 << 60 << true << 7;
    QTest::newRow("nothing but a crowd seen today") << 0 << 2 << false << 150;
}

void TestTray::toolTipStaysWithinWhatWindowsShows() {
    QFETCH(int, online);
    QFETCH(int, nameLength);
    QFETCH(bool, quiet);
    QFETCH(int, seen);
    TrayIcon::Tip tip;
    for (int i = 0; i < online; ++i)
        tip.friendsOnline.append(QString(nameLength, QChar(u'a' + i % 26)));
    for (int i = 0; i < seen; ++i)
        tip.seenToday.append(QString(nameLength, QChar(u'A' + i % 26)));
    if (quiet)
        tip.quietUntil = QDateTime(QDate(2003, 12, 10), QTime(8, 0));
    const QString text = TrayIcon::toolTipFor(tip);
    QVERIFY2(text.size() <= TrayIcon::ToolTipLimit, qPrintable(text));

    // Whoever is not named is counted.
    QStringList lines = text.split(u'\n');
    QVERIFY(lines.first().startsWith(u"tavik: "_s));
    QCOMPARE(quiet, lines.last() == u"Quiet until 08:00"_s);
    qsizetype named = 0;
    qsizetype counted = 0;
    for (const QString& line : lines.mid(1)) {
        if (line.startsWith(u"Seen today: "_s) || line.startsWith(u"Quiet"_s))
            break;
        if (line.startsWith(u'+'))
            counted = line.mid(1).section(u' ', 0, 0).toInt();
        else
            ++named;
    }
    QCOMPARE(named + counted, online);
    const QString seenLine = lines.filter(u"Seen today: "_s).value(0);
    if (seen > 0 && !seenLine.isEmpty()) {
        const QStringList entries = seenLine.mid(12).split(u", "_s);
        const qsizetype more =
            entries.last().startsWith(u'+') ? entries.last().mid(1).section(u' ', 0, 0).toInt() : 0;
        QCOMPARE(entries.size() - (more > 0 ? 1 : 0) + more, seen);
    }
}

void TestTray::paintedIconHandsOutItsPixmaps_data() {
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("given");
    QTest::addColumn<QColor>("painted");
    QTest::newRow("a size it has, as painted") << 22 << 22 << QColor(Qt::green);
    QTest::newRow("between two sizes, the larger scaled down") << 20 << 20 << QColor(Qt::green);
    QTest::newRow("above every size, the largest, not blown up") << 128 << 64 << QColor(Qt::blue);
    QTest::newRow("below every size, the smallest scaled down") << 8 << 8 << QColor(Qt::red);
}

void TestTray::paintedIconHandsOutItsPixmaps() {
    QFETCH(int, asked);
    QFETCH(int, given);
    QFETCH(QColor, painted);
    QList<QPixmap> pixmaps;
    for (const auto& [size, color] :
         {std::pair{64, Qt::blue}, std::pair{16, Qt::red}, std::pair{22, Qt::green}}) {
        QPixmap pixmap(size, size);
        pixmap.fill(color);
        pixmaps.append(pixmap);
    }
    const QIcon icon = PaintedIcon::of(pixmaps);
    // The tray's hosts are handed each size it has, smallest first.
    QCOMPARE(icon.availableSizes(), (QList<QSize>{{16, 16}, {22, 22}, {64, 64}}));
    QCOMPARE(icon.actualSize(QSize(asked, asked)), QSize(given, given));
    const QImage pixmap = icon.pixmap(asked, asked).toImage();
    QCOMPARE(pixmap.size(), QSize(given, given));
    QCOMPARE(pixmap.pixelColor(given / 2, given / 2), painted);

    // An XEmbed tray paints it, centred in its place.
    QImage tray(asked + 10, asked + 10, QImage::Format_ARGB32);
    tray.fill(Qt::transparent);
    QPainter painter(&tray);
    icon.paint(&painter, QRect(0, 0, asked + 10, asked + 10).adjusted(5, 5, -5, -5));
    painter.end();
    QCOMPARE(tray.pixelColor(5 + (asked - given) / 2, 5 + (asked - given) / 2), painted);
    QCOMPARE(tray.pixelColor(4, 4).alpha(), 0);
}

void TestTray::iconLeavesAGoneHostForXEmbed_data() {
    QTest::addColumn<QByteArray>("panelDoes");
    QTest::newRow("watcher quits") << QByteArray("quit");
    QTest::newRow("host unregisters") << QByteArray("host off");
}

void TestTray::iconLeavesAGoneHostForXEmbed() {
    QFETCH(QByteArray, panelDoes);
    // Made while a host is registered: Qt must not settle on that kind for its own icons.
    FakeXEmbedTray xembed;
    QVERIFY(xembed.owned());
    Watcher panel;
    QVERIFY(panel.waitForName());
    TrayIcon tray;
    QTRY_COMPARE(tray.presence()->kind(), Kind::StatusNotifierItem);
    QTRY_COMPARE(panel.items(), QStringList{ownItem()});
    QVERIFY(xembed.icons().isEmpty());

    panel.tell(panelDoes);
    QTRY_COMPARE(xembed.icons().size(), 1);
    QCOMPARE(tray.presence()->kind(), Kind::SystemTrayIcon);
    QVERIFY(tray.presence()->systemTrayIcon()->isVisible());
    // Qt's own icon docked as an XEmbed icon, and no item of Qt's came to the watcher.
    QCOMPARE(panel.items(), QStringList{ownItem()});
}

void TestTray::iconFollowsTheTrayAcrossKinds() {
    // No tray at all yet.
    TrayIcon tray;
    QCOMPARE(tray.presence()->kind(), Kind::None);
    auto first = std::make_unique<FakeXEmbedTray>();
    QVERIFY(first->owned());
    QTRY_COMPARE(first->icons().size(), 1);
    QCOMPARE(tray.presence()->kind(), Kind::SystemTrayIcon);

    // A panel with a StatusNotifierItem host comes: the icon moves to it.
    Watcher panel;
    QVERIFY(panel.waitForName());
    QTRY_COMPARE(panel.items(), QStringList{ownItem()});
    QTRY_COMPARE(tray.presence()->kind(), Kind::StatusNotifierItem);
    QTRY_VERIFY(first->icons().isEmpty());

    // Its host goes while the watcher stays, and comes back.
    panel.tell("host off");
    QTRY_COMPARE(first->icons().size(), 1);
    QCOMPARE(tray.presence()->kind(), Kind::SystemTrayIcon);
    panel.tell("host on");
    QTRY_COMPARE(tray.presence()->kind(), Kind::StatusNotifierItem);
    QTRY_VERIFY(first->icons().isEmpty());
    // A watcher that does not say its host left is asked again at the next poll.
    panel.tell("host off silently");
    QTest::qWait(500);
    QCOMPARE(tray.presence()->kind(), Kind::StatusNotifierItem);
    tray.presence()->lookAgain();
    QTRY_COMPARE(first->icons().size(), 1);
    QCOMPARE(tray.presence()->kind(), Kind::SystemTrayIcon);
    panel.tell("host on");
    QTRY_COMPARE(tray.presence()->kind(), Kind::StatusNotifierItem);
    QTRY_VERIFY(first->icons().isEmpty());

    // The panel quits, and the XEmbed tray restarts.
    QVERIFY(panel.quit());
    QTRY_COMPARE(first->icons().size(), 1);
    first.reset();
    FakeXEmbedTray second;
    QVERIFY(second.owned());
    QTRY_COMPARE(second.icons().size(), 1);
    QCOMPARE(tray.presence()->kind(), Kind::SystemTrayIcon);
}

void TestTray::itemComesBackToEachNewWatcher_data() {
    QTest::addColumn<QString>("handover");
    QTest::addColumn<QStringList>("successor");
    // A panel that restarts leaves the name without an owner for a while.
    QTest::newRow("watcher restarted") << u"restart"_s << QStringList{u"--host"_s};
    // A second panel waits in line for the name and gets it straight from the first.
    QTest::newRow("queued watcher takes over")
        << u"queue"_s << QStringList{u"--host"_s, u"--queue"_s};
    // A panel started with --replace takes the name from the one holding it.
    QTest::newRow("watcher replaced") << u"replace"_s << QStringList{u"--host"_s, u"--replace"_s};
    // Its object answers only after its name is taken: the first registration fails.
    QTest::newRow("watcher answers late")
        << u"restart"_s << QStringList{u"--host"_s, u"--late-object"_s, u"800"_s};
    QTest::newRow("queued watcher answers late")
        << u"queue"_s << QStringList{u"--host"_s, u"--queue"_s, u"--late-object"_s, u"1500"_s};
}

void TestTray::itemComesBackToEachNewWatcher() {
    QFETCH(QString, handover);
    QFETCH(QStringList, successor);
    auto first = std::make_unique<Watcher>();
    QVERIFY(first->waitForName());
    TrayIcon tray;
    QTRY_COMPARE(first->items(), QStringList{ownItem()});

    std::unique_ptr<Watcher> next;
    if (handover == u"restart"_s) {
        QVERIFY(first->quit());
        next = std::make_unique<Watcher>(successor);
    } else {
        next = std::make_unique<Watcher>(successor);
        if (handover == u"queue"_s) {
            QVERIFY(next->waitFor(u"queued"_s));
            QVERIFY(first->quit());
        }
    }
    QVERIFY(next->waitForName());
    QTRY_VERIFY_WITH_TIMEOUT(next->items().contains(ownItem()), NewWatcherGetsTheItemWithinMs);
    QCOMPARE(next->items(), QStringList{ownItem()});
    QTRY_VERIFY(first->ended());
    QTRY_COMPARE(tray.presence()->kind(), Kind::StatusNotifierItem);
}

void TestTray::menuClickTriggersTheAction_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<int>("triggered");
    QTest::newRow("Hide") << u"Hide"_s << QByteArray(SIGNAL(showHideRequested())) << 1;
    QTest::newRow("update") << u"update"_s << QByteArray(SIGNAL(updateRequested())) << 1;
    QTest::newRow("chat") << u"chat"_s << QByteArray(SIGNAL(chatRequested())) << 1;
    QTest::newRow("Seen") << u"Seen"_s << QByteArray(SIGNAL(seenRequested())) << 1;
    QTest::newRow("Quiet for an hour")
        << u"Quiet for an hour"_s << QByteArray(SIGNAL(quietForAnHourRequested())) << 1;
    QTest::newRow("Quiet until tomorrow")
        << u"Quiet until tomorrow"_s << QByteArray(SIGNAL(quietUntilTomorrowRequested())) << 1;
    QTest::newRow("Start at login")
        << u"Start at login"_s << QByteArray(SIGNAL(startAtLoginRequested(bool))) << 1;
    QTest::newRow("Quit") << u"Quit"_s << QByteArray(SIGNAL(quitRequested())) << 1;
    // Disabled while it is not quiet: a click there does nothing.
    QTest::newRow("Not quiet, disabled")
        << u"Not quiet"_s << QByteArray(SIGNAL(notQuietRequested())) << 0;
}

void TestTray::menuClickTriggersTheAction() {
    QFETCH(QString, label);
    QFETCH(QByteArray, signal);
    QFETCH(int, triggered);
    TrayIcon tray;
    QSignalSpy spy(&tray, signal.constData());
    const MenuEntry entry = menuEntry(label);
    QVERIFY2(entry.id > 0, qPrintable(label));
    QCOMPARE(clickInMenu(entry.id).type(), QDBusMessage::ReplyMessage);
    // Triggered after the answer, once.
    if (triggered > 0)
        QTRY_COMPARE(spy.size(), triggered);
    QTest::qWait(200);
    QCOMPARE(spy.size(), triggered);
}

void TestTray::menuFollowsTheActions() {
    TrayIcon tray;
    QStringList texts;
    for (const MenuEntry& entry : menu())
        texts.append(entry.text());
    QCOMPARE(texts, (QStringList{u"Hide"_s, u"update"_s, u"chat"_s, u"Seen"_s, u"-"_s,
                                 u"Quiet for an hour"_s, u"Quiet until tomorrow"_s, u"Not quiet"_s,
                                 u"-"_s, u"Start at login"_s, u"-"_s, u"Quit"_s}));
    const int showHide = menuEntry(u"Hide"_s).id;
    const MenuEntry notQuiet = menuEntry(u"Not quiet"_s);
    QCOMPARE(notQuiet.properties.value(u"enabled"_s), QVariant(false));
    const MenuEntry startAtLogin = menuEntry(u"Start at login"_s);
    QCOMPARE(startAtLogin.properties.value(u"toggle-type"_s), QVariant(u"checkmark"_s));
    QCOMPARE(startAtLogin.properties.value(u"toggle-state"_s), QVariant(0));

    MenuSignals told;
    tray.setWindowShown(false);
    tray.setQuietUntil(QDateTime(QDate(2003, 12, 10), QTime(8, 0)));
    tray.setStartAtLogin(true);
    QTRY_COMPARE(told.updates.size(), 3);
    QCOMPARE(told.updates[0].id, showHide);
    QCOMPARE(told.updates[0].properties, (QVariantMap{{u"label"_s, u"Show"_s}}));
    QCOMPARE(told.updates[1].id, notQuiet.id);
    QCOMPARE(told.updates[1].properties, (QVariantMap{{u"enabled"_s, true}}));
    QCOMPARE(told.updates[2].id, startAtLogin.id);
    QCOMPARE(told.updates[2].properties, (QVariantMap{{u"toggle-state"_s, 1}}));
    // A host that asks again sees the same.
    QCOMPARE(menuEntry(u"Show"_s).id, showHide);
    QCOMPARE(menuEntry(u"Not quiet"_s).properties.value(u"enabled"_s), QVariant(true));
    const QDBusMessage checked =
        call(menuPath(), MenuInterface, u"GetGroupProperties"_s,
             {QVariant::fromValue(QList<int>{startAtLogin.id}), QStringList{u"toggle-state"_s}});
    const QDBusArgument items = checked.arguments().value(0).value<QDBusArgument>();
    MenuEntry entry;
    items.beginArray();
    items.beginStructure();
    items >> entry.id >> entry.properties;
    items.endStructure();
    items.endArray();
    QCOMPARE(entry.properties, (QVariantMap{{u"toggle-state"_s, 1}}));

    // A click through the menu checks it as the window's own toggle does; nothing changes twice.
    QSignalSpy startRequests(&tray, &TrayIcon::startAtLoginRequested);
    QCOMPARE(clickInMenu(startAtLogin.id).type(), QDBusMessage::ReplyMessage);
    QTRY_COMPARE(startRequests.size(), 1);
    QCOMPARE(startRequests[0][0], QVariant(false));
    QTRY_COMPARE(told.updates.size(), 4);
    QCOMPARE(told.updates[3].properties, (QVariantMap{{u"toggle-state"_s, 0}}));
    tray.setWindowShown(false);
    QTest::qWait(100);
    QCOMPARE(told.updates.size(), 4);

    // Items that are not there are said to be unknown.
    const QDBusMessage unknown = clickInMenu(99);
    QCOMPARE(unknown.type(), QDBusMessage::ErrorMessage);
    QCOMPARE(unknown.errorName(), u"com.canonical.dbusmenu.Error.UnknownId"_s);
}

void TestTray::hostWithoutMenusGetsTheMenuShown() {
    TrayIcon tray;
    QVERIFY(!tray.menu()->isVisible());
    QCOMPARE(call(ItemPath, ItemInterface, u"ContextMenu"_s, {100, 120}).type(),
             QDBusMessage::ReplyMessage);
    QTRY_VERIFY(tray.menu()->isVisible());
    tray.menu()->hide();
}

void TestTray::itemReadsAsHostsExpect() {
    QPixmap opaque(16, 16);
    opaque.fill(QColor(200, 10, 20));
    QPixmap clear(22, 22);
    clear.fill(Qt::transparent);
    QIcon icon;
    icon.addPixmap(opaque);
    icon.addPixmap(clear);
    StatusNotifierItem item(u"tavik"_s, {});
    item.setIcon(icon);

    const QDBusMessage reply = call(ItemPath, PropertiesInterface, u"GetAll"_s, {ItemInterface});
    const QVariantMap all = qdbus_cast<QVariantMap>(reply.arguments().value(0));
    QCOMPARE(all.value(u"Id"_s), QVariant(u"tavik"_s));
    QCOMPARE(all.value(u"Category"_s), QVariant(u"ApplicationStatus"_s));
    QCOMPARE(all.value(u"Status"_s), QVariant(u"Active"_s));
    QCOMPARE(all.value(u"ItemIsMenu"_s), QVariant(false));
    QCOMPARE(qdbus_cast<QDBusObjectPath>(all.value(u"Menu"_s)).path(), StatusNotifier::MenuPath);
    // Each size of the icon as ARGB32 in network byte order, whatever the machine's order.
    const QDBusArgument pixmaps = all.value(u"IconPixmap"_s).value<QDBusArgument>();
    QStringList sizes;
    QList<QByteArray> pixels;
    pixmaps.beginArray();
    while (!pixmaps.atEnd()) {
        int width = 0;
        int height = 0;
        QByteArray bytes;
        pixmaps.beginStructure();
        pixmaps >> width >> height >> bytes;
        pixmaps.endStructure();
        sizes.append(u"%1x%2"_s.arg(width).arg(height));
        pixels.append(bytes);
    }
    pixmaps.endArray();
    QCOMPARE(sizes, (QStringList{u"16x16"_s, u"22x22"_s}));
    QCOMPARE(pixels[0], QByteArray("\xff\xc8\x0a\x14").repeated(16 * 16));
    QCOMPARE(pixels[1], QByteArray(22 * 22 * 4, '\0'));

    const QDBusMessage unknown =
        call(ItemPath, PropertiesInterface, u"Get"_s, {ItemInterface, u"Nothing"_s});
    QCOMPARE(unknown.type(), QDBusMessage::ErrorMessage);
    const QDBusMessage wrongArguments = call(ItemPath, ItemInterface, u"Activate"_s, {u"x"_s});
    QCOMPARE(wrongArguments.type(), QDBusMessage::ErrorMessage);
}

void TestTray::trayShowsStateAndSendsOnlyChanges() {
    Watcher panel;
    QVERIFY(panel.waitForName());
    TrayIcon tray;
    QTRY_COMPARE(panel.items(), QStringList{ownItem()});
    QCOMPARE(toolTipTitle(), u"tavik: no friends online"_s);
    ItemSignals told;

    tray.setFriendsOnline({u"anna"_s});
    QTRY_COMPARE(told.icons, 1);
    QCOMPARE(told.toolTips, 1);
    QCOMPARE(toolTipTitle(), u"tavik: 1 friend online\nanna"_s);
    // A poll that changes nothing tells the hosts nothing.
    tray.setFriendsOnline({u"anna"_s});
    tray.setPollFailed({});
    tray.setQuietUntil({});
    tray.setSeenToday({});
    // A new name on the tip, the same icon.
    tray.setFriendsOnline({u"bob"_s});
    tray.setPollFailed(u"Cannot reach chat.example.net"_s);
    // The item's signals come in order: once the icon's second change is in, all before it are.
    QTRY_COMPARE(told.icons, 2);
    QCOMPARE(told.toolTips, 3);
    QCOMPARE(toolTipTitle(), u"tavik: the last poll failed\nCannot reach chat.example.net"_s);

    QSignalSpy quietForAnHour(&tray, &TrayIcon::quietForAnHourRequested);
    QSignalSpy quietUntilTomorrow(&tray, &TrayIcon::quietUntilTomorrowRequested);
    QSignalSpy notQuiet(&tray, &TrayIcon::notQuietRequested);
    QSignalSpy seen(&tray, &TrayIcon::seenRequested);
    QAction* endQuiet = actionNamed(tray.menu(), u"Not quiet"_s);
    QVERIFY(!endQuiet->isEnabled());
    actionNamed(tray.menu(), u"Quiet for an hour"_s)->trigger();
    actionNamed(tray.menu(), u"Quiet until tomorrow"_s)->trigger();
    actionNamed(tray.menu(), u"Seen"_s)->trigger();
    QCOMPARE(quietForAnHour.size(), 1);
    QCOMPARE(quietUntilTomorrow.size(), 1);
    QCOMPARE(seen.size(), 1);

    tray.setPollFailed({});
    tray.setQuietUntil(QDateTime(QDate(2003, 12, 10), QTime(8, 0)));
    tray.setSeenToday({u"carl"_s});
    QVERIFY(endQuiet->isEnabled());
    endQuiet->trigger();
    QCOMPARE(notQuiet.size(), 1);
    QTRY_COMPARE(toolTipTitle(),
                 u"tavik: 1 friend online\nbob\nSeen today: \u2068carl\u2069\nQuiet until 08:00"_s);
    QTRY_COMPARE(told.icons, 4);
}

void TestTray::trayShowsFriendsAndActs() {
    Watcher panel;
    QVERIFY(panel.waitForName());
    Observed observed;
    TempDir temp;
    temp.write(u"friends.txt"_s, "anna\r\n<b>bob</b>\r\n");
    HttpServer server;
    server.setPresence(Page, "Online now: 2 | anna | zoe");
    TavikCore tavik(testServices(observed, temp.dir(), server.url(Page)));
    TTavik& window = *tavik.window();
    tavik.start();
    QTRY_VERIFY(tavik.tray());
    QTRY_COMPARE(panel.items(), QStringList{ownItem()});
    QTRY_COMPARE(toolTipTitle(), u"tavik: 1 friend online\nanna"_s);

    // The icon's menu does what it says.
    QMenu* menu = tavik.tray()->menu();
    QCOMPARE(actionNamed(menu, u"Show"_s), nullptr);
    actionNamed(menu, u"Hide"_s)->trigger();
    QVERIFY(!window.isVisible());
    actionNamed(menu, u"Show"_s)->trigger();
    QVERIFY(window.isVisible());

    server.setPresence(Page, "Online now: 2 | anna | <b>bob</b>");
    const qsizetype polls = server.requests().size();
    actionNamed(menu, u"update"_s)->trigger();
    QTRY_COMPARE(server.requests().size(), polls + 1);
    QTRY_COMPARE(toolTipTitle(), u"tavik: 2 friends online\nanna\n<b>bob</b>"_s);
    // An XEmbed tray shows the tip as a QToolTip, which guesses its format from the first line:
    // that line is ours, so a name's markup stays text.
    QVERIFY(!Qt::mightBeRichText(toolTipTitle()));

    UrlCatcher catcher;
    actionNamed(menu, u"chat"_s)->trigger();
    QCOMPARE(catcher.opened, QList<QUrl>{server.url(Page)});

    QAction* startAtLogin = actionNamed(menu, u"Start at login"_s);
    QVERIFY(startAtLogin->isCheckable() && !startAtLogin->isChecked());
    startAtLogin->trigger();
    QVERIFY(startAtLogin->isChecked());
    const QString entry = config_.path(u"config/autostart/org.tavik.tavik.desktop"_s);
    QFile autostart(entry);
    QVERIFY(autostart.open(QIODevice::ReadOnly));
    const QByteArray text = autostart.readAll();
    QVERIFY2(text.startsWith("[Desktop Entry]\nType=Application\n") && text.contains("\nExec=\""),
             text.constData());
    autostart.close();
    startAtLogin->trigger();
    QVERIFY(!startAtLogin->isChecked());
    QVERIFY(!QFile::exists(entry));

    // A click on the icon shows or hides the window, as the desktop's host asks it to.
    call(ItemPath, ItemInterface, u"Activate"_s, {0, 0});
    QTRY_VERIFY(!window.isVisible());
    call(ItemPath, ItemInterface, u"Activate"_s, {0, 0});
    QTRY_VERIFY(window.isVisible());

    actionNamed(menu, u"Quit"_s)->trigger();
    QCOMPARE(observed.quits, 1);
}

void TestTray::trayIsThereWithoutTheChatAndSaysWhy() {
    Watcher panel;
    QVERIFY(panel.waitForName());
    Observed observed;
    TempDir temp;
    temp.write(u"friends.txt"_s, "anna\r\n");
    // Offline, or at login before the network is up: nothing answers at the chat's address.
    ClosedPort closed;
    QVERIFY(closed.port() != 0);
    const QUrl unreachable(u"http://127.0.0.1:%1/chat/index.html"_s.arg(closed.port()));
    TavikCore tavik(testServices(observed, temp.dir(), unreachable));
    tavik.start();
    QTRY_VERIFY(tavik.tray());
    QTRY_COMPARE(panel.items(), QStringList{ownItem()});
    QTRY_VERIFY2(toolTipTitle().startsWith(u"tavik: the last poll failed\n"_s),
                 qPrintable(toolTipTitle()));
    QVERIFY2(toolTipTitle().contains(u"refused"_s, Qt::CaseInsensitive),
             qPrintable(toolTipTitle()));
}

void TestTray::xembedIconWithoutTheBus() {
    // ctest also runs this with no session bus at all.
    FakeXEmbedTray xembed;
    QVERIFY(xembed.owned());
    TrayIcon tray;
    QTRY_COMPARE(xembed.icons().size(), 1);
    tray.setFriendsOnline({u"anna"_s});
    QCOMPARE(tray.presence()->systemTrayIcon()->toolTip(), u"tavik: 1 friend online\nanna"_s);
    QSignalSpy clicked(&tray, &TrayIcon::showHideRequested);
    Q_EMIT tray.presence()->systemTrayIcon()->activated(QSystemTrayIcon::Trigger);
    QCOMPARE(clicked.size(), 1);
}

void TestTray::busGoingAwayLeavesTheXEmbedIcon() {
    if (bus_.state() != QProcess::Running)
        QSKIP("needs the test's own session bus");
    FakeXEmbedTray xembed;
    Watcher panel;
    QVERIFY(panel.waitForName());
    TrayIcon tray;
    QTRY_COMPARE(tray.presence()->kind(), Kind::StatusNotifierItem);

    bus_.kill();
    QVERIFY(bus_.waitForFinished(5000));
    QTRY_COMPARE(xembed.icons().size(), 1);
    QCOMPARE(tray.presence()->kind(), Kind::SystemTrayIcon);
    // Nothing waits on the bus that is gone.
    tray.setFriendsOnline({u"anna"_s});
    tray.setWindowShown(false);
    QCOMPARE(tray.presence()->systemTrayIcon()->toolTip(), u"tavik: 1 friend online\nanna"_s);
}

QTEST_MAIN(TestTray)
#include "tst_tray.moc"

// The tray icon as desktops see it: a StatusNotifierItem, registered with a stand-in
// StatusNotifierWatcher on the test's own session bus (under Xvfb, where Qt's desktop theme
// speaks the protocol), with its tool tip and its menu; and the trays that come after the
// program, which Qt learns of only once per process: the functions run in the order below.
#include "desktop/trayhost.h"
#include "support/httpserver.h"
#include "support/smtpsink.h"
#include "support/tavikfixture.h"
#include "support/tempdir.h"
#include "support/urlcatcher.h"
#include "ui/trayicon.h"

#include <QAction>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMutex>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QThread>

#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

const QString Page = u"/chat/index.html"_s;

// The desktop's tray host, as far as Qt asks it. It answers on a thread and a connection of its
// own: Qt asks it with calls that block the window's thread.
class FakeWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
public:
    bool hostRegistered() const { return hostRegistered_; }
    int protocolVersion() const { return 0; }
    // A panel's host registers with the watcher, which tells everyone.
    void registerHost() {
        hostRegistered_ = true;
        Q_EMIT StatusNotifierHostRegistered();
    }
    QStringList items() const {
        QMutexLocker lock(&mutex_);
        return items_;
    }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString& service) {
        QMutexLocker lock(&mutex_);
        items_.append(service);
    }

Q_SIGNALS:
    void StatusNotifierHostRegistered();

private:
    mutable QMutex mutex_;
    QStringList items_;
    std::atomic<bool> hostRegistered_ = false;
};

// An XEmbed tray as trayer or xfce4-panel is one: another client of the X server, owning the
// screen's tray selection while it lives.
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
        const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(screen);
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, name.size(), name.constData()), nullptr);
        xcb_set_selection_owner(connection_, window, atom->atom, XCB_CURRENT_TIME);
        xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
            connection_, xcb_get_selection_owner(connection_, atom->atom), nullptr);
        owned_ = owner && owner->owner == window;
        // "I manage the tray now", to every client that listens on the root window.
        xcb_intern_atom_reply_t* manager = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, 7, "MANAGER"), nullptr);
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = roots.data->root;
        message.type = manager->atom;
        message.data.data32[0] = XCB_CURRENT_TIME;
        message.data.data32[1] = atom->atom;
        message.data.data32[2] = window;
        xcb_send_event(connection_, 0, roots.data->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(connection_);
        std::free(manager);
        std::free(owner);
        std::free(atom);
    }
    ~FakeXEmbedTray() { xcb_disconnect(connection_); }
    FakeXEmbedTray(const FakeXEmbedTray&) = delete;
    FakeXEmbedTray& operator=(const FakeXEmbedTray&) = delete;
    bool owned() const { return owned_; }

private:
    xcb_connection_t* connection_ = nullptr;
    bool owned_ = false;
};

// Counts what a StatusNotifierItem tells the hosts: each change of its tool tip or icon.
class ItemSignals : public QObject {
    Q_OBJECT
public:
    explicit ItemSignals(const QString& item) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        const QString path = u"/StatusNotifierItem"_s;
        const QString interface = u"org.kde.StatusNotifierItem"_s;
        bus.connect(item, path, interface, u"NewToolTip"_s, this, SLOT(toolTip()));
        bus.connect(item, path, interface, u"NewIcon"_s, this, SLOT(icon()));
        // The bus has taken the match rules once it answers a later question.
        bus.interface()->isServiceRegistered(item);
    }
    int toolTips = 0;
    int icons = 0;

public Q_SLOTS:
    void toolTip() { ++toolTips; }
    void icon() { ++icons; }
};

// Calls a method of the tray icon's item without blocking the thread that answers it.
QDBusMessage callItem(const QString& service, const QString& interface, const QString& method,
                      const QVariantList& arguments) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, u"/StatusNotifierItem"_s, interface, method);
    call.setArguments(arguments);
    QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call);
    if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 10000))
        return {};
    return pending.reply();
}

// The ToolTip property of a StatusNotifierItem: (icon name, icon pixmaps, title, text).
QString toolTipTitle(const QString& service) {
    const QDBusMessage reply = callItem(service, u"org.freedesktop.DBus.Properties"_s, u"Get"_s,
                                        {u"org.kde.StatusNotifierItem"_s, u"ToolTip"_s});
    if (reply.type() != QDBusMessage::ReplyMessage)
        return reply.errorMessage();
    const QDBusArgument tip =
        reply.arguments().value(0).value<QDBusVariant>().variant().value<QDBusArgument>();
    QString icon;
    QString title;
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
    QString text;
    tip >> title >> text;
    tip.endStructure();
    return title;
}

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
    void xembedTrayComingLaterIsFound();
    void statusNotifierWatcherComingLaterGetsTheItem();
    void trayShowsStateAndSendsOnlyChanges();
    void trayShowsFriendsAndActs();
    void trayIsThereWithoutTheChatAndSaysWhy();

private:
    // The stand-in watcher goes on the bus once, and later has a host registered.
    bool watcherOnBus();
    bool watcherWithHost();

    QThread host_;
    FakeWatcher* watcher_ = nullptr;
    bool watcherOnBus_ = false;
    TempDir config_;
};

void TestTray::initTestCase() {
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
    // Start at login writes here, not into the user's own settings.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path(u"config"_s)));
    host_.start();
    watcher_ = new FakeWatcher;
    watcher_->moveToThread(&host_);
}

void TestTray::cleanupTestCase() {
    watcher_->deleteLater();
    host_.quit();
    host_.wait();
}

bool TestTray::watcherOnBus() {
    if (watcherOnBus_)
        return true;
    QMetaObject::invokeMethod(
        watcher_,
        [this] {
            QDBusConnection bus =
                QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"tray-host"_s);
            watcherOnBus_ = bus.registerObject(u"/StatusNotifierWatcher"_s, watcher_,
                                               QDBusConnection::ExportAllSlots |
                                                   QDBusConnection::ExportAllSignals |
                                                   QDBusConnection::ExportAllProperties) &&
                            bus.registerService(u"org.kde.StatusNotifierWatcher"_s);
        },
        Qt::BlockingQueuedConnection);
    return watcherOnBus_;
}

bool TestTray::watcherWithHost() {
    if (!watcherOnBus())
        return false;
    QMetaObject::invokeMethod(
        watcher_,
        [this] {
            if (!watcher_->hostRegistered())
                watcher_->registerHost();
        },
        Qt::BlockingQueuedConnection);
    return true;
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

void TestTray::xembedTrayComingLaterIsFound() {
    // Nothing has made a tray icon yet; Xvfb has no tray, and the bus no watcher.
    TrayHost host;
    QSignalSpy appeared(&host, &TrayHost::appeared);
    QVERIFY(!host.available());
    QTest::qWait(1000);
    QVERIFY(!host.available());

    FakeXEmbedTray tray;
    QVERIFY(tray.owned());
    // Found from the tray's announcement, after a short wait for an item host.
    QTRY_VERIFY_WITH_TIMEOUT(host.available(), 5000);
    QCOMPARE(appeared.size(), 1);
    // A start while the tray runs finds it too.
    TrayHost atStart;
    QTRY_VERIFY_WITH_TIMEOUT(atStart.available(), 5000);
}

void TestTray::statusNotifierWatcherComingLaterGetsTheItem() {
    // The panel's watcher comes first, then its host: only then is there a tray to show in.
    TrayHost host;
    QSignalSpy appeared(&host, &TrayHost::appeared);
    QVERIFY(watcherOnBus());
    QTest::qWait(1000);
    QVERIFY(!host.available());

    // A panel that offers both kinds (xfce4-panel) may take the XEmbed selection a moment before
    // its host registers: the host still gets the icon.
    FakeXEmbedTray xembed;
    QVERIFY(xembed.owned());
    QTest::qWait(500);
    QVERIFY(!host.available());
    QVERIFY(watcherWithHost());
    QTRY_VERIFY(host.available());
    QCOMPARE(appeared.size(), 1);
    // Made now, the icon is an item the host's watcher hears of.
    TrayIcon tray;
    QTRY_COMPARE(watcher_->items().size(), 1);
    // A start while the panel runs finds its host at once.
    TrayHost atStart;
    QTRY_VERIFY_WITH_TIMEOUT(atStart.available(), 1000);
}

void TestTray::trayShowsStateAndSendsOnlyChanges() {
    QVERIFY(watcherWithHost());
    const qsizetype items = watcher_->items().size();
    TrayIcon tray;
    QTRY_COMPARE(watcher_->items().size(), items + 1);
    const QString item = watcher_->items().constLast();
    QCOMPARE(toolTipTitle(item), u"tavik: no friends online"_s);
    ItemSignals told(item);

    tray.setFriendsOnline({u"anna"_s});
    QTRY_COMPARE(told.icons, 1);
    QCOMPARE(told.toolTips, 1);
    QCOMPARE(toolTipTitle(item), u"tavik: 1 friend online\nanna"_s);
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
    QCOMPARE(toolTipTitle(item), u"tavik: the last poll failed\nCannot reach chat.example.net"_s);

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
    QTRY_COMPARE(toolTipTitle(item),
                 u"tavik: 1 friend online\nbob\nSeen today: \u2068carl\u2069\nQuiet until 08:00"_s);
    QTRY_COMPARE(told.icons, 4);
}

void TestTray::trayShowsFriendsAndActs() {
    QVERIFY(watcherWithHost());
    QVERIFY(TrayIcon::available());
    const qsizetype items = watcher_->items().size();
    Observed observed;
    TempDir temp;
    temp.write(u"friends.txt"_s, "anna\r\n<b>bob</b>\r\n");
    HttpServer server;
    server.setPresence(Page, "Online now: 2 | anna | zoe");
    TavikCore tavik(testServices(observed, temp.dir(), server.url(Page)));
    TTavik& window = *tavik.window();
    tavik.start();
    QTRY_VERIFY(tavik.tray());
    QTRY_COMPARE(watcher_->items().size(), items + 1);
    const QString item = watcher_->items().constLast();
    QTRY_COMPARE(toolTipTitle(item), u"tavik: 1 friend online\nanna"_s);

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
    QTRY_COMPARE(toolTipTitle(item), u"tavik: 2 friends online\nanna\n<b>bob</b>"_s);
    // An XEmbed tray shows the tip as a QToolTip, which guesses its format from the first line:
    // that line is ours, so a name's markup stays text.
    QVERIFY(!Qt::mightBeRichText(toolTipTitle(item)));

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
    callItem(item, u"org.kde.StatusNotifierItem"_s, u"Activate"_s, {0, 0});
    QTRY_VERIFY(!window.isVisible());
    callItem(item, u"org.kde.StatusNotifierItem"_s, u"Activate"_s, {0, 0});
    QTRY_VERIFY(window.isVisible());

    actionNamed(menu, u"Quit"_s)->trigger();
    QCOMPARE(observed.quits, 1);
}

void TestTray::trayIsThereWithoutTheChatAndSaysWhy() {
    QVERIFY(watcherWithHost());
    const qsizetype items = watcher_->items().size();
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
    QTRY_COMPARE(watcher_->items().size(), items + 1);
    const QString item = watcher_->items().constLast();
    QTRY_VERIFY2(toolTipTitle(item).startsWith(u"tavik: the last poll failed\n"_s),
                 qPrintable(toolTipTitle(item)));
    QVERIFY2(toolTipTitle(item).contains(u"refused"_s, Qt::CaseInsensitive),
             qPrintable(toolTipTitle(item)));
}

QTEST_MAIN(TestTray)
#include "tst_tray.moc"

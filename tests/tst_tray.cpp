// The tray icon as desktops see it: a StatusNotifierItem, registered with a stand-in
// StatusNotifierWatcher on the test's own session bus (under Xvfb, where Qt's desktop theme
// speaks the protocol), with its tool tip and its menu.
#include "support/httpserver.h"
#include "support/tavikfixture.h"
#include "support/tempdir.h"
#include "support/urlcatcher.h"
#include "ui/trayicon.h"

#include <QAction>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMutex>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QThread>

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
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const {
        QMutexLocker lock(&mutex_);
        return items_;
    }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString& service) {
        QMutexLocker lock(&mutex_);
        items_.append(service);
    }

private:
    mutable QMutex mutex_;
    QStringList items_;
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
    void trayShowsFriendsAndActs();

private:
    QThread host_;
    FakeWatcher* watcher_ = nullptr;
    TempDir config_;
};

void TestTray::initTestCase() {
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
    // Start at login writes here, not into the user's own settings.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path(u"config"_s)));
    host_.start();
    watcher_ = new FakeWatcher;
    watcher_->moveToThread(&host_);
    bool registered = false;
    QMetaObject::invokeMethod(
        watcher_,
        [this, &registered] {
            QDBusConnection bus =
                QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"tray-host"_s);
            registered = bus.registerObject(u"/StatusNotifierWatcher"_s, watcher_,
                                            QDBusConnection::ExportAllSlots |
                                                QDBusConnection::ExportAllProperties) &&
                         bus.registerService(u"org.kde.StatusNotifierWatcher"_s);
        },
        Qt::BlockingQueuedConnection);
    QVERIFY(registered);
}

void TestTray::cleanupTestCase() {
    watcher_->deleteLater();
    host_.quit();
    host_.wait();
}

void TestTray::trayShowsFriendsAndActs() {
    QVERIFY(TrayIcon::available());
    Observed observed;
    TempDir temp;
    temp.write(u"friends.txt"_s, "anna\r\n<b>bob</b>\r\n");
    HttpServer server;
    server.setPresence(Page, "Online now: 2 | anna | zoe");
    TTavik window(testServices(observed, temp.dir(), server.url(Page)));
    window.start();
    QTRY_VERIFY(window.tray());
    QTRY_COMPARE(watcher_->items().size(), 1);
    const QString item = watcher_->items().constFirst();
    QTRY_COMPARE(toolTipTitle(item), u"tavik: 1 friend online\nanna"_s);

    // The icon's menu does what it says.
    QMenu* menu = window.tray()->menu();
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

QTEST_MAIN(TestTray)
#include "tst_tray.moc"

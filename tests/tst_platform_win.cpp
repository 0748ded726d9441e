// What is Windows' own: the login name, the chime from the program's resource, the tray and its
// notices, start at login, the user's quiet states and the program's name, on the real Windows
// platform (Wine). tst_instance runs the single-instance pipe on Windows as it runs the socket on
// Linux.
#include "base/loginusername.h"
#include "desktop/autostart.h"
#include "desktop/wakewatch.h"
#include "notify/chime.h"
#include "notify/donotdisturb.h"
#include "notify/shellquiet_win.h"
#include "ui/trayicon.h"
#include "ui/traypresence.h"

#include <QDateTime>
#include <QSettings>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWidget>

#include <windows.h>

#include <shellapi.h>

using namespace Qt::StringLiterals;

namespace {

// The balloon of a tray icon is a visible tool tip window of the shell's.
bool balloonShown() {
    bool shown = false;
    EnumWindows(
        [](HWND window, LPARAM found) -> BOOL {
            wchar_t name[64] = {};
            GetClassNameW(window, name, 64);
            if (IsWindowVisible(window) && QString::fromWCharArray(name) == u"tooltips_class32"_s)
                *reinterpret_cast<bool*>(found) = true;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&shown));
    return shown;
}

} // namespace

class TestPlatformWin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loginNameIsTheAccounts();
    void chimePlaysTheProgramsSound();
    void trayShowsArrivals();
    void trayToolTipStaysWithinWhatWindowsShows();
    void startAtLoginUsesTheRunKey();
    void desktopQuietIsAskedOfTheShell_data();
    void desktopQuietIsAskedOfTheShell();
    void programIsNamedTavik();
    void resumeFromSleepPolls();
};

void TestPlatformWin::loginNameIsTheAccounts() {
    QVERIFY(!LoginUserName().isEmpty());
    QCOMPARE(LoginUserName(), qEnvironmentVariable("USERNAME"));
}

void TestPlatformWin::chimePlaysTheProgramsSound() {
    // Resource 1 of type WAVE, as the program carries it (this test carries the same one).
    HRSRC sound = FindResourceW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), L"WAVE");
    QVERIFY(sound);
    QVERIFY(SizeofResource(GetModuleHandleW(nullptr), sound) > 5000);
    const std::unique_ptr<Chime> chime = makeSystemChime();
    chime->play();
    chime->play();
}

void TestPlatformWin::trayShowsArrivals() {
    // The notification area is always there, so the icon shows at once.
    TrayIcon tray;
    QCOMPARE(tray.presence()->kind(), TrayPresence::Kind::SystemTrayIcon);
    QVERIFY(tray.presence()->systemTrayIcon()->isVisible());
    tray.setFriendsOnline({u"anna"_s, u"bob"_s});
    QCOMPARE(tray.presence()->systemTrayIcon()->toolTip(), u"tavik: 2 friends online\nanna\nbob"_s);
    QVERIFY(QSystemTrayIcon::supportsMessages());
    QVERIFY(!balloonShown());
    tray.notify({u"anna"_s}, u"21:04:17 09.12.2003"_s, true, ArrivalNotifier::Urgency::Normal);
    QTRY_VERIFY_WITH_TIMEOUT(balloonShown(), 10000);
}

void TestPlatformWin::trayToolTipStaysWithinWhatWindowsShows() {
    TrayIcon tray;
    QStringList friends;
    for (int i = 0; i < 30; ++i)
        friends.append(u"friend number %1"_s.arg(i));
    tray.setFriendsOnline(friends);
    tray.setSeenToday(friends);
    tray.setQuietUntil(QDateTime(QDate(2003, 12, 10), QTime(8, 0)));
    const QString tip = tray.presence()->systemTrayIcon()->toolTip();
    QVERIFY2(tip.size() <= 127, qPrintable(tip));
    QVERIFY2(tip.contains(u" more\n"_s) && tip.endsWith(u"\nQuiet until 08:00"_s), qPrintable(tip));
}

void TestPlatformWin::startAtLoginUsesTheRunKey() {
    const QString key = u"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"_s;
    Autostart::setEnabled(true);
    QVERIFY(Autostart::isEnabled());
    const QString command = QSettings(key, QSettings::NativeFormat).value(u"tavik"_s).toString();
    QVERIFY2(command.endsWith(u"\\tavik-launcher.exe\""_s), qPrintable(command));
    Autostart::setEnabled(false);
    QVERIFY(!Autostart::isEnabled());
    QVERIFY(!QSettings(key, QSettings::NativeFormat).contains(u"tavik"_s));
}

void TestPlatformWin::desktopQuietIsAskedOfTheShell_data() {
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("quiet");
    QTest::newRow("takes notifications") << int(QUNS_ACCEPTS_NOTIFICATIONS) << false;
    QTest::newRow("an app in full screen") << int(QUNS_BUSY) << true;
    QTest::newRow("a game in full screen") << int(QUNS_RUNNING_D3D_FULL_SCREEN) << true;
    QTest::newRow("presenting") << int(QUNS_PRESENTATION_MODE) << true;
    QTest::newRow("quiet hours") << int(QUNS_QUIET_TIME) << true;
    QTest::newRow("locked or switched away") << int(QUNS_NOT_PRESENT) << false;
    QTest::newRow("a Windows Store app") << int(QUNS_APP) << false;
}

void TestPlatformWin::desktopQuietIsAskedOfTheShell() {
    QFETCH(int, state);
    QFETCH(bool, quiet);
    QCOMPARE(shellAsksForQuiet(state), quiet);
    // And the program asks the shell itself, whatever it says now.
    QUERY_USER_NOTIFICATION_STATE now{};
    QVERIFY(SUCCEEDED(SHQueryUserNotificationState(&now)));
    QCOMPARE(makeDoNotDisturb()->isOn(), shellAsksForQuiet(now));
}

void TestPlatformWin::programIsNamedTavik() {
    // This test carries the program's version resource, as it carries its chime.
    wchar_t path[MAX_PATH] = {};
    QVERIFY(GetModuleFileNameW(nullptr, path, MAX_PATH) > 0);
    QByteArray info(GetFileVersionInfoSizeW(path, nullptr), '\0');
    QVERIFY(!info.isEmpty());
    QVERIFY(GetFileVersionInfoW(path, 0, DWORD(info.size()), info.data()));
    void* value = nullptr;
    UINT length = 0;
    QVERIFY(VerQueryValueW(info.data(), L"\\StringFileInfo\\040904b0\\FileDescription", &value,
                           &length));
    QCOMPARE(QString::fromWCharArray(static_cast<const wchar_t*>(value)), u"tavik"_s);
}

void TestPlatformWin::resumeFromSleepPolls() {
    const std::unique_ptr<WakeWatch> watch = makeWakeWatch();
    QVERIFY(watch->watchingSleep());
    QSignalSpy pollNow(watch.get(), &WakeWatch::pollNow);
    // As Windows tells every top-level window; a resume the user started brings both.
    SendMessageW(HWND_BROADCAST, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0);
    SendMessageW(HWND_BROADCAST, WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0);
    QTRY_COMPARE(pollNow.size(), 1);
    // Going to sleep is no reason to poll.
    SendMessageW(HWND_BROADCAST, WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
    QTest::qWait(2 * int(WakeWatch::Coalesce.count()));
    QCOMPARE(pollNow.size(), 1);
}

QTEST_MAIN(TestPlatformWin)
#include "tst_platform_win.moc"
